// Which vote counts become candidates: an offset that stands out from the
// offsets around it, or one with many votes that a repeating sound also
// casts a period off.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vote_board.h"

namespace {

using namespace landmark;

constexpr unsigned kMinVotes = 8;
constexpr float kMinZ = 8.0f;
constexpr std::int64_t kAt = 100;

struct Case {
    const char* name;
    unsigned centre;      // votes at kAt
    unsigned echoes;      // votes at kAt +- 8, 16 and 24 (a sound repeating every 8 frames)
    unsigned everywhere;  // votes at every offset from kAt - 30 to kAt + 30 (a steady sound)
    bool candidate;       // one within a frame of kAt
};

TEST(VoteBoard, WhichOffsetsBecomeCandidates) {
    const std::vector<Case> cases = {
        {"a lone peak", 40, 0, 0, true},
        {"a repeating sound's peak", 40, 32, 0, true},
        {"a repeating sound with few votes", 38, 30, 0, false},
        {"a steady sound", 0, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Learnt learnt;
        auto sample = std::make_shared<SampleModel>();
        sample->frames = 100;
        learnt.samples.push_back(sample);
        CVoteBoard board;
        board.Setup(learnt, kMinVotes, kMinZ);
        const unsigned lane = kPlainStretch;
        const auto vote = [&](std::int64_t offset, unsigned n) {
            for (unsigned k = 0; k < n; ++k) board.Vote(lane, offset);
        };
        for (std::int64_t d = -30; d <= 30; ++d) vote(kAt + d, c.everywhere);
        vote(kAt, c.centre);
        for (const std::int64_t d : {8, 16, 24}) {
            vote(kAt - d, c.echoes);
            vote(kAt + d, c.echoes);
        }
        std::vector<Candidate> found;
        board.Collect(0, true, found);
        bool near = false;
        for (const Candidate& k : found) near = near || (k.offset >= kAt - 1 && k.offset <= kAt + 1);
        EXPECT_EQ(near, c.candidate);
        if (!c.candidate) EXPECT_TRUE(found.empty()) << found.size();
    }
}

}  // namespace
