#pragma once
// Spectral peaks and the hashed pairs made of them.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace landmark {

constexpr int kPeakReach = 3;  // +-frames and +-bins of a peak's neighbourhood
constexpr float kProminenceDb = 6.0f;
constexpr int kPairFrames = 48;     // a pair spans 1 .. 48 frames
constexpr int kPairBins = 63;       // and at most this many bins up or down
constexpr unsigned kHashBits = 22;  // f1: 9 bits, f2 - f1 + 63: 7, dt - 1: 6

struct Peak {
    std::int64_t frame = 0;
    int bin = 0;  // 1 ..
};

inline std::uint32_t HashOf(int f1, int df, int dt) {
    return (std::uint32_t(f1) << 13) | (std::uint32_t(df + kPairBins) << 6) | std::uint32_t(dt - 1);
}

// Pairs `anchor` with the first `fanOut` (at most kMaxFanOut) peaks after
// it in (frame, bin) order that lie in a later frame within reach; `end`
// bounds the peaks known. Writes their hashes to `hashes` (room for
// fanOut) and returns how many. Each peak's test is a flag, not a branch:
// whether a peak is within reach is a coin toss the processor cannot
// learn, and a write that does not count costs less than a wrong guess.
constexpr unsigned kMaxFanOut = 32;
inline unsigned PairsOf(const Peak* anchor, const Peak* end, unsigned fanOut, std::uint32_t* hashes) {
    if (anchor->bin >= 512) return 0;
    unsigned made = 0;
    for (const Peak* p = anchor + 1; p < end && made < fanOut; ++p) {
        const std::int64_t dt = p->frame - anchor->frame;
        if (dt > kPairFrames) break;
        const int df = p->bin - anchor->bin;
        hashes[made] = HashOf(anchor->bin, df, int(dt));
        made += unsigned((dt > 0) & (df >= -kPairBins) & (df <= kPairBins));
    }
    return made;
}

// The same pairs as calls emit(hash, anchor frame).
template <class Emit>
void PairAnchor(const Peak* anchor, const Peak* end, unsigned fanOut, Emit&& emit) {
    std::uint32_t hashes[kMaxFanOut];
    const unsigned made = PairsOf(anchor, end, fanOut, hashes);
    for (unsigned i = 0; i < made; ++i) emit(hashes[i], anchor->frame);
}

// A frame's frequency-only maxima: bins that top their +-kPeakReach bins
// and stand kProminenceDb above their mean, whatever the frames around
// do. A held tone stays one for as long as it sounds, where it makes a
// time-frequency peak only at its onset. `max`: the row's neighbourhood
// maxima (CPeakPicker::Neighbourhoods). held[k] is 1 for such a bin k + 1,
// else 0; `bins` at most kMaxBins.
constexpr unsigned kMaxBins = 512;
void ToneFlags(const float* db, const float* max, unsigned bins, float floorDb, unsigned char* held);

// The same bins as calls emit(bin 1 .., dB), in bin order.
template <class Emit>
void ToneBins(const float* db, const float* max, unsigned bins, float floorDb, Emit&& emit) {
    unsigned char held[kMaxBins];
    ToneFlags(db, max, bins, floorDb, held);
    for (unsigned k = 0; k < bins; ++k)
        if (held[k]) emit(int(k) + 1, db[k]);
}

// Decides one frame: `db` and `max` point at the `rows` rows of `bins`
// values (dB, neighbourhood maxima) within kPeakReach frames of it, its
// own at `centre`. Appends its peaks above `floorDb` that top their
// neighbourhood and stand kProminenceDb above its mean, at most `perFrame`
// (the most prominent), in bin order. `scratch`: any, reused.
struct DecideScratch {
    std::vector<float> colMax;
    std::vector<std::pair<float, int>> found;
};
void DecideFrame(const float* const* db, const float* const* max, int rows, int centre, unsigned bins,
                 unsigned perFrame, float floorDb, std::int64_t frame, DecideScratch& scratch, std::vector<Peak>& out);

// Picks peaks frame by frame: a frame is decided once the kPeakReach
// frames after it are known (or at Finish).
class CPeakPicker {
public:
    CPeakPicker(unsigned bins, unsigned perFrame);
    // A new sequence whose first frame is numbered `firstFrame`; peaks
    // must stand above `floorDb`.
    void Reset(float floorDb, std::int64_t firstFrame = 0);
    // Adds the next frame's dB values; appends the peaks of the frame this
    // decides (bin order).
    void Push(const float* db, std::vector<Peak>& out);
    // The same, with the row's neighbourhood maxima already made (Neighbourhoods).
    void Push(const float* db, const float* max, std::vector<Peak>& out);
    // Each bin's maximum over +-kPeakReach bins of one frame's row of
    // `bins` (at most kMaxBins) values: independent of other frames, so
    // any thread may.
    static void Neighbourhoods(const float* db, unsigned bins, float* max);
    // Decides the frames still open, as if nothing followed them.
    void Finish(std::vector<Peak>& out);
    std::int64_t Decided() const { return m_decided; }  // frames before this are decided

private:
    static constexpr int kRows = 2 * kPeakReach + 1;
    void Decide(std::int64_t frame, std::vector<Peak>& out);

    unsigned m_bins, m_perFrame;
    float m_floorDb = 0.0f;
    std::int64_t m_first = 0, m_pushed = 0, m_decided = 0;  // frame numbers
    std::vector<float> m_db, m_max;                         // kRows rows of m_bins, by frame mod kRows
    DecideScratch m_scratch;
};

}  // namespace landmark
