// The mel bank: each band the triangle-weighted sum of the frame's bin
// powers between its neighbours' centres, narrow low bands at least half
// their nearest bin. Checked against a plain transform in doubles; the
// energy normalisation against its formula.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis.h"

namespace {

using namespace landmark;

TEST(FrameAnalyser, MelBandsWeighTheBinPowersByTheirTriangles) {
    constexpr unsigned kRate = 44100;
    const CFrameAnalyser analyser(kRate);
    // Noise, so every bin carries power.
    std::vector<float> frame(kFrame);
    std::uint32_t state = 12345;
    for (float& v : frame) {
        state = state * 1664525u + 1013904223u;
        v = float(std::int32_t(state >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    FrameScratch scratch;
    std::vector<float> mel(kMelBands);
    analyser.Analyse(frame.data(), scratch, nullptr, mel.data());

    std::vector<double> power(kFrame / 2 + 1);
    for (unsigned k = 0; k <= kFrame / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (unsigned i = 0; i < kFrame; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrame);
            re += frame[i] * w * std::cos(2.0 * M_PI * k * i / kFrame);
            im -= frame[i] * w * std::sin(2.0 * M_PI * k * i / kFrame);
        }
        power[k] = re * re + im * im;
    }
    const double binHz = double(kRate) / kFrame;
    for (unsigned b = 0; b < kMelBands; ++b) {
        const double lo = b == 0 ? 40.0 : analyser.BandCentre(b - 1), mid = analyser.BandCentre(b),
                     hi = b + 1 == kMelBands ? 16000.0 : analyser.BandCentre(b + 1);
        const unsigned nearest = unsigned(std::lround(mid / binHz));
        double want = 0.0;
        for (unsigned k = 0; k <= kFrame / 2; ++k) {
            const double f = k * binHz;
            double w = f > lo && f < hi ? (f < mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid)) : 0.0;
            if (k == nearest) w = std::max(w, 0.5);
            want += w * power[k];
        }
        EXPECT_NEAR(mel[b], want, want * 1e-3) << "band " << b;
    }
}

// Per band: a smoother of the energies, and the energy over the smoothed
// level to the kAlpha, compressed by the root.
TEST(Pcen, EveryBandFollowsItsOwnSmoother) {
    CPcen pcen;
    std::vector<double> smooth(kMelBands);
    std::vector<float> energy(kMelBands), out(kMelBands);
    for (unsigned frame = 0; frame < 6; ++frame) {
        for (unsigned b = 0; b < kMelBands; ++b) energy[b] = float((b + 1) * (frame % 3 + 1)) * 0.01f;
        pcen.Step(energy.data(), out.data());
        for (unsigned b = 0; b < kMelBands; ++b) {
            smooth[b] = frame == 0 ? energy[b] : (1.0 - CPcen::kSmooth) * smooth[b] + CPcen::kSmooth * energy[b];
            const double want =
                std::sqrt(energy[b] * std::pow(CPcen::kEps + smooth[b], -CPcen::kAlpha) + CPcen::kDelta) -
                std::sqrt(double(CPcen::kDelta));
            EXPECT_NEAR(out[b], want, 1e-5 * want) << "frame " << frame << " band " << b;
        }
    }
}

}  // namespace
