#pragma once
// Candidates for samples with too few landmarks to vote reliably (short
// or tonal sounds): their normalised mel template, pooled to coarse bands,
// slides over the input frame by frame; a local maximum of the Pearson
// correlation becomes a candidate for the same check as voted ones if the
// input there also holds most of the sample's held tones. Coarse bands
// alone let any onset of a like shape through (music is full of them);
// the tones' exact bins tell the sound itself from them. Only these
// samples slide: sliding every sample's onset found more in rooms on the
// sets it was chosen on but cost more in false finds on fresh recordings.
// A slid candidate's check weighs its background up to long templates,
// which lets the likeness that makes a candidate be 0.7.

#include <cstdint>
#include <vector>

#include "sample_set.h"
#include "vote_board.h"

namespace landmark {

constexpr unsigned kPoolBands = 24;    // 4 mel bands each
constexpr unsigned kWeakHashes = 400;  // fewer unstretched hashes than this, or than this
                                       // many a second (tonal sounds): weak
constexpr float kSlideMin = 0.7f;      // correlation that makes a candidate
constexpr int kSlideStep = 1;          // positions tried: every frame
constexpr int kSlideReach = 4;         // a candidate beats positions this near
constexpr float kToneShareMin = 0.5f;  // of the sample's held tones, the share the input must hold
constexpr float kToneReach = 0.0125f;  // a tone's bin matches this far either side (times the bin, at least 1)

class CSlider {
public:
    void Setup(const Learnt& learnt);
    void Clear();
    bool Empty() const { return m_weak.empty(); }
    // Pools frame `frame`'s normalised mel row into the ring (frames in
    // order; at most kChunkFrames ahead of the last Slide).
    // `tones`: its held-tone bins (ToneMask).
    void Pool(std::int64_t frame, const float* melRow, const std::uint64_t* tones);
    // A frame's held-tone bins as kToneWords words of bits, from its dB row
    // (`bins` values) and neighbourhood maxima (CPeakPicker::Neighbourhoods).
    // Independent of other frames, so any thread may.
    static constexpr unsigned kToneWords = 8;  // bins below 512
    static void ToneMask(const float* db, const float* max, unsigned bins, std::uint64_t* mask);
    // Tries the positions that frames [from, to) complete, for the weak
    // samples of part `part` of `parts` (every parts-th one); candidates go
    // to `out`. Parts touch disjoint samples: they may run at once.
    void Slide(std::int64_t from, std::int64_t to, unsigned part, unsigned parts, std::vector<Candidate>& out);
    std::size_t Bytes() const;

private:
    struct Weak {
        unsigned sample = 0;
        unsigned frames = 0;
        std::vector<float> shape;              // pooled template, centred, unit norm
        std::vector<float> recent;             // scores of the last positions, oldest first
        std::int64_t recentFirst = 0;          // position of recent[0]
        const std::uint16_t* tones = nullptr;  // the sample's, kTonesPerFrame a frame
        unsigned toneCount = 0;
    };
    // Of the sample's held tones, the share the input holds too (to a
    // step of stretch), at the best of alignments position - 1 .. + 1.
    float ToneShare(const Weak& w, std::int64_t position) const;
    // Position frame - frames + 1 of `w`, which `frame` completes.
    void Try(Weak& w, std::int64_t frame, std::vector<Candidate>& out);

    std::vector<Weak> m_weak;
    struct RowSums {
        float sum = 0.0f, squares = 0.0f;
    };
    std::vector<float> m_ring;               // pooled rows by frame mod size
    std::vector<RowSums> m_rowSums;          // of each pooled row, likewise
    std::vector<std::uint64_t> m_toneMasks;  // each row's held-tone bins, likewise
    std::uint64_t m_mask = 0;
};

}  // namespace landmark
