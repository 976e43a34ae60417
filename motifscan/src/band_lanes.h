#pragma once
// The filter bank on the block path: two bands side by side in the two
// lanes of one vector of doubles. Every lane does exactly the scalar step
// of CIIR::Filter (five products summed left to right in double, rounded
// to float), so the outputs are bit-identical; the two recurrences just
// share one latency chain. State is loaded from the CIIR arrays before a
// block and stored back after it, so both paths can be mixed freely.

#include <vector>

#include "motifscan.h"

class CBandLanes {
public:
    // Room for `bandCount` bands. May throw std::bad_alloc.
    void Resize(int bandCount);
    void Load(const CIIR* bandFilters, const CIIR* envelopeFilters);
    void Store(CIIR* bandFilters, CIIR* envelopeFilters) const;
    // Runs `count` samples: little-endian 16-bit at data, data + stride, ...
    void Run(const unsigned char* data, int count, int stride);
    // Runs `count` samples as Run does, and after each frame end (sample
    // firstRun - 1, then every perFrame samples; both at least 1) writes
    // every band's envelope to FrameEnvelopes(frame). Up to kFrames frame
    // ends per call (the caller sizes `count`); returns how many there were.
    // The state stays in registers across frame ends: one loop per pair.
    int RunFrames(const unsigned char* data, int count, int stride, int firstRun, int perFrame);
    static constexpr int kFrames = 64;
    const float* FrameEnvelopes(int frame) const { return m_frameEnvelopes.data() + frame * m_bandCount; }
    float* FrameChanges() { return m_frameChanges.data(); }  // scratch of one frame's values
    // Runs `count` samples of each of two recordings in one loop, each as
    // Run would; both with the same band count.
    static void RunBeside(CBandLanes& a, const unsigned char* dataA, int strideA, CBandLanes& b,
                          const unsigned char* dataB, int strideB, int count);
    // Envelope output of `band` after the last sample run.
    float Envelope(int band) const;

    typedef double Lanes __attribute__((vector_size(16)));
    struct Biquad {
        Lanes b0, b1, b2, a1, a2;
        Lanes x1, x2, y1, y2;
    };
    struct Pair {
        Biquad band;
        Biquad envelope;
    };

private:
    std::vector<Pair> m_pairs;  // pair k: bands 2k (lane 0) and 2k + 1
    int m_bandCount = 0;
    std::vector<float> m_frameEnvelopes;  // RunFrames: [frame * bands + band]
    std::vector<float> m_frameChanges;    // one per band
};
