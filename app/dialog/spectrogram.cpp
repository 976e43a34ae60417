/*
 * Turns a clip of 16-bit little-endian PCM into a grid of decibel values. The channels are
 * averaged into one stream, which is cut into overlapping Hann-windowed frames. Each frame goes
 * through the local radix-2 FFT, and its lower half of bins becomes one frame of the grid. The
 * result keeps its bin width, frame step and the clip's start, so a cell maps back to hertz and
 * seconds.
 */
#include "spectrogram.h"

#include <cmath>
#include <complex>
#include <cstdint>

namespace {

// In-place radix-2 FFT of a power-of-two length.
void Fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    // Bit-reversal reordering: j holds i with its bits reversed and is advanced by a carry that
    // runs from the top bit down; swapping only when i < j moves each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Butterfly passes over spans that double from 2 up to n, with w stepping through the span's
    // twiddle factors.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> even = x[i + k];
                const std::complex<double> odd = x[i + k + len / 2] * w;
                x[i + k] = even + odd;
                x[i + k + len / 2] = even - odd;
            }
        }
    }
}

}  // namespace

Spectrogram ComputeSpectrogram(const PcmClip& clip, int window, int hop)
{
    Spectrogram s;
    s.startSeconds = clip.startSeconds;
    // An unusable clip or window gives a grid with no frames and no bins that still carries
    // startSeconds. The window must be a power of two of at least 2 for the FFT.
    if (clip.channels == 0 || clip.sampleRate == 0 || window < 2 || (window & (window - 1)) != 0 || hop < 1) return s;
    // Channels mixed to one, -1..1.
    const std::size_t count = clip.bytes.size() / (2u * clip.channels);
    std::vector<double> mono(count);
    for (std::size_t f = 0; f < count; ++f) {
        double sum = 0.0;
        for (unsigned c = 0; c < clip.channels; ++c) {
            const std::size_t at = (f * clip.channels + c) * 2;
            sum += double(std::int16_t(std::uint16_t(clip.bytes[at] | (clip.bytes[at + 1] << 8))));
        }
        mono[f] = sum / (32768.0 * clip.channels);
    }
    s.bins = window / 2 + 1;
    s.hzPerBin = double(clip.sampleRate) / window;
    s.secondsPerFrame = double(hop) / clip.sampleRate;
    // Only whole windows count: 1000 samples, window 512 and hop 256 give (1000 - 512) / 256 + 1 =
    // 2 frames.
    s.frames = count < std::size_t(window) ? 0 : int((count - std::size_t(window)) / std::size_t(hop)) + 1;
    s.db.resize(std::size_t(s.frames) * std::size_t(s.bins));
    std::vector<double> hann(static_cast<std::size_t>(window));
    for (int i = 0; i < window; ++i) hann[std::size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / window);
    std::vector<std::complex<double>> frame(static_cast<std::size_t>(window));
    for (int f = 0; f < s.frames; ++f) {
        const std::size_t first = std::size_t(f) * std::size_t(hop);
        for (int i = 0; i < window; ++i) frame[std::size_t(i)] = mono[first + std::size_t(i)] * hann[std::size_t(i)];
        Fft(frame);
        for (int b = 0; b < s.bins; ++b) {
            // Power is scaled by window squared. The 1e-30 keeps log10 away from zero, and
            // anything quieter than -120 dB is clamped there.
            const double power = std::norm(frame[std::size_t(b)]) / (double(window) * window);
            s.db[std::size_t(f) * std::size_t(s.bins) + std::size_t(b)] =
                float(std::max(-120.0, 10.0 * std::log10(power + 1e-30)));
        }
    }
    return s;
}
