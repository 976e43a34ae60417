// The float screen may only reject what the exact double test rejects.
// Cases are built with a ratio close to the threshold, where a loose
// bound would show, at many scales and lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "screen.h"
#include "test_support.h"

namespace {

// The exact test, as matching runs it: sums newest first in double.
bool ExactPasses(const std::vector<float>& x, const std::vector<double>& y, float energy, float threshold)
{
    double sxx = 0, sxy = 0;
    for (size_t k = 0; k < y.size(); ++k) {
        const double v = x[k];
        sxx += v * v;
        sxy += v * y[k];
    }
    const double d = sxx * energy;
    return sxy > 0 && d > 0 && !(threshold > static_cast<float>(sxy * sxy / d));
}

float EnergyOf(const std::vector<double>& y)
{
    float sum = 0.0f;
    for (double v : y) sum = static_cast<float>(static_cast<double>(sum) + v * v);
    return sum;
}

double Gauss(Noise& n)
{
    const double u1 = (n.Next() % 1000000 + 1) / 1000001.0, u2 = (n.Next() % 1000000) / 1000000.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

TEST(Screen, RejectsOnlyWhatTheExactTestRejects)
{
    struct Row {
        const char* name;
        int count;
        double scale;
        float threshold;
    } rows[] = {{"coarse, 16 points", 16, 30.0, 0.2f},
                {"coarse, small values", 16, 1e-2, 0.2f},
                {"fine, 160 points", 160, 200.0, 0.49f},
                {"fine, huge values", 160, 3e5, 0.49f},
                {"one point", 1, 1.0, 0.5f},
                {"every frame kept", 1839, 50.0, 0.36f},
                {"threshold near 1", 160, 10.0, 0.998f},
                {"small threshold", 40, 10.0, 1e-4f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Noise noise(static_cast<std::uint32_t>(r.count * 7 + 1));
        int rejected = 0, clearlyFailing = 0;
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<double> y(r.count), z(r.count);
            double yy = 0, zy = 0, zz = 0;
            for (int k = 0; k < r.count; ++k) {
                y[k] = static_cast<float>(r.scale * Gauss(noise));
                z[k] = r.scale * Gauss(noise);
                yy += y[k] * y[k];
                zy += z[k] * y[k];
            }
            for (int k = 0; k < r.count; ++k) {  // z orthogonal to y, as long as y
                z[k] -= zy / yy * y[k];
                zz += z[k] * z[k];
            }
            for (int k = 0; k < r.count; ++k) z[k] *= zz > 0 ? std::sqrt(yy / zz) : 0.0;
            // Ratio around the threshold: cos^2 within +-2% of it, within
            // a few parts in a million, or far below; the sign flips now
            // and then.
            const double spread = trial % 4 == 3 ? 1e-5 * ((trial % 11) - 5) / 5.0 : 0.02 * ((trial % 97) - 48) / 48.0;
            const double target = trial % 4 == 0 ? r.threshold * 0.3 : r.threshold * (1.0 + spread);
            const double c = std::sqrt(std::min(1.0, target)), s = std::sqrt(1 - c * c);
            const double sign = trial % 7 == 0 ? -1.0 : 1.0;
            // Window of live frames read at step 3, newest at `newest`; the
            // kernels read whole vectors, so 15 spare values follow it, and
            // 15 precede it for a batch whose last frame is the trial's.
            const int step = 3;
            const size_t newest = 15 + static_cast<size_t>(r.count - 1) * step;
            std::vector<float> live(newest + 16, 0.0f);
            std::vector<float> x(r.count);
            for (int k = 0; k < r.count; ++k) {
                x[k] = static_cast<float>(sign * c * y[k] + s * z[k]);
                live[newest - static_cast<size_t>(k) * step] = x[k];
            }
            const float energy = EnergyOf(y);
            std::vector<float> yf(y.begin(), y.end());
            const float bound = RejectBound(r.threshold, y.data(), r.count, energy);
            const bool exact = ExactPasses(x, y, energy, r.threshold);
            // The trial alone, and as the last lane of a full batch.
            for (int frames : {1, 16})
                for (bool wide : {false, true}) {
                    const float* oldest = live.data() + newest - (frames - 1);
                    const bool kept =
                        ScreenFrames(wide, frames, oldest, yf.data(), step, r.count, bound) >> (frames - 1) & 1u;
                    ASSERT_TRUE(kept || !exact) << "trial " << trial << ", " << frames << (wide ? " wide" : " narrow");
                    if (wide && frames == 16) rejected += !kept;
                }
            clearlyFailing += trial % 4 == 0 || sign < 0;
        }
        // Not a screen that never rejects: the clear failures go.
        if (r.count > 1) { EXPECT_GE(rejected, clearlyFailing * 9 / 10); }
    }
}

TEST(Screen, NoBoundWhereNoProofHolds)
{
    const std::vector<double> y = {1.0, -2.0, 3.0};
    const float e = EnergyOf(y);
    struct Row {
        const char* name;
        float threshold;
        float energy;
    } rows[] = {{"threshold 0", 0.0f, e},
                {"threshold NaN", std::nanf(""), e},
                {"threshold infinite", INFINITY, e},
                {"zero energy", 0.2f, 0.0f},
                {"negative energy", 0.2f, -1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_LT(RejectBound(r.threshold, y.data(), 3, r.energy), 0.0f);
    }
    const std::vector<double> silent(16, 0.0);
    EXPECT_LT(RejectBound(0.2f, silent.data(), 16, 0.0f), 0.0f);
    EXPECT_GT(RejectBound(0.2f, y.data(), 3, e), 0.0f);
}

// Sums out of the screen's range are never rejected: silent, overflowing
// or NaN live values go to the exact test.
TEST(Screen, OutOfRangeSumsAreKept)
{
    const std::vector<double> y(16, 1.0);
    const std::vector<float> yf(16, 1.0f);
    const float bound = RejectBound(0.2f, y.data(), 16, 16.0f);
    ASSERT_GT(bound, 0.0f);
    for (float v : {0.0f, 1e-30f, 1e20f, INFINITY, std::nanf("")}) {
        SCOPED_TRACE(v);
        std::vector<float> live(31, v);  // 15 spare values after the newest
        live[0] = -v;                    // a correlation that would otherwise fail
        for (bool wide : {false, true})
            EXPECT_EQ(ScreenFrames(wide, 1, live.data() + 15, yf.data(), 1, 16, bound) & 1u, 1u);
    }
}

}  // namespace
