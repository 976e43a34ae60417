#pragma once
// Turning a FILTER_PARAM array into band filters and envelope smoothers,
// and the standard configuration.

#include "motifscan.h"

// Envelope cut-off for a frame period (> 0): `freq`, or 250000 / period
// when `freq` exceeds half the frame rate (500000 / period).
unsigned int EnvelopeCutoff(unsigned int freq, int framePeriodUs);

// Records 0 .. bandCount-1 give the band filters; record bandCount gives
// the envelope frequency and Q (its type is ignored: always a low-pass).
void DesignFilterBank(CIIR* bandFilters, CIIR* envelopeFilters, unsigned char bandCount, const FILTER_PARAM* filters,
                      unsigned int sampleRate, int framePeriodUs);

// Init's refusals: a zero sample rate, a frame period below one sample
// period (or not positive), fewer than 2 filters or none given.
bool ConfigurationUsable(unsigned int sampleRate, int framePeriodUs, unsigned char filterCount,
                         const FILTER_PARAM* filters);

// The standard configuration: 544 us, 1..10 s, bands 800 Hz Q 4 and
// 2000 Hz Q 10, 50 Hz Q 1 envelope, 160 points.
constexpr int kStandardFramePeriodUs = 544;
constexpr unsigned char kStandardMinSeconds = 1;
constexpr unsigned char kStandardMaxSeconds = 10;
constexpr unsigned char kStandardFilterCount = 3;
constexpr unsigned short kStandardMaxPoints = 160;
extern const FILTER_PARAM kStandardFilters[kStandardFilterCount];
