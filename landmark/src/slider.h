#pragma once
// Candidates from the template itself, beside the votes: each sample's
// normalised mel template (its first kSlideFrames frames), pooled to
// coarse bands, slides over the input; a local maximum of the Pearson
// correlation becomes a candidate for the same check as voted ones if the
// input there also holds most of the sample's held tones. Samples with too
// few landmarks to vote reliably (short or tonal sounds) slide frame by
// frame; the others every kStrongStride-th frame with every
// kStrongStride-th template frame, which is enough to catch what votes
// miss: in a reverberant room the peaks that make the hashes smear and
// move, while the coarse shape still correlates. Coarse bands alone let
// any onset of a like shape through (music is full of them); the tones'
// exact bins tell the sound itself from them. A short tonal sound under
// louder music keeps its tones but loses more of its coarse shape: for
// the weak samples a lower correlation stands too where the input holds
// nearly all of them.

#include <cstdint>
#include <vector>

#include "sample_set.h"
#include "vote_board.h"

namespace landmark {

constexpr unsigned kPoolBands = 24;     // 4 mel bands each
constexpr unsigned kWeakHashes = 400;   // fewer unstretched hashes than this, or than this
                                        // many a second (tonal sounds): weak
constexpr float kSlideMin = 0.65f;      // correlation that makes a candidate
constexpr float kSlideLow = 0.6f;       // or this, for weak samples with kToneShareLow of the tones held
constexpr unsigned kSlideFrames = 64;   // template frames slid: the onset's (0.74 s)
constexpr unsigned kStrongStride = 2;   // positions and template frames a strong sample's slide takes
constexpr int kSlideReach = 4;          // a candidate beats positions this near
constexpr float kToneShareMin = 0.5f;   // of the sample's held tones, the share the input must hold
constexpr float kToneShareLow = 0.85f;  // the same, below kSlideMin
constexpr float kToneReach = 0.0125f;   // a tone's bin matches this far either side (times the bin, at least 1)

class CSlider {
public:
    void Setup(const Learnt& learnt);
    void Clear();
    bool Empty() const { return m_slides.empty(); }
    // Pools frame `frame`'s normalised mel row into the ring (frames in
    // order; at most kChunkFrames ahead of the last Slide).
    // `tones`: its held-tone bins (ToneMask).
    void Pool(std::int64_t frame, const float* melRow, const std::uint64_t* tones);
    // A frame's held-tone bins as kToneWords words of bits, from its dB row
    // (`bins` values) and neighbourhood maxima (CPeakPicker::Neighbourhoods).
    // Independent of other frames, so any thread may.
    static constexpr unsigned kToneWords = 8;  // bins below 512
    static void ToneMask(const float* db, const float* max, unsigned bins, std::uint64_t* mask);
    // Tries the positions that frames [from, to) complete, for the
    // samples of part `part` of `parts` (every parts-th one); candidates go
    // to `out`. Parts touch disjoint samples: they may run at once.
    void Slide(std::int64_t from, std::int64_t to, unsigned part, unsigned parts, std::vector<Candidate>& out);
    std::size_t Bytes() const;

private:
    struct Slid {
        unsigned sample = 0;
        unsigned frames = 0;                   // slid: at most kSlideFrames
        unsigned stride = 1;                   // 1 for weak samples, kStrongStride for the others
        std::vector<float> shape;              // pooled template, centred, unit norm
        std::vector<float> recent;             // scores of the last positions, oldest first
        std::int64_t recentFirst = 0;          // position of recent[0]
        const std::uint16_t* tones = nullptr;  // the sample's, kTonesPerFrame a frame
        unsigned toneCount = 0;
    };
    // Of the sample's held tones, the share the input holds too (to a
    // step of stretch), at the best of alignments position - 1 .. + 1.
    float ToneShare(const Slid& w, std::int64_t position) const;
    // Position frame - frames + 1 of `w`, which `frame` completes.
    void Try(Slid& w, std::int64_t frame, std::vector<Candidate>& out);

    std::vector<Slid> m_slides;  // every sample's slide
    struct RowSums {
        float sum = 0.0f, squares = 0.0f;
    };
    std::vector<float> m_ring;               // pooled rows by frame mod size
    std::vector<RowSums> m_rowSums;          // of each pooled row, likewise
    std::vector<std::uint64_t> m_toneMasks;  // each row's held-tone bins, likewise
    std::uint64_t m_mask = 0;
};

}  // namespace landmark
