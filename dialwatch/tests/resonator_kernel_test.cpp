// Every filter-bank kernel against a naive per-sample reference: states and
// energy must agree bit for bit, wrap-around included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "resonator_bank.h"
#include "tone_signal.h"

using namespace dialwatch;

namespace {

// Per-sample reference for every kernel. Each input x adds x squared to the energy, then updates
// every lane j in order as s = x + (c[j]*s1[j] >> 14) - s2[j], with the old s1 moving into s2. The
// vectors c, s1 and s2 must be the same length.
struct NaiveBank {
    std::vector<std::int16_t> c;
    std::vector<std::int32_t> s1, s2;

    std::int64_t Run(const std::vector<std::int32_t>& xs) {
        std::int64_t energy = 0;
        for (std::int32_t x : xs) {
            energy += std::int64_t{x} * x;
            for (std::size_t j = 0; j < c.size(); ++j) {
                // The product is taken in 64 bits, so no intermediate overflows. The right shift
                // by 14 rounds toward minus infinity. For example, c = 32767 and s1 = 16384 give
                // 32767.
                const std::int64_t s = x + ((std::int64_t{c[j]} * s1[j]) >> 14) - s2[j];
                s2[j] = s1[j];
                // Keeps the low 32 bits of s. A lane that leaves the int32 range wraps, which the
                // kernels must reproduce exactly.
                s1[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(s));
            }
        }
        return energy;
    }
};

// Gives the trace label. Any value outside the three enumerators gets "?".
const char* Name(ResonatorKernel k) {
    switch (k) {
    case ResonatorKernel::kPortable: return "portable";
    case ResonatorKernel::kSse41: return "sse4.1";
    case ResonatorKernel::kAvx2: return "avx2";
    }
    return "?";
}

// frameBytes is the stride per frame. subtract takes the second 16-bit sample of each frame away
// from the first. tone uses a DTMF key instead of random bytes.
struct Input {
    const char* name;
    int frameBytes;
    bool subtract;
    bool loudStates;  // start from extreme states to force wrap-around
    bool tone;
};

TEST(ResonatorKernel, AgreesWithNaiveReference) {
    const Input inputs[] = {
        {"mono noise", 2, false, false, false},           {"mono tone", 2, false, false, true},
        {"stereo difference", 4, true, false, false},     {"3-channel difference", 6, true, true, false},
        {"mono, wrapping states", 2, false, true, false}, {"stereo channel 1", 4, false, false, true},
    };
    std::mt19937 rng(7);
    for (ResonatorKernel kernel : {ResonatorKernel::kPortable, ResonatorKernel::kSse41, ResonatorKernel::kAvx2}) {
        // Kernels the running CPU cannot execute are skipped rather than failed.
        if (!KernelSupported(kernel)) continue;
        for (const Input& in : inputs) {
            for (int groups : {1, 3}) {
                SCOPED_TRACE(std::string(Name(kernel)) + ", " + in.name + ", groups " + std::to_string(groups));
                const int lanes = groups * kLanesPerGroup;
                const long frames = 1000;
                std::vector<unsigned char> data(frames * in.frameBytes);
                if (in.tone) {
                    // The key has frames*frameBytes/2 samples, so its bytes fill exactly 1000
                    // frames. With 4-byte frames, channel 1 takes every other sample of the tone.
                    const auto key = tonetest::Key('5', frames * in.frameBytes / 2, 16000, 16000);
                    data = tonetest::Bytes(key);
                } else {
                    for (auto& b : data) b = static_cast<unsigned char>(rng());
                }
                NaiveBank naive;
                std::uniform_int_distribution<int> coef(-32768, 32767);
                // Loud states span the full int32 range, so the first steps overflow and wrap.
                std::uniform_int_distribution<std::int32_t> state(in.loudStates ? INT32_MIN : -100000,
                                                                  in.loudStates ? INT32_MAX : 100000);
                for (int j = 0; j < lanes; ++j) {
                    // Lane 0 always gets the largest coefficient. The other lanes are random.
                    naive.c.push_back(static_cast<std::int16_t>(j == 0 ? 32767 : coef(rng)));
                    naive.s1.push_back(state(rng));
                    naive.s2.push_back(state(rng));
                }
                std::vector<std::int16_t> c = naive.c;
                std::vector<std::int32_t> s1 = naive.s1, s2 = naive.s2;
                std::vector<std::int32_t> xs;
                for (long k = 0; k < frames; ++k) {
                    const unsigned char* f = data.data() + k * in.frameBytes;
                    // Reads the little-endian 16-bit sample from bytes 0 and 1. With 6-byte
                    // frames, bytes 4 and 5 are never read.
                    std::int32_t x = static_cast<std::int16_t>(f[0] | f[1] << 8);
                    if (in.subtract) x -= static_cast<std::int16_t>(f[2] | f[3] << 8);
                    xs.push_back(x);
                }
                const std::int64_t expectedEnergy = naive.Run(xs);
                const ResonatorBank bank{c.data(), s1.data(), s2.data(), groups};
                // Two runs of uneven length: states must carry over.
                std::int64_t energy = RunResonatorsWith(kernel, bank, data.data(), in.frameBytes, in.subtract, 377);
                energy += RunResonatorsWith(kernel, bank, data.data() + 377 * in.frameBytes, in.frameBytes, in.subtract,
                                            frames - 377);
                EXPECT_EQ(energy, expectedEnergy);
                EXPECT_EQ(s1, naive.s1);
                EXPECT_EQ(s2, naive.s2);
            }
        }
    }
}

TEST(ResonatorKernel, SingleStepMatchesRunAndEmptyBankDoesNothing) {
    // The eight states start at zero in both banks, so the run form and the per-sample form begin
    // identically.
    std::vector<std::int16_t> c = {32605, 32570, 32525, 32472, 32282, 32175, 32044, 31884};
    std::vector<std::int32_t> a1(8, 0), a2(8, 0), b1(8, 0), b2(8, 0);
    const auto key = tonetest::Key('#', 441, 12000, 9000);
    const auto bytes = tonetest::Bytes(key);
    RunResonators(ResonatorBank{c.data(), a1.data(), a2.data(), 1}, bytes.data(), 2, false, 441);
    for (std::int16_t x : key) StepResonators(ResonatorBank{c.data(), b1.data(), b2.data(), 1}, x);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    // A bank of zero groups must return zero energy, even though the input is not silent.
    EXPECT_EQ(RunResonators(ResonatorBank{nullptr, nullptr, nullptr, 0}, bytes.data(), 2, false, 441), 0);
    EXPECT_TRUE(KernelSupported(FastestKernel()));
}

}  // namespace
