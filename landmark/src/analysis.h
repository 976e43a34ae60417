#pragma once
// The fixed analysis both learning and the stream use: Hann-windowed
// frames of 1024 samples, their bin powers in dB for peak picking and
// their mel energies for the check.

#include <fftw3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace landmark {

constexpr unsigned kFrame = 1024;
constexpr unsigned kHop = 512;
constexpr unsigned kPhases = 4;  // learning grids, kHop / kPhases apart
constexpr unsigned kMelBands = 96;
constexpr float kFloorDb = -125.0f;  // below a full-scale sine's bin power (under 16-bit quantisation noise)
constexpr unsigned kStretches = 5;
constexpr float kStretch[kStretches] = {0.985f, 0.9925f, 1.0f, 1.0075f, 1.015f};
constexpr unsigned kPlainStretch = 2;

// `count` samples of 16-bit little-endian PCM, the first channel of each
// `align`-byte frame.
void FirstChannel(const unsigned char* in, std::size_t count, std::size_t align, std::int16_t* out);

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
using FloatBuffer = std::unique_ptr<float, FftwFree>;
FloatBuffer AllocFloats(std::size_t count);

// Work space of one thread.
struct FrameScratch {
    FloatBuffer in;   // kFrame
    FloatBuffer out;  // kFrame + 2 (interleaved complex)
    FloatBuffer power;
    FrameScratch();
};

class CFrameAnalyser {
public:
    explicit CFrameAnalyser(unsigned sampleRate);
    ~CFrameAnalyser();
    CFrameAnalyser(const CFrameAnalyser&) = delete;
    CFrameAnalyser& operator=(const CFrameAnalyser&) = delete;

    unsigned Bins() const { return m_bins; }  // peak bins 1 .. Bins()
    // `samples`: kFrame values scaled to +-1. `db`: Bins() values (bin k
    // at db[k - 1]); `mel`: kMelBands energies. Either may be null.
    // Const and re-entrant: any number of threads, each its own scratch.
    void Analyse(const float* samples, FrameScratch& scratch, float* db, float* mel) const;
    // The same from kFrame 16-bit samples, scaled to +-1 as they are
    // windowed (the same values as scaled first).
    void Analyse(const std::int16_t* samples, FrameScratch& scratch, float* db, float* mel) const;

    // Fractional band index whose centre sits at `hz` (clamped to the bank).
    float BandAt(float hz) const;
    float BandCentre(unsigned band) const { return m_centre[band]; }

private:
    // From the windowed frame in scratch.in on.
    void Transform(FrameScratch& scratch, float* db, float* mel) const;

    unsigned m_bins = 0;
    std::vector<float> m_window;
    fftwf_plan m_plan = nullptr;
    // Mel bank, kMelLanes neighbouring bands side by side so that their
    // sums advance together: per group its steps, each step a bin and a
    // weight per band (weight 0 past a band's end, which adds nothing).
    static constexpr unsigned kMelLanes = 4;
    std::vector<unsigned> m_groupSteps, m_groupOffset;
    std::vector<unsigned> m_melBin;
    std::vector<float> m_melWeight;
    std::vector<float> m_centre;  // Hz
    float m_mel0 = 0.0f, m_melStep = 0.0f;
    float m_powerToDbFloor = 0.0f;  // full-scale sine's bin power times the floor
    float m_dbOffset = 0.0f;        // dB of a full-scale sine's bin power
};

// Per-channel energy normalisation, one smoother per band.
class CPcen {
public:
    static constexpr float kSmooth = 0.1f, kAlpha = 0.8f, kDelta = 2.0f, kEps = 1e-6f;
    void Reset() { m_started = false; }
    // Starts the smoothers at `level` (kMelBands values) instead of the
    // first frame's energies.
    void Prime(const float* level);
    // `energy`, `out`: kMelBands values.
    void Step(const float* energy, float* out);

private:
    float m_smooth[kMelBands] = {};
    bool m_started = false;
};

}  // namespace landmark
