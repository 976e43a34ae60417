/*
 * Makes a room impulse response from a seed and applies it to a sound. MakeRoom draws an RT60 of
 * 0.5 to 0.9 s and a direct-to-tail ratio of -4 to +2 dB. It builds a noise tail with early
 * reflections, sets a unit direct path and scales the whole response to unit energy. InRoom
 * convolves a dry sound with that response by FFT.
 */
#include "room.h"

#include <fftw3.h>

#include <cmath>
#include <memory>

namespace realistic {

Room MakeRoom(std::uint64_t seed) {
    testdata::Xorshift rng(seed ^ 0x524F4F4DULL);
    Room room;
    room.rt60 = 0.5 + 0.4 * rng.Uniform();
    room.directToTail = -4.0 + 6.0 * rng.Uniform();
    const auto length = std::size_t(room.rt60 * kRate);
    Signal tail(length, 0.0f);
    // Diffuse tail from 4 ms on: noise under an exponential decay, through a
    // one-pole low-pass whose cut-off falls as the tail decays (air and walls
    // absorb the highs first).
    const double decay = std::log(1000.0) / (room.rt60 * kRate);
    double lp = 0.0;
    for (std::size_t i = std::size_t(0.004 * kRate); i < length; ++i) {
        const double t = double(i) / double(length);
        // The pole grows from 0.15 to 0.75 across the tail; a larger pole lowers the cut-off.
        const double a = 0.15 + 0.6 * t;  // low-pass memory
        lp = a * lp + (1.0 - a) * rng.Gauss();
        tail[i] = float(lp * std::exp(-decay * double(i)));
    }
    // Early reflections: six walls between 3 and 30 ms, either sign.
    for (int k = 0; k < 6; ++k) {
        const auto at = std::size_t((0.003 + 0.027 * rng.Uniform()) * kRate);
        tail[at] += float((rng.Uniform() < 0.5 ? -1.0 : 1.0) * (0.2 + 0.4 * rng.Uniform()));
    }
    double energy = 0.0;
    for (float v : tail) energy += double(v) * v;
    // Direct path of 1 over a tail `directToTail` dB below it, then unit energy.
    const double tailGain = std::sqrt(std::pow(10.0, -room.directToTail / 10.0) / energy);
    for (float& v : tail) v = float(v * tailGain);
    // Index 0 is still zero here, since the tail starts at 4 ms and reflections at 3 ms.
    tail[0] = 1.0f;
    energy = 0.0;
    for (float v : tail) energy += double(v) * v;
    for (float& v : tail) v = float(v / std::sqrt(energy));
    room.response = std::move(tail);
    return room;
}

Signal InRoom(const Signal& dry, const Room& room) {
    const std::size_t out = dry.size() + room.response.size() - 1;
    std::size_t n = 1;
    while (n < out) n *= 2;
    struct Free {
        void operator()(void* p) const { fftwf_free(p); }
    };
    std::unique_ptr<float[], Free> a(fftwf_alloc_real(n)), b(fftwf_alloc_real(n));
    std::unique_ptr<fftwf_complex[], Free> fa(fftwf_alloc_complex(n / 2 + 1)), fb(fftwf_alloc_complex(n / 2 + 1));
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = i < dry.size() ? dry[i] : 0.0f;
        b[i] = i < room.response.size() ? room.response[i] : 0.0f;
    }
    fftwf_plan pa = fftwf_plan_dft_r2c_1d(int(n), a.get(), fa.get(), FFTW_ESTIMATE);
    fftwf_plan pb = fftwf_plan_dft_r2c_1d(int(n), b.get(), fb.get(), FFTW_ESTIMATE);
    fftwf_plan back = fftwf_plan_dft_c2r_1d(int(n), fa.get(), a.get(), FFTW_ESTIMATE);
    fftwf_execute(pa);
    fftwf_execute(pb);
    // Multiplies the two spectra bin by bin, (a+ib)(c+id), in place in fa.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const float re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
        const float im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
        fa[k][0] = re;
        fa[k][1] = im;
    }
    fftwf_execute(back);
    fftwf_destroy_plan(pa);
    fftwf_destroy_plan(pb);
    fftwf_destroy_plan(back);
    Signal wet(out);
    // FFTW transforms are unscaled, so a forward and back pair multiplies by n.
    for (std::size_t i = 0; i < out; ++i) wet[i] = a[i] / float(n);
    return wet;
}

}  // namespace realistic
