// Float screening: the bound, and the float sum kernels (eight frames or
// eight points per 256-bit vector where the processor has AVX2, four per
// 128-bit vector elsewhere). The order of the float sums is free: the
// bound holds for any order.
#include "screen.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define MOTIFSCAN_SCREEN_X86 1
#endif

float RejectBound(float threshold, const double* y, int count, float energy)
{
    if (!(threshold >= 1e-6f && threshold <= 1e4f) || count <= 0) return -1.0f;
    // Float dot product of `count` terms, any order, products included.
    const double units = (count + 1) * 0x1p-24;
    if (units > 1.0 / 64) return -1.0f;
    const double gamma = units / (1.0 - units);
    double squares = 0.0;  // relative error below 2^-35 (double, count < 2^18)
    for (int k = 0; k < count; ++k) squares += y[k] * y[k];
    const double e = energy;
    if (!(squares >= 1e-6 && squares <= 1e15 && e > 0.0 && e <= 1e15)) return -1.0f;
    // A pass needs Sxy_d^2 >= t (1 - 2^-22) Sxx_d E (ratio rounding to float
    // and three double roundings), Sxx_d >= Q (1 - 2^-30) for the real sum
    // of squares Q, and Sxy_d <= |sxy_f| + eps sqrt(Q Y). Dividing by
    // sqrt(Q): |sxy_f| / sqrt(Q) >= a - b. With Q >= sxx_f (1 - 2 gamma) the
    // screen rejects when sxy_f^2 < (a - b)^2 (1 - 2 gamma) sxx_f; the last
    // 2^-20 covers rounding K to float and the two float products.
    const double eps = 2.0 * gamma + 0x1p-40;
    const double a = std::sqrt(threshold * (1.0 - 0x1p-22) * (1.0 - 0x1p-30) * e) * (1.0 - 0x1p-40);
    const double b = eps * std::sqrt(squares * (1.0 + 0x1p-30)) * (1.0 + 0x1p-40);
    if (!(a > 2.0 * b)) return -1.0f;
    const double r = (a - b) * (1.0 - 0x1p-50);
    const double k = r * r * (1.0 - 2.0 * gamma) * (1.0 - 0x1p-20);
    if (!(k >= 1e-20)) return -1.0f;
    return static_cast<float>(k);
}

namespace {

// Sums for Groups vectors of consecutive frames, then the screen per lane.
// Splits sets of accumulators take the points in turn (k mod Splits), so
// that long sums are not one latency chain; they are added at the end.
template <typename V, int Groups, int Splits>
inline __attribute__((always_inline)) unsigned ScreenGroups(const float* oldest, const float* y, int stride, int count,
                                                            float bound)
{
    constexpr int kLanes = sizeof(V) / sizeof(float);
    V xx[Splits][Groups], xy[Splits][Groups];
#pragma GCC unroll 4
    for (int j = 0; j < Splits; ++j)
#pragma GCC unroll 4
        for (int m = 0; m < Groups; ++m) xx[j][m] = xy[j][m] = V{};
    const float* p = oldest;
    const long step = stride;
    int k = 0;
    for (; k + Splits <= count; k += Splits) {
#pragma GCC unroll 4
        for (int j = 0; j < Splits; ++j) {
            const V yy = V{} + y[k + j];
#pragma GCC unroll 4
            for (int m = 0; m < Groups; ++m) {
                V x;
                std::memcpy(&x, p - j * step + kLanes * m, sizeof x);
                xx[j][m] += x * x;
                xy[j][m] += x * yy;
            }
        }
        if (k + Splits < count) p -= Splits * step;  // only while a point follows: stays in the history
    }
    for (int j = 0; k < count; ++k, ++j) {
        const V yy = V{} + y[k];
#pragma GCC unroll 4
        for (int m = 0; m < Groups; ++m) {
            V x;
            std::memcpy(&x, p - j * step + kLanes * m, sizeof x);
            xx[0][m] += x * x;
            xy[0][m] += x * yy;
        }
    }
    unsigned keep = 0;
#pragma GCC unroll 4
    for (int m = 0; m < Groups; ++m) {
        V sxx = xx[0][m], sxy = xy[0][m];
#pragma GCC unroll 4
        for (int j = 1; j < Splits; ++j) {
            sxx += xx[j][m];
            sxy += xy[j][m];
        }
        const auto reject = (sxx >= kScreenMinSum) & (sxx <= kScreenMaxSum) & (sxy * sxy < bound * sxx);
#pragma GCC unroll 8
        for (int l = 0; l < kLanes; ++l) keep |= static_cast<unsigned>(reject[l] == 0) << (kLanes * m + l);
    }
    return keep;
}

typedef float v4f __attribute__((vector_size(16)));

// Long sums (the fine test) get split accumulators, short ones (the coarse
// test's few points) keep one chain per vector.
template <typename V, int Groups>
inline __attribute__((always_inline)) unsigned ScreenSome(const float* oldest, const float* y, int stride, int count,
                                                          float bound)
{
    constexpr int kSplits = Groups >= 4 ? 1 : 4 / Groups;
    if (count >= 32) return ScreenGroups<V, Groups, kSplits>(oldest, y, stride, count, bound);
    return ScreenGroups<V, Groups, 1>(oldest, y, stride, count, bound);
}

#ifdef MOTIFSCAN_SCREEN_X86
typedef float v8f __attribute__((vector_size(32)));

__attribute__((target("avx2"))) unsigned ScreenFramesWide(int frames, const float* oldest, const float* y, int stride,
                                                          int count, float bound)
{
    return frames <= 8 ? ScreenSome<v8f, 1>(oldest, y, stride, count, bound)
                       : ScreenSome<v8f, 2>(oldest, y, stride, count, bound);
}
#endif

}  // namespace

unsigned ScreenFrames(bool wide, int frames, const float* oldest, const float* y, int stride, int count, float bound)
{
    const unsigned all = (1u << frames) - 1u;
#ifdef MOTIFSCAN_SCREEN_X86
    if (wide) return ScreenFramesWide(frames, oldest, y, stride, count, bound) & all;
#else
    (void)wide;
#endif
    unsigned keep;
    if (frames <= 4)
        keep = ScreenSome<v4f, 1>(oldest, y, stride, count, bound);
    else if (frames <= 8)
        keep = ScreenSome<v4f, 2>(oldest, y, stride, count, bound);
    else
        keep = ScreenSome<v4f, 4>(oldest, y, stride, count, bound);
    return keep & all;
}
