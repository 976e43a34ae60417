#pragma once
// The check of a candidate: its sample's normalised mel template,
// stretched, correlated with the input's over the span at the best
// alignment near the voted offset.

#include <cstddef>
#include <cstdint>
#include <memory>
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
// A slid candidate has no votes behind it, only its likeness: its weight
// falls to 0 only at kSlidContrastNone, since long tonal samples slid over
// music resemble it nearly as well as their own inserts do.
constexpr int kContrastNear = 8, kContrastFar = 40, kContrastStep = 2;
constexpr unsigned kContrastFull = 20, kContrastNone = 100, kSlidContrastNone = 300;

struct Checked {
    float score = 0.0f;
    double startFrame = 0.0;  // input frame (halves) where the template's frame 0 sits
    unsigned frames = 0;      // stretched template frames
};

// What a check needs of each input row that no template changes: its
// values and their squares summed in kRowLanes lanes (lane l: bands l,
// l + kRowLanes, ... from the lowest), sums then squares.
constexpr unsigned kRowLanes = 8;
void RowLanes(const float* row, float* lanes);

// Rows of the input's normalised mel energies by frame number, each with
// its RowLanes.
class IMelRows {
public:
    virtual const float* Row(std::int64_t frame) const = 0;
    virtual const float* Lanes(std::int64_t frame) const = 0;

protected:
    ~IMelRows() = default;
};

// A template stretched and prepared for scoring: centred and scaled over
// all cells, and over its strong cells (zero elsewhere), frame by frame,
// with the strong cells' mask.
struct PreparedTemplate {
    unsigned frames = 0;
    double strongCount = 0.0;
    std::vector<float> all, strong, mask;
    std::size_t Bytes() const { return (all.capacity() + strong.capacity() + mask.capacity()) * 4; }
};

// Prepared templates by (sample, stretch), made once and kept while they
// fit a byte budget (the least recently wanted go first). A stream's
// candidates come back to the same few samples, and each check also asks
// for the neighbouring stretches.
class CTemplateCache {
public:
    static constexpr std::size_t kBudget = std::size_t(16) << 20;

    explicit CTemplateCache(const CFrameAnalyser& analyser, std::size_t budget = kBudget);
    // Drops every template and sizes the cache for `samples` (their models
    // may go).
    void Reset(std::size_t samples);
    // Marks one needed by the coming checks.
    void Want(unsigned sample, unsigned stretch);
    // Prepares the wanted ones not kept, spread over `parts` (serially
    // without `parallel`), then trims to the budget sparing the wanted.
    // The wanted stay readable, read-only, until the next Want.
    void Ready(const Learnt& learnt, ILandmarkParallel* parallel, unsigned parts);
    const PreparedTemplate& Get(unsigned sample, unsigned stretch) const {
        return *m_kept[std::size_t(sample) * kStretches + stretch].prepared;
    }
    std::size_t Bytes() const;
    std::size_t TemplateBytes() const { return m_bytes; }

private:
    struct Slot {
        std::unique_ptr<PreparedTemplate> prepared;
        std::uint64_t wanted = 0;  // round it was last wanted in
    };
    void Prepare(const SampleModel& sample, unsigned stretch, PreparedTemplate& p,
                 std::vector<std::uint32_t>& scratch) const;
    static void PreparePart(void* ctx, unsigned part);

    struct BandSource {
        unsigned low;
        float weight;  // of band low + 1
    };
    std::vector<BandSource> m_bandSource[kStretches];
    std::vector<Slot> m_kept;         // by sample * kStretches + stretch
    std::vector<std::size_t> m_new;   // slots wanted this round and not kept
    std::vector<std::size_t> m_held;  // slots holding a template
    std::size_t m_budget;
    std::uint64_t m_round = 1;
    std::size_t m_bytes = 0;
    std::vector<std::vector<std::uint32_t>> m_scratch;  // per part: keys of a template's values
};

// The best alignment within `reach` frames of `offset` (then to half a
// frame); frames [first, end) of `rows` may be read. Score 0 when no
// alignment fits in them.
Checked Check(const PreparedTemplate& p, std::int64_t offset, int reach, const IMelRows& rows, std::int64_t first,
              std::int64_t end);

// The best score of the template at the contrast alignments around
// `start` that lie within [first, end); 0 when none does.
float Background(const PreparedTemplate& p, std::int64_t start, const IMelRows& rows, std::int64_t first,
                 std::int64_t end);
// The background's weight for a template of `frames` (stretched), of a
// voted candidate or a slid one.
float ContrastWeight(unsigned frames, bool slid);
// `score` over the part of the background, b = weight * background, that
// it exceeds: max(0, (score - b) / (1 - b)).
float Contrasted(float score, float background, unsigned frames, bool slid);

}  // namespace landmark
