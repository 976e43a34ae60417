#pragma once
// A learnt pattern: the front-end run over a whole recording, its newest
// F frames thinned to at most maxPoints points per band (every s-th frame,
// newest included), the reference energies, and the hold state. Besides
// the rings it keeps the points widened to double, newest first, so that
// matching reads them contiguously, and the same points as float for the
// float screen. Once learnt a pattern never changes: detectors share it
// read-only and keep its hold state themselves.

#include <memory>
#include <cstddef>
#include <vector>

#include "motifscan.h"

// What learning needs of the detector's configuration.
struct LearnSettings {
    unsigned char minSeconds;
    unsigned char maxSeconds;
    int framePeriodUs;
    unsigned char bandCount;
    const CIIR* bandFilters;  // designs to copy (type, frequency, Q)
    const CIIR* envelopeFilters;
    unsigned short maxPoints;
};

// One recording to learn: its stream, format and channel.
struct LearnSource {
    CIHarklingStream* stream;
    tWAVEFORMATEX format;
    unsigned char channel;
};

// Learns each recording into a new pattern; entry k is null when recording
// k is refused. The patterns are those of learning one at a time, bit for
// bit; two recordings run side by side through the filters, where the
// latency of one recording's recurrences leaves room for the other's.
// May throw std::bad_alloc.
std::vector<std::shared_ptr<const CPatternDSP>> LearnPatterns(const LearnSource* sources, int count,
                                                              const LearnSettings& settings);

class CChannelReader;
class CBandLanes;

class CPatternDSP : public CDSP {
public:
    CPatternDSP() = default;

    // Learning in steps, so that two recordings can share the filter loop.
    // Start checks the format and length, sets up the front end, loads the
    // filters designed at the recording's rate into `lanes` and rewinds the
    // stream: 1 ready, 0 refused (unreadable format, length out of limits,
    // failed Seek(0)). May throw std::bad_alloc.
    int Start(const LearnSource& source, const LearnSettings& settings, CBandLanes& lanes,
              std::unique_ptr<CChannelReader>& reader);
    // Runs the samples the reader has, up to the end of the current frame;
    // false at the end of the recording.
    bool RunAlone(CChannelReader& reader, CBandLanes& lanes);
    // The same for two recordings at once, as far as both have samples and
    // neither passes the end of its frame; false when either has ended.
    static bool RunBeside(CPatternDSP& a, CChannelReader& readerA, CBandLanes& lanesA, CPatternDSP& b,
                          CChannelReader& readerB, CBandLanes& lanesB);
    // Keeps g = min(maxPoints, F) points (all F when maxPoints is 0).
    int Thin(unsigned short maxPoints, unsigned char bandCount);

    int PointCount() const { return m_points; }
    int CoarseCount() const { return m_coarsePoints; }
    unsigned char BandCount() const { return m_bands; }
    // Age of the oldest live frame a comparison reads.
    long long Span() const { return 1 + static_cast<long long>(m_points - 1) * m_step; }
    const double* FinePoints(int band) const { return m_fineY.data() + static_cast<std::size_t>(band) * m_points; }
    const double* CoarsePoints() const { return m_coarseY.data(); }
    const float* FinePointsFloat(int band) const { return m_fineYf.data() + static_cast<std::size_t>(band) * m_points; }
    const float* CoarsePointsFloat() const { return m_coarseYf.data(); }

    int m_step = 0;                     // live frames per stored point
    int m_coarseStep = 0;               // 10 * m_step
    std::unique_ptr<float[]> m_energy;  // per band, then the coarse reference

private:
    unsigned char m_bands = 0;
    int m_points = 0;               // g
    int m_coarsePoints = 0;         // n = (g - 1) / 10 + 1
    std::vector<double> m_fineY;    // band b at [b * g + k] = y_b(1 + k)
    std::vector<double> m_coarseY;  // [j] = y_0(1 + 10 j)
    std::vector<float> m_fineYf;    // the same points, not widened
    std::vector<float> m_coarseYf;
};
