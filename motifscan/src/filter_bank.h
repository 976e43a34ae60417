#pragma once
// Turning a FILTER_PARAM array into band filters and envelope smoothers.

#include "motifscan.h"

// Envelope cut-off for a frame period (> 0): `freq`, or 250000 / period
// when `freq` exceeds half the frame rate (500000 / period).
unsigned int EnvelopeCutoff(unsigned int freq, int framePeriodUs);

// Records 0 .. bandCount-1 give the band filters; record bandCount gives
// the envelope frequency and Q (its type is ignored: always a low-pass).
void DesignFilterBank(CIIR* bandFilters, CIIR* envelopeFilters, unsigned char bandCount,
                      const FILTER_PARAM* filters, unsigned int sampleRate, int framePeriodUs);
