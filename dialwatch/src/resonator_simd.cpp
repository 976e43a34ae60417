// Vector kernels of the filter bank, chosen at run time. Each lane holds one
// filter in 64 bits of which only the low 32 carry the state: pmuldq
// multiplies the signed low halves exactly into 64 bits, and the low 32 bits
// of (product >> 14) are bits 14..45 of the product whether the shift is
// logical or arithmetic, so s = (x - s2) + (product >> 14) is exact modulo
// 2^32, matching the portable kernel bit for bit.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "resonator_kernels.h"

namespace dialwatch {
namespace {

// Low 32 bits of each 64-bit lane into the state array.
inline void StoreLanes(const std::int64_t* lanes, std::int32_t* out, int count) {
    for (int j = 0; j < count; ++j) out[j] = Wrap32(lanes[j]);
}

// The recurrence's chain per sample is multiply, shift and one add: x - s2
// is known a sample early. Left alone, the compiler folds the sum into
// ((product >> 14) - s2) + x, an add more on the chain and about an eighth
// more time; an empty asm makes x - s2 a value it must keep.
template <class Vector>
inline void KeepApart(Vector& v) {
    asm("" : "+x"(v));
}

template <class Reader, bool kEnergy>
struct Avx2Group {
    __attribute__((target("avx2"))) static std::int64_t Run(const std::int16_t* c, std::int32_t* s1, std::int32_t* s2,
                                                            const unsigned char* p, int frameBytes, long frames) {
        // Two vectors of four lanes: filters 0-3 and 4-7 of the group.
        const __m256i cLo = _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
        const __m256i cHi = _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 4)));
        __m256i a1Lo = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1)));
        __m256i a1Hi = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 4)));
        __m256i a2Lo = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2)));
        __m256i a2Hi = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + 4)));
        std::int64_t energy = 0;
        for (long k = 0; k < frames; ++k, p += frameBytes) {
            const std::int64_t x = Reader::Read(p);
            if (kEnergy) energy += x * x;
            const __m256i xv = _mm256_set1_epi64x(x);
            __m256i dLo = _mm256_sub_epi64(xv, a2Lo);
            __m256i dHi = _mm256_sub_epi64(xv, a2Hi);
            KeepApart(dLo);
            KeepApart(dHi);
            const __m256i sLo = _mm256_add_epi64(dLo, _mm256_srli_epi64(_mm256_mul_epi32(cLo, a1Lo), 14));
            const __m256i sHi = _mm256_add_epi64(dHi, _mm256_srli_epi64(_mm256_mul_epi32(cHi, a1Hi), 14));
            a2Lo = a1Lo;
            a2Hi = a1Hi;
            a1Lo = sLo;
            a1Hi = sHi;
        }
        alignas(32) std::int64_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a1Lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), a1Hi);
        StoreLanes(lanes, s1, 8);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a2Lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), a2Hi);
        StoreLanes(lanes, s2, 8);
        return energy;
    }
};

template <class Reader, bool kEnergy>
struct Sse41Group {
    __attribute__((target("sse4.1"))) static std::int64_t Run(const std::int16_t* c, std::int32_t* s1, std::int32_t* s2,
                                                              const unsigned char* p, int frameBytes, long frames) {
        // Four vectors of two lanes.
        __m128i cv[4], a1[4], a2[4];
        for (int v = 0; v < 4; ++v) {
            std::int32_t pair16;
            __builtin_memcpy(&pair16, c + 2 * v, sizeof pair16);
            cv[v] = _mm_cvtepi16_epi64(_mm_cvtsi32_si128(pair16));
            a1[v] = _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1 + 2 * v)));
            a2[v] = _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s2 + 2 * v)));
        }
        std::int64_t energy = 0;
        for (long k = 0; k < frames; ++k, p += frameBytes) {
            const std::int64_t x = Reader::Read(p);
            if (kEnergy) energy += x * x;
            const __m128i xv = _mm_set1_epi64x(x);
            for (int v = 0; v < 4; ++v) {
                __m128i d = _mm_sub_epi64(xv, a2[v]);
                KeepApart(d);
                const __m128i s = _mm_add_epi64(d, _mm_srli_epi64(_mm_mul_epi32(cv[v], a1[v]), 14));
                a2[v] = a1[v];
                a1[v] = s;
            }
        }
        alignas(16) std::int64_t lanes[8];
        for (int v = 0; v < 4; ++v) _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 2 * v), a1[v]);
        StoreLanes(lanes, s1, 8);
        for (int v = 0; v < 4; ++v) _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 2 * v), a2[v]);
        StoreLanes(lanes, s2, 8);
        return energy;
    }
};

}  // namespace

std::int64_t RunResonatorsAvx2(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                               long frames) {
    return RunBank<Avx2Group>(bank, data, frameBytes, subtract, frames);
}

std::int64_t RunResonatorsSse41(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                                long frames) {
    return RunBank<Sse41Group>(bank, data, frameBytes, subtract, frames);
}

}  // namespace dialwatch

#endif
