/*
 * Wraps FFTW's allocation and planning so that buffers come back zeroed and every plan is owned. A
 * null plan or buffer becomes std::bad_alloc, and the planner is switched into thread-safe mode
 * before any plan is made.
 */
#include "fftw_support.h"

#include <cstring>
#include <mutex>
#include <new>

namespace specmatch {

namespace {

// Planning is the one part of FFTW that is not thread-safe by itself;
// searches may build matchers on several threads at once.
void PlannerThreadSafe() {
    static std::once_flag once;
    // call_once runs the switch exactly once, even when several threads plan at the same time.
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

Plan Checked(fftwf_plan p) {
    if (!p) throw std::bad_alloc();
    return Plan(p);
}

}  // namespace

FloatBuffer AllocFloats(std::size_t count) {
    // A zero count still allocates one float, so a null pointer can only mean failure.
    if (count == 0) count = 1;
    auto* p = static_cast<float*>(fftwf_malloc(count * sizeof(float)));
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, count * sizeof(float));
    return FloatBuffer(p);
}

Plan PlanForward(int n, int howmany, float* in, float* out, int outRow) {
    PlannerThreadSafe();
    // Input rows lie n floats apart. FFTW counts output strides in complex values, which is why
    // outRow, given in floats, is halved.
    return Checked(fftwf_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, n, reinterpret_cast<fftwf_complex*>(out),
                                           nullptr, 1, outRow / 2, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
}

Plan PlanInverse(int n, float* in, float* out) {
    PlannerThreadSafe();
    return Checked(
        fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(in), out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT));
}

Plan PlanFrame(int n, float* in, fftwf_complex* out) {
    PlannerThreadSafe();
    return Checked(fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
}

}  // namespace specmatch
