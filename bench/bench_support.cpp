/*
 * Implements the shared benchmark helpers: option parsing that exits on help or an unpaired key,
 * writing the 16-bit mono input file in chunks from a per-frame sample function, running the
 * yardstick through a shell and reading its time_s figure, and taking CPU time and peak memory
 * from getrusage. WriteChirpInput feeds WriteInput with ten chirp sounds over brown noise, and
 * InputIsWritten lets a later run skip writing when the file already has the expected size.
 * CFloorRuns keeps the yardstick's times from each successful run and reports their medians.
 */
#include "bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "harkling_testdata/wav_writer.h"

namespace bench {

Options ParseOptions(int argc, char** argv, Options defaults,
                     const std::function<void(const std::string& key, const char* value)>& other) {
    Options o = std::move(defaults);
    // Asking for help, or a key without its value, must not start a run:
    // a run writes its input (hundreds of MB) where it was started.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [--floor PATH] [--wav PATH] [--minutes M] [--runs N] [own keys, see docs/benchmarks.md]\n"
                "The input is written to --wav (default %s) when that file is missing or of another length.\n",
                argv[0], o.wav.c_str());
            std::exit(0);
        }
    }
    // argc counts the program name, so three arguments (argc 4) leave an odd count and the
    // benchmark exits with status 2.
    if (argc > 1 && (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "%s: %s has no value; arguments come in key-value pairs\n", argv[0], argv[argc - 1]);
        std::exit(2);
    }
    // Keys not recognised here go to `other` when it is given and are otherwise ignored; --runs
    // below 1 becomes 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--floor")
            o.floor = argv[i + 1];
        else if (key == "--wav")
            o.wav = argv[i + 1];
        else if (key == "--minutes")
            o.minutes = std::atof(argv[i + 1]);
        else if (key == "--runs")
            o.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (other)
            other(key, argv[i + 1]);
    }
    return o;
}

// Any fraction is truncated; 10 minutes gives 10 * 60 * 44100 = 26,460,000 frames.
long Frames(const Options& options) { return static_cast<long>(options.minutes * 60 * kRate); }

bool WriteInput(const std::string& path, long frames, const std::function<double(long)>& sample) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const testdata::Bytes header = testdata::Wav16Header(1, kRate, static_cast<std::uint32_t>(frames * 2));
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    std::vector<std::int16_t> piece;  // 32 KiB, and as much again as bytes
    for (long t = 0; t < frames && ok; ++t) {
        // The value is clamped before rounding, so 40000.0 becomes 32767.
        piece.push_back(static_cast<std::int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, sample(t))))));
        // A piece is written every 16384 samples and at the last frame; after a failed write, `ok`
        // ends the loop.
        if (piece.size() == 1 << 14 || t + 1 == frames) {
            const testdata::Bytes bytes = testdata::Pcm16Bytes(piece);
            ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            piece.clear();
        }
    }
    // The file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

double RunFloor(const std::string& floor, const std::string& wav) {
    // Single quotes hand both paths to the shell as single words, and stderr is merged so that
    // time_s is found on either stream.
    const std::string command = "'" + floor + "' '" + wav + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char line[512];
    double seconds = -1;
    // The last line carrying time_s= wins, and a non-zero exit status discards it.
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "time_s=")) seconds = std::atof(at + 7);
    return pclose(p) == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // {3, 1, 2, 4} sorts to 1, 2, 3, 4, and index 2 gives 3.
    return v.empty() ? 0 : v[v.size() / 2];
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

testdata::Signal ChirpSound(int k) {
    // The fractional part lies in [0, 1), so lengths run from 1.05 s to under 9.95 s; k = 1 gives
    // about 6.55 s.
    const double seconds = 1.05 + 8.9 * std::fmod(k * 0.618034, 1.0);
    testdata::Xorshift rng(100 + std::uint64_t(k));
    testdata::Signal s = testdata::RandomChirps(seconds, 400.0, 6000.0, 8000.0, kRate, 0.05, 0.3, 0.4, 0.08, rng);
    testdata::Fade(s, 220);
    return s;
}

bool InputIsWritten(const std::string& path, long frames) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return false;
    std::fseek(probe, 0, SEEK_END);
    const long size = std::ftell(probe);
    std::fclose(probe);
    // Only the size is compared: 44 header bytes plus 2 bytes per frame.
    return size == kHeaderBytes + frames * 2;
}

bool WriteChirpInput(const std::string& path, long frames) {
    std::vector<testdata::Signal> sounds;
    for (int k = 0; k < 10; ++k) sounds.push_back(ChirpSound(k));
    testdata::BrownNoiseSource brown(600.0, 1);
    const long every = 20L * kRate;
    return WriteInput(path, frames, [&](long t) {
        double x = brown.Next();
        // Each 20 s cycle starts its sound 1 s in; at t = 45 s, cycle 2 plays sound 2, 4 s into
        // it.
        const long cycle = t / every, inCycle = t % every - long(kRate);
        const testdata::Signal& s = sounds[std::size_t(cycle % 10)];
        if (inCycle >= 0 && inCycle < long(s.size())) x += s[std::size_t(inCycle)];
        return x;
    });
}

}  // namespace bench

namespace bench {

void CFloorRuns::Run(const std::string& floor, const std::string& wav) {
    // RUSAGE_CHILDREN counts only children that have been waited for, and pclose waits, so the
    // difference is the yardstick's CPU time.
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const double t = RunFloor(floor, wav);
    // A failed or zero time is not kept.
    if (t <= 0) return;
    m_seconds.push_back(t);
    m_cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu0);
}

void CFloorRuns::Print(const std::string& floor, double audio, int labelWidth) const {
    const double t = Seconds();
    // 600 s of audio in 0.5 s prints 1200x.
    if (t > 0)
        std::printf("  %-*s%8.3f s  cpu %8.3f s  %7.0fx real time\n", labelWidth, "floor_filters", t, Cpu(), audio / t);
    else
        std::printf("  %-*snot available (%s)\n", labelWidth, "floor_filters", floor.c_str());
}

}  // namespace bench
