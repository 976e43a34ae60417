// Learning a pattern from a recording, and thinning it.
#include "pattern_dsp.h"

#include "band_lanes.h"
#include "channel_reader.h"

#include <cstring>

namespace {

// Float-rounded running sum of squares, as every energy is formed.
float AddSquare(float sum, float v)
{
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(v) * v);
}

}  // namespace

int CPatternDSP::Start(const LearnSource& source, const LearnSettings& settings, CBandLanes& lanes,
                       std::unique_ptr<CChannelReader>& reader)
{
    CIHarklingStream& stream = *source.stream;
    const tWAVEFORMATEX& format = source.format;
    const int length = stream.GetLength();

    // Formats that would divide by zero, never advance, or put the chosen
    // channel's sample past the end of its block are refused.
    const unsigned int blockAlign = format.nBlockAlign;
    // Integer division: 16-bit mono at 44100 Hz gives 2 * 44100 / 1000 = 88 bytes per millisecond,
    // the fraction dropped.
    const unsigned int bytesPerMs = blockAlign * format.nSamplesPerSec / 1000u;
    if (blockAlign == 0 || bytesPerMs == 0) return 0;
    // Byte offset of the chosen channel inside a block; a channel number of 0 or past nChannels
    // reads channel 0. For 16-bit stereo, channel 1 gives skip 2.
    const unsigned int skip = (source.channel > 0 && source.channel < format.nChannels)
                                  ? source.channel * static_cast<unsigned int>(format.wBitsPerSample) / 8u
                                  : 0u;
    // The two bytes of the sample at `skip` must lie inside one block: stereo channel 1 needs 2 +
    // 2 <= 4.
    if (skip + 2u > blockAlign) return 0;

    const unsigned int durationMs = static_cast<unsigned int>(length) / bytesPerMs;
    // Ten frame periods, in whole milliseconds, come off the length before the limits are checked.
    // At 544 us that is 5440 / 1000 = 5 ms, so 1305 ms of stream keeps 1300 ms.
    const long long keptMs =
        static_cast<long long>(durationMs) - static_cast<long long>(settings.framePeriodUs) * 10 / 1000;
    if (keptMs < settings.minSeconds * 1000LL || keptMs > settings.maxSeconds * 1000LL) return 0;
    // F = 0 (kept length under one frame period) is refused by Init.
    if (!Init(format.nSamplesPerSec, static_cast<int>(keptMs), settings.framePeriodUs, settings.bandCount)) return 0;
    m_bands = settings.bandCount;

    // Each band gets copies designed again at this recording's own rate from the settings' type,
    // frequency and Q, so a 22050 Hz recording filters at 22050 Hz. The shared settings are left
    // unchanged.
    std::unique_ptr<CIIR[]> bandCopies(new CIIR[settings.bandCount]);
    std::unique_ptr<CIIR[]> envelopeCopies(new CIIR[settings.bandCount]);
    for (int k = settings.bandCount - 1; k >= 0; --k) {
        const CIIR& bf = settings.bandFilters[k];
        const CIIR& ef = settings.envelopeFilters[k];
        bandCopies[k].Design(bf.m_type, bf.m_freq, format.nSamplesPerSec, bf.m_q);
        envelopeCopies[k].Design(ef.m_type, ef.m_freq, format.nSamplesPerSec, ef.m_q);
    }
    lanes.Resize(settings.bandCount);
    lanes.Load(bandCopies.get(), envelopeCopies.get());

    // The reader is created only after a successful rewind, so reading starts at byte 0. A refused
    // start leaves `reader` as it was.
    if (stream.Seek(0) <= 0) return 0;
    reader.reset(new CChannelReader(stream, skip, blockAlign));
    return 1;
}

bool CPatternDSP::RunAlone(CChannelReader& reader, CBandLanes& lanes)
{
    const int available = reader.Available();
    if (available == 0) return false;
    // The run stops at the end of the current frame, so LanesRan sees at most one frame boundary
    // per call.
    const int toFrame = SamplesToFrame();
    const int run = toFrame < available ? toFrame : available;
    lanes.Run(reader.Data(), run, reader.Stride());
    reader.Consume(run);
    LanesRan(lanes, run, m_bands);
    return true;
}

bool CPatternDSP::RunBeside(CPatternDSP& a, CChannelReader& readerA, CBandLanes& lanesA, CPatternDSP& b,
                            CChannelReader& readerB, CBandLanes& lanesB)
{
    const int availableA = readerA.Available();
    const int availableB = readerB.Available();
    if (availableA == 0 || availableB == 0) return false;
    int run = a.SamplesToFrame();
    // The run is the smallest of both frame remainders and both available counts. If A needs 23
    // samples, B needs 10, A holds 500 and B holds 4, then 4 samples run.
    for (const int limit : {b.SamplesToFrame(), availableA, availableB}) run = limit < run ? limit : run;
    CBandLanes::RunBeside(lanesA, readerA.Data(), readerA.Stride(), lanesB, readerB.Data(), readerB.Stride(), run);
    readerA.Consume(run);
    readerB.Consume(run);
    a.LanesRan(lanesA, run, a.m_bands);
    b.LanesRan(lanesB, run, b.m_bands);
    return true;
}

int CPatternDSP::Thin(unsigned short maxPoints, unsigned char bandCount)
{
    if (bandCount == 0) return 0;
    const int frames = m_frameCount;
    int step = 1;
    int points = frames;
    // Integer step: 1000 frames thinned to 160 gives step 6. The stored points are then ages 1, 7,
    // ..., 955, and frames older than 955 are dropped.
    if (maxPoints != 0 && maxPoints < frames) {
        step = frames / maxPoints;
        points = maxPoints;
    }

    std::unique_ptr<float[]> energy(new float[bandCount + 1]());
    std::unique_ptr<CCircleBuffer[]> rings(new CCircleBuffer[bandCount]);
    std::vector<double> fine(static_cast<std::size_t>(points) * bandCount);
    for (int k = bandCount - 1; k >= 0; --k) {
        // A failure here returns before any member is touched, so the pattern keeps its unthinned
        // state.
        if (!rings[k].Create(points)) return 0;
        float sum = 0.0f;
        double* widened = fine.data() + static_cast<std::size_t>(k) * points;
        for (int j = 0; j < points; ++j) {
            // Age 1 is the newest frame, so index j counts back from the newest frame.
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
    // The coarse energy sits after the per-band energies, in slot bandCount.
    energy[bandCount] = sum;
    std::vector<float> fineF(fine.begin(), fine.end());  // narrowing back is exact
    std::vector<float> coarseF(coarseY.begin(), coarseY.end());

    // Every allocation has already happened above, so a std::bad_alloc cannot leave the members
    // half replaced.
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

namespace {

// A recording on its way to becoming a pattern.
struct Learning {
    std::shared_ptr<CPatternDSP> pattern = std::make_shared<CPatternDSP>();
    std::unique_ptr<CChannelReader> reader;
    CBandLanes lanes;
};

}  // namespace

std::vector<std::shared_ptr<const CPatternDSP>> LearnPatterns(const LearnSource* sources, int count,
                                                              const LearnSettings& settings)
{
    // Entries stay null for sources that Start refuses or Thin fails.
    std::vector<std::shared_ptr<const CPatternDSP>> learnt(static_cast<std::size_t>(count));
    std::unique_ptr<Learning> pair[2];  // the recordings in progress
    int next = 0;
    int index[2] = {-1, -1};
    for (;;) {
        // Fill empty places with the next recordings that start.
        for (int k = 0; k < 2; ++k) {
            // Refused sources are skipped here, each attempt using up one source index, until a
            // source starts or none are left.
            while (!pair[k] && next < count) {
                std::unique_ptr<Learning> job(new Learning);
                if (job->pattern->Start(sources[next], settings, job->lanes, job->reader)) {
                    pair[k] = std::move(job);
                    index[k] = next;
                }
                ++next;
            }
        }
        // Both slots are empty only after every source has been tried and finished.
        if (!pair[0] && !pair[1]) return learnt;
        if (pair[0] && pair[1]) {
            // Runs until either recording ends; the other keeps its filter and frame state for its
            // next partner.
            while (CPatternDSP::RunBeside(*pair[0]->pattern, *pair[0]->reader, pair[0]->lanes, *pair[1]->pattern,
                                          *pair[1]->reader, pair[1]->lanes)) {}
        }
        // Finish whichever ended; the other runs on alone until a new partner starts.
        for (int k = 0; k < 2; ++k) {
            Learning* job = pair[k].get();
            // Only a slot whose reader has run dry is finished; a slot that is still running stays
            // for the next pass.
            if (!job || job->reader->Available() > 0) continue;
            if (job->pattern->Thin(settings.maxPoints, settings.bandCount))
                learnt[static_cast<std::size_t>(index[k])] = job->pattern;
            pair[k].reset();
        }
        // With one recording left and no sources to pair it with, it runs alone to its end, and
        // the next pass finishes it.
        if ((pair[0] != nullptr) != (pair[1] != nullptr) && next >= count) {
            Learning& last = pair[0] ? *pair[0] : *pair[1];
            while (last.pattern->RunAlone(*last.reader, last.lanes)) {}
        }
    }
}
