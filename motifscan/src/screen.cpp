// Float screening: the bound, and the float sum kernels (sixteen frames per
// 512-bit vector where the processor has AVX-512, eight per 256-bit vector
// where it has AVX2, four per 128-bit vector elsewhere; fused multiply-adds
// where it has FMA too). The order of the float sums is free: the bound
// holds for any order, fused or not.
#include "screen.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define MOTIFSCAN_SCREEN_X86 1
#include <immintrin.h>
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

// a += x * y, rounded after the product and after the sum: the error the
// bound allows for each term. (Vectors by reference: no vector crosses a
// call of a function built for the baseline processor.)
struct SeparateMulAdd {
    template <typename V>
    static inline __attribute__((always_inline)) void Run(V& a, const V& x, const V& y)
    {
        a += x * y;
    }
    template <typename V>
    static inline __attribute__((always_inline)) void Splat(V& v, float value)
    {
        v = V{} + value;
    }
    // Bit l set where the screen keeps lane l of the sums.
    template <typename V>
    static inline __attribute__((always_inline)) unsigned Keep(const V& sxx, const V& sxy, float bound)
    {
        constexpr int kLanes = sizeof(V) / sizeof(float);
        const auto reject = (sxx >= kScreenMinSum) & (sxx <= kScreenMaxSum) & (sxy * sxy < bound * sxx);
        unsigned bits = 0;
#pragma GCC unroll 8
        for (int l = 0; l < kLanes; ++l) bits |= static_cast<unsigned>(reject[l] == 0) << l;
        return bits;
    }
};

// Sums for Groups vectors of consecutive frames, then the screen per lane.
// Splits sets of accumulators take the points in turn (k mod Splits), so
// that the sums are not one latency chain; they are added at the end.
template <typename V, typename MulAdd, int Groups, int Splits>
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
            V yy;
            MulAdd::Splat(yy, y[k + j]);
#pragma GCC unroll 4
            for (int m = 0; m < Groups; ++m) {
                V x;
                std::memcpy(&x, p - j * step + kLanes * m, sizeof x);
                MulAdd::Run(xx[j][m], x, x);
                MulAdd::Run(xy[j][m], x, yy);
            }
        }
        if (k + Splits < count) p -= Splits * step;  // only while a point follows: stays in the history
    }
    for (int j = 0; k < count; ++k, ++j) {
        V yy;
        MulAdd::Splat(yy, y[k]);
#pragma GCC unroll 4
        for (int m = 0; m < Groups; ++m) {
            V x;
            std::memcpy(&x, p - j * step + kLanes * m, sizeof x);
            MulAdd::Run(xx[0][m], x, x);
            MulAdd::Run(xy[0][m], x, yy);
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
        keep |= MulAdd::Keep(sxx, sxy, bound) << (kLanes * m);
    }
    return keep;
}

typedef float v4f __attribute__((vector_size(16)));

// Up to four vectors of accumulators are split so that there are eight
// latency chains; the coarse test's 16 points too, where one chain per
// vector left the sums waiting on the adder.
template <typename V, typename MulAdd, int Groups>
inline __attribute__((always_inline)) unsigned ScreenSome(const float* oldest, const float* y, int stride, int count,
                                                          float bound)
{
    constexpr int kSplits = Groups >= 4 ? 1 : 4 / Groups;
    if (count >= 2 * kSplits) return ScreenGroups<V, MulAdd, Groups, kSplits>(oldest, y, stride, count, bound);
    return ScreenGroups<V, MulAdd, Groups, 1>(oldest, y, stride, count, bound);
}

#ifdef MOTIFSCAN_SCREEN_X86
typedef float v8f __attribute__((vector_size(32)));

__attribute__((target("avx2"))) unsigned ScreenFramesWide(int frames, const float* oldest, const float* y, int stride,
                                                          int count, float bound)
{
    return frames <= 8 ? ScreenSome<v8f, SeparateMulAdd, 1>(oldest, y, stride, count, bound)
                       : ScreenSome<v8f, SeparateMulAdd, 2>(oldest, y, stride, count, bound);
}

// One rounding per term instead of two: within the same bound (the float
// error of a dot product in any order, fused or not, is at most gamma_n),
// and half the arithmetic of the kernel that matching spends most on.
struct FusedMulAdd {
    __attribute__((target("avx2,fma"))) static inline void Run(v8f& a, const v8f& x, const v8f& y)
    {
        a = reinterpret_cast<v8f>(
            _mm256_fmadd_ps(reinterpret_cast<__m256>(x), reinterpret_cast<__m256>(y), reinterpret_cast<__m256>(a)));
    }
    __attribute__((target("avx2,fma"))) static inline void Splat(v8f& v, float value)
    {
        v = reinterpret_cast<v8f>(_mm256_set1_ps(value));
    }
    __attribute__((target("avx2,fma"))) static inline unsigned Keep(const v8f& sxx, const v8f& sxy, float bound)
    {
        return SeparateMulAdd::Keep(sxx, sxy, bound);
    }
};

__attribute__((target("avx2,fma"), flatten)) unsigned ScreenFramesFused(int frames, const float* oldest, const float* y,
                                                                        int stride, int count, float bound)
{
    return frames <= 8 ? ScreenSome<v8f, FusedMulAdd, 1>(oldest, y, stride, count, bound)
                       : ScreenSome<v8f, FusedMulAdd, 2>(oldest, y, stride, count, bound);
}

typedef float v16f __attribute__((vector_size(64)));

// A whole batch of frames in one vector: each point costs one load and two
// multiply-adds, half of the 256-bit kernel's.
struct FusedMulAdd16 {
    __attribute__((target("avx512f"))) static inline void Run(v16f& a, const v16f& x, const v16f& y)
    {
        a = reinterpret_cast<v16f>(
            _mm512_fmadd_ps(reinterpret_cast<__m512>(x), reinterpret_cast<__m512>(y), reinterpret_cast<__m512>(a)));
    }
    __attribute__((target("avx512f"))) static inline void Splat(v16f& v, float value)
    {
        v = reinterpret_cast<v16f>(_mm512_set1_ps(value));
    }
    // The same test as the other kernels', in mask registers (ordered
    // comparisons: NaN sums are kept).
    __attribute__((target("avx512f"))) static inline unsigned Keep(const v16f& sxx, const v16f& sxy, float bound)
    {
        const __m512 xx = reinterpret_cast<__m512>(sxx), xy = reinterpret_cast<__m512>(sxy);
        __mmask16 reject = _mm512_cmp_ps_mask(xx, _mm512_set1_ps(kScreenMinSum), _CMP_GE_OQ);
        reject &= _mm512_cmp_ps_mask(xx, _mm512_set1_ps(kScreenMaxSum), _CMP_LE_OQ);
        reject &= _mm512_cmp_ps_mask(_mm512_mul_ps(xy, xy), _mm512_mul_ps(_mm512_set1_ps(bound), xx), _CMP_LT_OQ);
        return static_cast<unsigned>(static_cast<__mmask16>(~reject));
    }
};

__attribute__((target("avx512f,avx2,fma"), flatten)) unsigned ScreenFramesFused16(int frames, const float* oldest,
                                                                                  const float* y, int stride, int count,
                                                                                  float bound)
{
    return frames <= 8 ? ScreenSome<v8f, FusedMulAdd, 1>(oldest, y, stride, count, bound)
                       : ScreenSome<v16f, FusedMulAdd16, 1>(oldest, y, stride, count, bound);
}
#endif

}  // namespace

unsigned ScreenFrames(bool wide, int frames, const float* oldest, const float* y, int stride, int count, float bound)
{
    const unsigned all = (1u << frames) - 1u;
#ifdef MOTIFSCAN_SCREEN_X86
    if (wide) {
        static const auto kernel = __builtin_cpu_supports("avx512f") ? ScreenFramesFused16
                                   : __builtin_cpu_supports("fma")   ? ScreenFramesFused
                                                                     : ScreenFramesWide;
        return kernel(frames, oldest, y, stride, count, bound) & all;
    }
#else
    (void)wide;
#endif
    unsigned keep;
    if (frames <= 4)
        keep = ScreenSome<v4f, SeparateMulAdd, 1>(oldest, y, stride, count, bound);
    else if (frames <= 8)
        keep = ScreenSome<v4f, SeparateMulAdd, 2>(oldest, y, stride, count, bound);
    else
        keep = ScreenSome<v4f, SeparateMulAdd, 4>(oldest, y, stride, count, bound);
    return keep & all;
}
