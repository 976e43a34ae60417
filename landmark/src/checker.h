#pragma once
// The check of a candidate: its sample's normalised mel template,
// stretched, correlated with the input's over the span at the best
// alignment near the voted offset.

#include <cstdint>
#include <vector>

#include "analysis.h"
#include "sample_set.h"

namespace landmark {

constexpr int kAlignReach = 6;  // frames either side of the voted offset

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

private:
    void Stretch(const SampleModel& sample, unsigned stretch);
    // Both correlations at one alignment: `half` averages frames t and t + 1.
    float Score(const IMelRows& rows, std::int64_t start, bool half) const;

    struct BandSource {
        unsigned low;
        float weight;  // of band low + 1
    };
    std::vector<BandSource> m_bandSource[kStretches];
    // The stretched template, centred and scaled over all cells, and over
    // its strong cells (zero elsewhere); frame by frame.
    std::vector<float> m_all, m_strong, m_mask, m_scratch;
    unsigned m_frames = 0;
    double m_strongCount = 0.0;
};

}  // namespace landmark
