// Learning a pattern from a recording, and thinning it.
#include "pattern_dsp.h"

#include <cstring>

namespace {

short SampleAt(const unsigned char* p)
{
    return static_cast<short>(static_cast<unsigned short>(p[0] | (p[1] << 8)));
}

// Float-rounded running sum of squares, as every energy is formed.
float AddSquare(float sum, float v)
{
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(v) * v);
}

}  // namespace

int CPatternDSP::Learn(CIHarklingStream& stream, const tWAVEFORMATEX& format, unsigned char channel,
                       const LearnSettings& settings)
{
    const int length = stream.GetLength();

    // Formats that would divide by zero, never advance, or put the chosen
    // channel's sample past the end of its block are refused.
    const unsigned int blockAlign = format.nBlockAlign;
    const unsigned int bytesPerMs = blockAlign * format.nSamplesPerSec / 1000u;
    if (blockAlign == 0 || bytesPerMs == 0)
        return 0;
    const unsigned int skip = (channel > 0 && channel < format.nChannels)
                                  ? channel * static_cast<unsigned int>(format.wBitsPerSample) / 8u
                                  : 0u;
    if (skip + 2u > blockAlign)
        return 0;

    const unsigned int durationMs = static_cast<unsigned int>(length) / bytesPerMs;
    const long long keptMs =
        static_cast<long long>(durationMs) - static_cast<long long>(settings.framePeriodUs) * 10 / 1000;
    if (keptMs < settings.minSeconds * 1000LL || keptMs > settings.maxSeconds * 1000LL)
        return 0;
    // F = 0 (kept length under one frame period) is refused by Init.
    if (!Init(format.nSamplesPerSec, static_cast<int>(keptMs), settings.framePeriodUs, settings.bandCount))
        return 0;
    m_bands = settings.bandCount;

    std::unique_ptr<CIIR[]> bandCopies(new CIIR[settings.bandCount]);
    std::unique_ptr<CIIR[]> envelopeCopies(new CIIR[settings.bandCount]);
    for (int k = settings.bandCount - 1; k >= 0; --k) {
        const CIIR& bf = settings.bandFilters[k];
        const CIIR& ef = settings.envelopeFilters[k];
        bandCopies[k].Design(bf.m_type, bf.m_freq, format.nSamplesPerSec, bf.m_q);
        envelopeCopies[k].Design(ef.m_type, ef.m_freq, format.nSamplesPerSec, ef.m_q);
    }

    if (stream.Seek(0) <= 0)
        return 0;
    Analyse(stream, skip, blockAlign, bandCopies.get(), envelopeCopies.get(), settings.bandCount);
    return Thin(settings.maxPoints, settings.bandCount);
}

void CPatternDSP::Analyse(CIHarklingStream& stream, unsigned int skip, unsigned int blockAlign,
                          CIIR* bandCopies, CIIR* envelopeCopies, unsigned char bandCount)
{
    const int capacity = static_cast<int>(blockAlign) * 256;
    std::vector<unsigned char> buffer(capacity);
    if (skip > 0)
        stream.Read(buffer.data(), 0, static_cast<int>(skip));

    // A read that ends inside a block keeps the partial block and appends
    // the next read to it, so short reads never shift the channel layout.
    const int step = static_cast<int>(blockAlign);
    int kept = 0;
    for (;;) {
        int n = stream.Read(buffer.data(), kept, capacity - kept);
        if (n <= 0)
            break;
        if (n > capacity - kept)
            n = capacity - kept;  // never trust a stream to stay within count
        const int total = kept + n;
        int offset = 0;
        for (; offset + step <= total; offset += step)
            Process(SampleAt(buffer.data() + offset), bandCopies, envelopeCopies, bandCount);
        kept = total - offset;
        if (kept > 0)
            std::memmove(buffer.data(), buffer.data() + offset, static_cast<std::size_t>(kept));
    }
    // The last, partial block still counts if it holds the whole sample.
    if (kept >= 2)
        Process(SampleAt(buffer.data()), bandCopies, envelopeCopies, bandCount);
}

int CPatternDSP::Thin(unsigned short maxPoints, unsigned char bandCount)
{
    if (bandCount == 0)
        return 0;
    const int frames = m_frameCount;
    int step = 1;
    int points = frames;
    if (maxPoints != 0 && maxPoints < frames) {
        step = frames / maxPoints;
        points = maxPoints;
    }

    std::unique_ptr<float[]> energy(new float[bandCount + 1]());
    std::unique_ptr<CCircleBuffer[]> rings(new CCircleBuffer[bandCount]);
    std::vector<double> fine(static_cast<std::size_t>(points) * bandCount);
    for (int k = bandCount - 1; k >= 0; --k) {
        if (!rings[k].Create(points))
            return 0;
        float sum = 0.0f;
        double* widened = fine.data() + static_cast<std::size_t>(k) * points;
        for (int j = 0; j < points; ++j) {
            const float v = m_rings[k].GetAge(1 + j * step);
            rings[k].WriteBackward(v);
            sum = AddSquare(sum, v);
            widened[j] = v;
        }
        energy[k] = sum;
    }

    // Coarse reference: exactly the band-0 points the pre-test correlates.
    const int coarse = (points - 1) / 10 + 1;
    std::vector<double> coarseY(coarse);
    float sum = 0.0f;
    for (int j = 0; j < coarse; ++j) {
        const float v = rings[0].GetAge(1 + 10 * j);
        sum = AddSquare(sum, v);
        coarseY[j] = v;
    }
    energy[bandCount] = sum;
    std::vector<float> fineF(fine.begin(), fine.end());  // narrowing back is exact
    std::vector<float> coarseF(coarseY.begin(), coarseY.end());

    m_step = step;
    m_coarseStep = 10 * step;
    m_rings = std::move(rings);
    m_energy = std::move(energy);
    m_bands = bandCount;
    m_points = points;
    m_coarsePoints = coarse;
    m_fineYf = std::move(fineF);
    m_coarseYf = std::move(coarseF);
    m_fineY = std::move(fine);
    m_coarseY = std::move(coarseY);
    return 1;
}

std::shared_ptr<const CPatternDSP> LearnPattern(CIHarklingStream& stream, const tWAVEFORMATEX& format,
                                                unsigned char channel, const LearnSettings& settings)
{
    std::shared_ptr<CPatternDSP> pattern = std::make_shared<CPatternDSP>();
    if (!pattern->Learn(stream, format, channel, settings))
        return nullptr;
    return pattern;
}
