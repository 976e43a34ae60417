/*
 * Writes test recordings through libsndfile, turns 16-bit values into full-scale floats, places a
 * mono signal in one channel of an interleaved buffer, resamples with libsoxr in a single call,
 * and keeps a temporary directory that is deleted with its files. Truncate makes a cut-short copy
 * of a written file for damaged-input cases.
 */
#include "sound_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>

#include <sndfile.h>
#include <soxr.h>

namespace fixtures {

bool CanWrite(int format, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

bool WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // The format is checked before sf_open, so a combination libsndfile rejects returns false
    // without creating a file.
    if (sf_format_check(&info) == 0) return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Integer encodings clip out-of-range floats instead of wrapping them.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Integer division drops a trailing partial frame: 7 floats in 2 channels write 3 frames and
    // the last float is left out.
    const sf_count_t frames = sf_count_t(interleaved.size()) / channels;
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    // The file is closed even after a short write, so the handle is released on both paths.
    return sf_close(file) == 0 && ok;
}

std::vector<float> Spread(const std::vector<float>& mono, int channels, int channel) {
    std::vector<float> out(mono.size() * std::size_t(channels), 0.0f);
    // Mono sample i lands at i * channels + channel: with 3 channels and channel 1, mono[2] goes
    // to index 7.
    for (std::size_t i = 0; i < mono.size(); ++i) out[i * std::size_t(channels) + std::size_t(channel)] = mono[i];
    return out;
}

std::vector<float> Float(const std::vector<std::int16_t>& pcm) {
    std::vector<float> f(pcm.size());
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under +1.0.
    for (std::size_t i = 0; i < pcm.size(); ++i) f[i] = float(pcm[i]) / 32768.0f;
    return f;
}

std::vector<float> Spread(const std::vector<std::int16_t>& mono, int channels, int channel) {
    return Spread(Float(mono), channels, channel);
}

std::vector<float> Resampled(const std::vector<float>& mono, double from, double to) {
    // The output is sized to the expected length, rounded to nearest: 1000 samples from 48000 to
    // 44100 Hz give 918.75 + 0.5, so 919 slots; the resize below trims to what soxr wrote.
    std::vector<float> out(std::size_t(double(mono.size()) * to / from + 0.5));
    std::size_t done = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    if (soxr_oneshot(from, to, 1, mono.data(), mono.size(), nullptr, out.data(), out.size(), &done, nullptr, &quality,
                     nullptr) != nullptr)
        throw std::runtime_error("soxr_oneshot failed");
    out.resize(done);
    return out;
}

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/harkling-decode-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable char array
    // rather than a literal.
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ec);
}

bool Truncate(const std::string& from, const std::string& to, std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source shorter than the requested length returns false before any output file is opened.
    if (data.size() < bytes) return false;
    std::ofstream out(to, std::ios::binary);
    out.write(data.data(), std::streamsize(bytes));
    return bool(out);
}

}  // namespace fixtures
