#pragma once
// Float screening of the correlation tests.
//
// A test fails when threshold > float(Sxy^2 / (Sxx * E)), or Sxy is
// negative (not positive), or the denominator is not positive, with Sxx and
// Sxy summed exactly in double in a fixed order. The same sums taken in
// float, in any order, differ from the real sums by at most
// gamma_n = (n + 1) 2^-24 / (1 - (n + 1) 2^-24) of the magnitudes involved
// (Sxx, and sqrt(Sxx * Y) for Sxy by Cauchy-Schwarz, Y the sum of y^2).
// RejectBound folds that, the double roundings and the final float rounding
// of the ratio into one per-test constant K with
//
//   sxx_f in [kScreenMinSum, kScreenMaxSum]  and  sxy_f^2 < K * sxx_f
//     =>  the exact test fails.
//
// The range keeps every float product normal and finite. Frames the screen
// does not reject are summed exactly, in the exact order, and decided as
// before, so results are unchanged bit for bit; the screen only saves work.

constexpr float kScreenMinSum = 1e-12f;
constexpr float kScreenMaxSum = 1e15f;

// K for a test of `threshold` over the `count` points y (the energy E
// given), or -1 when no proof is possible (threshold out of range, points
// silent, too many points for float sums to be tight).
float RejectBound(float threshold, const double* y, int count, float energy);

// Consecutive frames f < frames (at most 16): lane f sums
// oldest[f - k * stride] against y[k] for k < count, in float. Returns the
// frames the screen does not reject (bit f). Reads whole vectors: the 16
// values from each point read (oldest - k * stride) on must be readable.
unsigned ScreenFrames(bool wide, int frames, const float* oldest, const float* y, int stride, int count, float bound);
