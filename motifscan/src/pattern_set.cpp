// Learning into a set of patterns that detectors share.
#include "pattern_set.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

#include "filter_bank.h"
#include "pattern_dsp.h"

namespace {

using LearntPatterns = std::vector<std::shared_ptr<const CPatternDSP>>;

// LearnPatterns over all `usable`, the later part on a thread of its own
// when `threads` > 1. The cut falls between whole pairs (the learner runs
// two side by side), so each half keeps its pairs. Throws what either
// half throws (std::bad_alloc; a stream's own exceptions), after both end.
LearntPatterns LearnOnThreads(const std::vector<LearnSource>& usable, const LearnSettings& settings, int threads)
{
    const int count = static_cast<int>(usable.size());
    const int pairs = (count + 1) / 2;
    const int head = threads > 1 ? std::min(count, (pairs + 1) / 2 * 2) : count;
    if (head == count) return LearnPatterns(usable.data(), count, settings);

    LearntPatterns tail;
    std::exception_ptr tailError;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                tail = LearnPatterns(usable.data() + head, count - head, settings);
            } catch (...) {
                tailError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return LearnPatterns(usable.data(), count, settings);
    }
    LearntPatterns learnt;
    try {
        learnt = LearnPatterns(usable.data(), head, settings);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();  // orders the worker's writes of tail before the reads below
    if (tailError) std::rethrow_exception(tailError);
    learnt.insert(learnt.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    return learnt;
}

}  // namespace

CPatternSet::CPatternSet() : m_data(new CPatternSetData) {}

CPatternSet::~CPatternSet() = default;

int CPatternSet::Init(unsigned int sampleRate, int framePeriodUs, unsigned char minSeconds, unsigned char maxSeconds,
                      unsigned char filterCount, const FILTER_PARAM* filters, unsigned short maxPoints)
{
    if (!ConfigurationUsable(sampleRate, framePeriodUs, filterCount, filters)) return 0;
    CPatternSetData& d = *m_data;
    d.ready = false;
    try {
        const unsigned char bands = static_cast<unsigned char>(filterCount - 1);
        std::unique_ptr<CIIR[]> bandFilters(new CIIR[bands]);
        std::unique_ptr<CIIR[]> envelopeFilters(new CIIR[bands]);
        // Designed as the detector designs its live filters: learning
        // redesigns them at each recording's rate from these.
        DesignFilterBank(bandFilters.get(), envelopeFilters.get(), bands, filters, sampleRate, framePeriodUs);
        d.bandFilters = std::move(bandFilters);
        d.envelopeFilters = std::move(envelopeFilters);
        d.bandCount = bands;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    d.minSeconds = minSeconds;
    d.maxSeconds = maxSeconds;
    d.framePeriodUs = framePeriodUs;
    d.maxPoints = maxPoints;
    d.ready = true;
    return 1;
}

int CPatternSet::Init(unsigned int sampleRate)
{
    return Init(sampleRate, kStandardFramePeriodUs, kStandardMinSeconds, kStandardMaxSeconds, kStandardFilterCount,
                kStandardFilters, kStandardMaxPoints);
}

int CPatternSet::AddPattern16bit(CIHarklingStream* stream, const tWAVEFORMATEX& format, unsigned char channel)
{
    PATTERN_SOURCE source{stream, format, channel, 0};
    return AddPatterns16bit(&source, 1);
}

int CPatternSet::AddPatterns16bit(PATTERN_SOURCE* sources, int count, int threads)
{
    CPatternSetData& d = *m_data;
    std::vector<LearnSource> usable;
    std::vector<int> from;  // entry of each usable source
    for (int k = 0; k < count; ++k) {
        sources[k].learnt = 0;
        if (d.ready && sources[k].stream && d.patterns.size() < kMaxPatterns) {
            usable.push_back({sources[k].stream, sources[k].format, sources[k].channel});
            from.push_back(k);
        }
    }
    int learnt = 0;
    try {
        const LearnSettings settings{d.minSeconds, d.maxSeconds,        d.framePeriodUs,
                                     d.bandCount,  d.bandFilters.get(), d.envelopeFilters.get(),
                                     d.maxPoints};
        LearntPatterns patterns = LearnOnThreads(usable, settings, threads);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (!patterns[i] || d.patterns.size() >= kMaxPatterns) continue;
            d.patterns.push_back(std::move(patterns[i]));
            sources[from[i]].learnt = 1;
            ++learnt;
        }
    } catch (const std::bad_alloc&) {
        // The patterns appended so far stay, marked learnt.
    }
    return learnt;
}

unsigned short CPatternSet::GetPatternCount() const { return static_cast<unsigned short>(m_data->patterns.size()); }
