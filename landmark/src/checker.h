#pragma once
// The check of a candidate: its sample's normalised mel template,
// stretched, correlated with the input's over the span at the best
// alignment near the voted offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis.h"
#include "sample_set.h"

namespace landmark {

constexpr int kAlignReach = 6;  // frames either side of the voted offset

// The background a find must stand out from: the template's alignments
// kContrastNear .. kContrastFar frames either side of the found one, every
// kContrastStep-th. Its weight is 1 up to kContrastFull template frames
// and falls linearly to 0 at kContrastNone: long templates seldom score
// high by chance, and their near alignments still overlap their own sound.
constexpr int kContrastNear = 8, kContrastFar = 40, kContrastStep = 2;
constexpr unsigned kContrastFull = 20, kContrastNone = 100;

struct Checked {
    float score = 0.0f;
    double startFrame = 0.0;  // input frame (halves) where the template's frame 0 sits
    unsigned frames = 0;      // stretched template frames
};

// Rows of the input's normalised mel energies by frame number.
class IMelRows {
public:
    virtual const float* Row(std::int64_t frame) const = 0;

protected:
    ~IMelRows() = default;
};

class CChecker {
public:
    explicit CChecker(const CFrameAnalyser& analyser);
    // The best alignment within `reach` frames of `offset` (then to half a
    // frame); frames [first, end) of `rows` may be read. Score 0 when no
    // alignment fits in them.
    Checked Check(const SampleModel& sample, unsigned stretch, std::int64_t offset, int reach, const IMelRows& rows,
                  std::int64_t first, std::int64_t end);
    // The best score of the template at the contrast alignments around
    // `start` that lie within [first, end); 0 when none does.
    float Background(const SampleModel& sample, unsigned stretch, std::int64_t start, const IMelRows& rows,
                     std::int64_t first, std::int64_t end);
    // The background's weight for a template of `frames` (stretched).
    static float ContrastWeight(unsigned frames);
    // `score` over the part of the background, b = weight * background,
    // that it exceeds: max(0, (score - b) / (1 - b)).
    static float Contrasted(float score, float background, unsigned frames);
    // Drops the prepared templates (their samples may go).
    void Forget();
    std::size_t Bytes() const;

private:
    // A template stretched and prepared for scoring: centred and scaled
    // over all cells, and over its strong cells (zero elsewhere), frame by
    // frame, with the strong cells' mask.
    struct Prepared {
        const SampleModel* sample = nullptr;
        unsigned stretch = 0;
        unsigned frames = 0;
        double strongCount = 0.0;
        std::uint64_t used = 0;
        std::vector<float> all, strong, mask;
    };
    // The candidate's stretch and its neighbours are usually asked for
    // together, and candidates of one sample come in runs: a few prepared
    // templates are kept.
    static constexpr unsigned kKept = 3;
    const Prepared& Prepare(const SampleModel& sample, unsigned stretch);
    // Both correlations at one alignment: `half` averages frames t and t + 1.
    static float Score(const Prepared& p, const IMelRows& rows, std::int64_t start, bool half);

    struct BandSource {
        unsigned low;
        float weight;  // of band low + 1
    };
    std::vector<BandSource> m_bandSource[kStretches];
    Prepared m_kept[kKept];
    std::uint64_t m_uses = 0;
    std::vector<float> m_scratch;
};

}  // namespace landmark
