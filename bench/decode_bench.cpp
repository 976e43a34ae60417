// Decoding road benchmark: how fast one recording is decoded alone
// (CSoundFile, interleaved float frames), and decoded, reduced to channel 0
// and converted to 16-bit mono at 44100 Hz (sound search) and at 8000 Hz
// (tone search) by CPcmSource in blocks of 8192 frames, on one thread and
// decoding ahead on a second one, as a search does. Reports medians in
// seconds and in multiples of real time.
//
//   decode_bench [--runs N] FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pcm_source.h"
#include "sound_file.h"

namespace {

constexpr std::size_t kBlockFrames = 8192;

struct Spent {
    double seconds = 0;
    double cpu = 0;
};

// Wall and CPU seconds of one pass of `pass`; false when it fails.
bool Time(const std::function<bool()>& pass, Spent& spent) {
    const double cpu0 = bench::CpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    if (!pass()) return false;
    spent.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    spent.cpu = bench::CpuSeconds(RUSAGE_SELF) - cpu0;
    return true;
}

bool DecodeOnly(const std::string& path, double& audio) {
    CSoundFile file;
    std::string reason;
    if (!file.Open(path, reason)) {
        std::fprintf(stderr, "decode_bench: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    std::vector<float> frames(kBlockFrames * std::size_t(file.Channels()));
    while (file.ReadFrames(frames.data(), kBlockFrames) != 0) {}
    audio = double(file.FramesRead()) / file.Rate();
    return !file.Damaged();
}

bool Convert(const std::string& path, std::uint32_t rate, bool decodeAhead) {
    CPcmSource source;
    std::string reason;
    if (!source.Open(path, rate, ChannelChoice::Index(0), reason, decodeAhead)) {
        std::fprintf(stderr, "decode_bench: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    std::vector<unsigned char> block(kBlockFrames * 2);
    while (source.ReadBlock(block.data(), kBlockFrames) != 0) {}
    return !source.Damaged();
}

}  // namespace

int main(int argc, char** argv) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    if (help || argc < 2 || argc % 2 != 0) {
        std::fprintf(help ? stdout : stderr, "usage: decode_bench [--runs N] FILE\n");
        return help ? 0 : 2;
    }
    const std::string path = argv[argc - 1];
    const bench::Options options = bench::ParseOptions(argc - 1, argv, {"", "", 0, 3});
    double audio = 0;
    const struct {
        const char* name;
        std::function<bool()> pass;
    } rows[] = {
        {"decode alone", [&] { return DecodeOnly(path, audio); }},
        {"to 44100 Hz, one thread", [&] { return Convert(path, 44100, false); }},
        {"to 44100 Hz, two threads", [&] { return Convert(path, 44100, true); }},
        {"to 8000 Hz, one thread", [&] { return Convert(path, 8000, false); }},
        {"to 8000 Hz, two threads", [&] { return Convert(path, 8000, true); }},
    };
    constexpr std::size_t kRows = sizeof rows / sizeof rows[0];
    std::vector<double> times[kRows], cpus[kRows];
    for (int r = 0; r < options.runs; ++r) {
        for (std::size_t i = 0; i < kRows; ++i) {
            Spent spent;
            if (!Time(rows[i].pass, spent)) return 1;
            times[i].push_back(spent.seconds);
            cpus[i].push_back(spent.cpu);
        }
    }
    std::printf("decode_bench: %s, %.0f s of audio, medians of %d runs\n", path.c_str(), audio, options.runs);
    for (std::size_t i = 0; i < kRows; ++i) {
        const double t = bench::Median(times[i]);
        std::printf("  %-26s %7.3f s  cpu %7.3f s  %6.0fx real time\n", rows[i].name, t, bench::Median(cpus[i]),
                    audio / t);
    }
    return 0;
}
