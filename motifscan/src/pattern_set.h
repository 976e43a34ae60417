#pragma once
// What a CPatternSet holds: the learning part of a configuration and the
// learnt patterns, each shared with the detectors that attached it.

#include <cstddef>
#include <memory>
#include <vector>

#include "motifscan.h"

class CPatternDSP;

constexpr std::size_t kMaxPatterns = 32767;  // indices must fit an event value

struct CPatternSetData {
    bool ready = false;  // last Init succeeded
    unsigned char minSeconds = 0;
    unsigned char maxSeconds = 0;
    int framePeriodUs = 0;
    unsigned char bandCount = 0;
    std::unique_ptr<CIIR[]> bandFilters;  // designs only: learning copies them
    std::unique_ptr<CIIR[]> envelopeFilters;
    unsigned short maxPoints = 0;
    std::vector<std::shared_ptr<const CPatternDSP>> patterns;
};
