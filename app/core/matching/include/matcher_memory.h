#pragma once
// What learnt samples cost in memory, by matcher, so a face can say so
// before a run would hold more than it is meant to. Measured peaks (maximum
// resident size over 200 samples against one): the envelope matcher keeps
// about 9 kB a sample, the spectral matcher up to 330 kB (its templates'
// spectra; 250 kB for samples of 1 to 6 s). Samples are learnt once per
// run, whatever the number of jobs.

#include <cstddef>
#include <string>

#include "matcher_kind.h"

// Learnt samples beyond this are warned about: 128 MiB, about 400 samples
// in the spectral matcher, some 14,000 in the envelope matcher.
constexpr std::size_t kSampleMemoryBudget = std::size_t(128) << 20;

// At most what one learnt sample holds in `kind`'s matcher, in bytes.
std::size_t SampleBytes(SoundMatcherKind kind);

// Empty when `samples` fit the budget; else "1000 samples would hold about
// 330 MB in the spectral matcher, more than 128 MiB: ..." for a warning.
std::string SampleMemoryWarning(SoundMatcherKind kind, std::size_t samples);
