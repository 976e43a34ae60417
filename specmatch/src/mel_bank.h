#pragma once
// Triangular bands equally spaced on the mel scale, mel(f) = 2595
// log10(1 + f / 700): band b rises from edge b to edge b + 1 and falls to
// edge b + 2, with bands + 2 edges from lowHz to highHz. Each band keeps
// its run of bins and their weights contiguous, so applying it is one short
// dot product per band (vectorisable, no scattered stores).

#include <vector>

namespace specmatch {

class CMelBank {
public:
    // False when a band catches no bin (too many bands for the resolution)
    // or the range is not inside 0 .. rate / 2.
    bool Design(unsigned sampleRate, unsigned frameSize, unsigned bands, float lowHz, float highHz);

    // bandPower[b] = sum of weight * power[k]; power has frameSize/2 + 1
    // bins, bandPower room for bands values.
    void Apply(const float* power, float* bandPower) const;

    unsigned Bands() const { return m_bands; }
    unsigned FirstBin() const { return m_firstBin; }
    unsigned EndBin() const { return m_endBin; }

private:
    unsigned m_bands = 0;
    unsigned m_firstBin = 0, m_endBin = 0;  // bins [first, end) feed some band
    // Band b: bins m_first[b] .. m_first[b] + m_count[b] - 1, weights from
    // m_weights[m_offset[b]].
    std::vector<unsigned> m_first, m_count, m_offset;
    std::vector<float> m_weights;
};

}  // namespace specmatch
