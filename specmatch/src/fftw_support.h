#pragma once
// FFTW3 single precision, owned: aligned buffers and plans free themselves.
// Plans are made with FFTW_ESTIMATE (no timing runs), so the same
// configuration always gets the same algorithm and the same rounding.

#include <cstddef>
#include <memory>
#include <type_traits>

#include <fftw3.h>

namespace specmatch {

struct FftwFree {
    void operator()(float* p) const { fftwf_free(p); }
};
using FloatBuffer = std::unique_ptr<float[], FftwFree>;

// `count` zeros, aligned for FFTW's vector code; throws std::bad_alloc.
FloatBuffer AllocFloats(std::size_t count);

struct FftwPlanDestroy {
    void operator()(fftwf_plan p) const { fftwf_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, FftwPlanDestroy>;

// Complex values are interleaved (re, im): FFTW's split-array transforms
// copy through buffers and took twice as long as these plus a split or
// interleave pass of our own.
//
// `howmany` real transforms of length n, input rows n floats apart, output
// rows of n/2 + 1 complex values `outRow` floats apart. Input preserved.
Plan PlanForward(int n, int howmany, float* in, float* out, int outRow);
// One inverse of length n from n/2 + 1 complex values (destroyed) to real.
Plan PlanInverse(int n, float* in, float* out);
// One forward of length n to interleaved complex output.
Plan PlanFrame(int n, float* in, fftwf_complex* out);

}  // namespace specmatch
