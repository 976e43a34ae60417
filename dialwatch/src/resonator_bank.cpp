/*
 * Runs the fixed-point resonator bank over frame data and chooses its kernel. RunResonators uses
 * the fastest kernel the CPU supports, determined once and then cached. RunResonatorsWith takes
 * the kernel explicitly; outside x86 builds, every kernel value runs the portable code. A run
 * takes one group at a time through all frames, keeping its states in locals, and writes them back
 * at the end. StepResonators applies the same recurrence for a single sample across every lane.
 */
#include "resonator_bank.h"

#include "resonator_kernels.h"

namespace dialwatch {
namespace {

// Plain C++ kernel: eight independent recurrences per sample.
template <class Reader, bool kEnergy>
struct PortableGroup {
    static std::int64_t Run(const std::int16_t* c, std::int32_t* s1, std::int32_t* s2, const unsigned char* p,
                            int frameBytes, long frames) {
        std::int64_t coef[kLanesPerGroup];
        std::int32_t a1[kLanesPerGroup];
        std::int32_t a2[kLanesPerGroup];
        for (int j = 0; j < kLanesPerGroup; ++j) {
            coef[j] = c[j];
            a1[j] = s1[j];
            a2[j] = s2[j];
        }
        std::int64_t energy = 0;
        for (long k = 0; k < frames; ++k, p += frameBytes) {
            const std::int64_t x = Reader::Read(p);
            if (kEnergy) energy += x * x;
            for (int j = 0; j < kLanesPerGroup; ++j) {
                // The product is taken at 64 bits. A 16-bit coefficient times a 32-bit state stays
                // below 2^47, so only Wrap32 reduces the sum modulo 2^32. For example, c 16384 and
                // a1 1000 give (16384*1000)>>14 = 1000.
                const std::int32_t s = Wrap32(x + ((coef[j] * a1[j]) >> 14) - a2[j]);
                a2[j] = a1[j];
                a1[j] = s;
            }
        }
        for (int j = 0; j < kLanesPerGroup; ++j) {
            s1[j] = a1[j];
            s2[j] = a2[j];
        }
        return energy;
    }
};

}  // namespace

bool KernelSupported(ResonatorKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    switch (kernel) {
    case ResonatorKernel::kPortable: return true;
    // The CPU is checked at run time. Any kernel value not listed falls through to false.
    case ResonatorKernel::kSse41: return __builtin_cpu_supports("sse4.1");
    case ResonatorKernel::kAvx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return kernel == ResonatorKernel::kPortable;
#endif
}

ResonatorKernel FastestKernel() {
    // A function-local static is initialised once, thread-safely, on first call. AVX2 is
    // preferred, then SSE4.1, then the portable kernel.
    static const ResonatorKernel best = KernelSupported(ResonatorKernel::kAvx2)    ? ResonatorKernel::kAvx2
                                        : KernelSupported(ResonatorKernel::kSse41) ? ResonatorKernel::kSse41
                                                                                   : ResonatorKernel::kPortable;
    return best;
}

std::int64_t RunResonatorsWith(ResonatorKernel kernel, const ResonatorBank& bank, const unsigned char* data,
                               int frameBytes, bool subtract, long frames) {
    switch (kernel) {
#if defined(__x86_64__) || defined(__i386__)
    case ResonatorKernel::kAvx2: return RunResonatorsAvx2(bank, data, frameBytes, subtract, frames);
    case ResonatorKernel::kSse41: return RunResonatorsSse41(bank, data, frameBytes, subtract, frames);
#endif
    default: return RunBank<PortableGroup>(bank, data, frameBytes, subtract, frames);
    }
}

std::int64_t RunResonators(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                           long frames) {
    return RunResonatorsWith(FastestKernel(), bank, data, frameBytes, subtract, frames);
}

// The caller reads x itself. No energy is summed here, and the lanes of every group are stepped,
// including filters past those used.
void StepResonators(const ResonatorBank& bank, std::int32_t x) {
    const int lanes = bank.groups * kLanesPerGroup;
    for (int j = 0; j < lanes; ++j) {
        const std::int64_t product = static_cast<std::int64_t>(bank.coefficients[j]) * bank.state1[j];
        const std::int32_t s = Wrap32(x + (product >> 14) - bank.state2[j]);
        bank.state2[j] = bank.state1[j];
        bank.state1[j] = s;
    }
}

}  // namespace dialwatch
