/*
 * Estimates the memory that learnt samples hold for each matcher kind and builds a warning once
 * the total exceeds kSampleMemoryBudget; an empty string means within budget.
 */
#include "matcher_memory.h"

std::size_t SampleBytes(SoundMatcherKind kind) {
    if (kind == SoundMatcherKind::Envelope) return 9000;
    return 330000;  // the spectral matcher, and one not measured yet: the largest known
}

std::string SampleMemoryWarning(SoundMatcherKind kind, std::size_t samples) {
    const std::size_t bytes = SampleBytes(kind) * samples;
    if (bytes <= kSampleMemoryBudget) return {};
    // The total is shown in decimal megabytes and the budget in MiB.
    return std::to_string(samples) + " samples would hold about " + std::to_string(bytes / 1000000) + " MB in the " +
           MatcherName(kind) + " matcher, more than " + std::to_string(kSampleMemoryBudget >> 20) +
           " MiB; split them over several runs" +
           (kind == SoundMatcherKind::Envelope ? "" : " or use the envelope matcher (about 9 kB a sample)");
}
