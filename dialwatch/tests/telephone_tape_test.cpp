// The telephone profile on the DTMF test tape at 8000 Hz: every key of each
// "must accept" condition heard once per press, none of a "must reject"
// condition, and nothing else. A few seeds move the keys across the block
// grid and change phases and noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialwatch.h"
#include "dtmf_tape.h"
#include "harkling_testdata/wav_writer.h"
#include "tone_signal.h"

namespace {

std::vector<dtmftape::HeardKey> Hear(const dtmftape::Tape& tape, bool telephone) {
    CDialwatch d;
    const tWAVEFORMATEX format = tonetest::Format(tape.rate);
    if (telephone) {
        EXPECT_EQ(d.InitTelephoneDTMF(format, 0, 4, 0), 1);
    } else {
        EXPECT_EQ(d.InitDTMF(format, 0, 4, 0), 1);
        d.SetThreshold(0.7f);
    }
    d.ReportDigits(1);
    const std::vector<std::int16_t> pcm = testdata::ToPcm16(tape.samples);
    const auto bytes = tonetest::Bytes(pcm);
    d.Process(bytes.data(), static_cast<int>(bytes.size()));
    d.FinishKeyPress();
    std::vector<dtmftape::HeardKey> heard;
    for (unsigned short i = 0; i < d.GetKeyPressCount(); ++i) {
        const TONE_KEY_PRESS p = d.GetKeyPress(i);
        heard.push_back({char(p.digit), double(p.startSample) / tape.rate, double(p.endSample) / tape.rate});
    }
    return heard;
}

TEST(TelephoneTape, EveryConditionAtItsBoundary) {
    for (const dtmftape::Condition& c : dtmftape::Conditions()) {
        for (std::uint64_t seed : {1, 2, 3}) {
            SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
            const dtmftape::Tape tape = dtmftape::MakeTape(c, 8000, seed);
            const dtmftape::Score s = dtmftape::ScoreTape(tape, Hear(tape, true));
            if (c.mustAccept) {
                EXPECT_EQ(s.accepted, s.keys);
            } else {
                EXPECT_EQ(s.heardAny, 0);
            }
            EXPECT_EQ(s.extra, 0);
        }
    }
}

}  // namespace
