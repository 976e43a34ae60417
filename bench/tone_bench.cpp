// Tone search benchmark: CDialwatch::Process over a long 16-bit mono
// 44.1 kHz WAV file in reads of 8192 frames (as the tone search feeds it),
// against the floor_tones yardstick on the same file in the same run.
// Reports medians: seconds, multiple of real time, ratio to the floor, and
// the peak resident size (flat in the input's length).
//
//   tone_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialwatch.h"

#ifndef FLOOR_TONES_PATH
#define FLOOR_TONES_PATH "floor_tones"
#endif

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kFramesPerRead = 8192;

void PutLe(std::FILE* f, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

// Brown noise with a dialled burst of twelve keys (the code "5695" first)
// every three seconds, written in
// pieces so that memory does not grow with the length.
bool WriteInput(const std::string& path, long frames) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto dataBytes = static_cast<std::uint32_t>(frames * 2);
    std::fwrite("RIFF", 1, 4, f);
    PutLe(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLe(f, 16, 4);
    PutLe(f, 1, 2);
    PutLe(f, 1, 2);
    PutLe(f, kRate, 4);
    PutLe(f, kRate * 2, 4);
    PutLe(f, 2, 2);
    PutLe(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    PutLe(f, dataBytes, 4);

    const double rows[4] = {697, 770, 852, 941}, cols[4] = {1209, 1336, 1477, 1633};
    const std::string keys = "123A456B789C*0#D", burst = "5695123A47*#";
    std::mt19937 rng(1);
    std::normal_distribution<double> step(0.0, 300.0);
    double brown = 0;
    std::vector<unsigned char> piece;
    for (long t = 0; t < frames; ++t) {
        brown = 0.995 * brown + step(rng);
        double x = brown;
        const long inCycle = t % (3 * kRate);  // 60 ms tones, 20 ms pauses
        if (inCycle < 12 * 3528 && inCycle % 3528 < 2646) {
            const auto key = static_cast<int>(keys.find(burst[static_cast<std::size_t>(inCycle / 3528)]));
            const double s = static_cast<double>(inCycle % 3528) / kRate;
            x += 6000 * std::sin(2 * M_PI * rows[key / 4] * s) + 6000 * std::sin(2 * M_PI * cols[key % 4] * s);
        }
        const long v = std::lround(std::max(-32768.0, std::min(32767.0, x)));
        piece.push_back(static_cast<unsigned char>(v & 0xFF));
        piece.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        if (piece.size() >= 1 << 16) {
            std::fwrite(piece.data(), 1, piece.size(), f);
            piece.clear();
        }
    }
    std::fwrite(piece.data(), 1, piece.size(), f);
    return std::fclose(f) == 0;
}

struct Run {
    double seconds = 0;
    long events = 0;
    long digits = 0;
};

// Reads the file's data (after the 44-byte header) and times Process only.
Run RunDetector(const std::string& path) {
    static const unsigned char kCode[] = {'5', '6', '9', '5'};
    Run run;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fseek(f, 44, SEEK_SET) != 0) return run;
    tWAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.nAvgBytesPerSec = kRate * 2;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    CDialwatch detector;
    detector.AddCode(kCode, 4);
    detector.InitDTMF(format, 0, 4, 0);
    detector.SetThreshold(0.7f);
    detector.ReportDigits(1);
    std::vector<unsigned char> buffer(kFramesPerRead * 2);
    std::chrono::steady_clock::duration spent{};
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const int found = detector.Process(buffer.data(), static_cast<int>(n));
        spent += std::chrono::steady_clock::now() - t0;
        if (found) {
            run.events += detector.GetEventCount();
            detector.ClearEvents();
        }
        run.digits += detector.GetDigitCount();
        detector.ClearDigits();
    }
    std::fclose(f);
    run.seconds = std::chrono::duration<double>(spent).count();
    return run;
}

// Runs the yardstick and takes its own time_s figure; < 0 on failure.
double RunFloor(const std::string& floor, const std::string& wav) {
    const std::string command = "'" + floor + "' '" + wav + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "time_s=")) seconds = std::atof(at + 7);
    return pclose(p) == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string floor = FLOOR_TONES_PATH, wav = "tone_bench_input.wav";
    double minutes = 10;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--floor") floor = argv[i + 1];
        else if (key == "--wav") wav = argv[i + 1];
        else if (key == "--minutes") minutes = std::atof(argv[i + 1]);
        else if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const long frames = static_cast<long>(minutes * 60 * kRate);
    if (!WriteInput(wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    std::vector<double> ours, floors, ratios;
    Run last;
    for (int r = 0; r < runs; ++r) {
        const double f = RunFloor(floor, wav);
        last = RunDetector(wav);
        ours.push_back(last.seconds);
        if (f > 0) {
            floors.push_back(f);
            ratios.push_back(last.seconds / f);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double audio = static_cast<double>(frames) / kRate;
    std::printf("tone_bench: %.1f min of audio, %d runs, reads of %d frames\n", minutes, runs, kFramesPerRead);
    std::printf("  Process       median %.4f s  %.0fx real time  (%ld digits, %ld events per run)\n",
                Median(ours), audio / Median(ours), last.digits, last.events);
    if (floors.empty()) {
        std::printf("  floor_tones   not run (%s)\n", floor.c_str());
    } else {
        std::printf("  floor_tones   median %.4f s  %.0fx real time\n", Median(floors), audio / Median(floors));
        std::printf("  ratio to floor: %.2f (ratio of medians; median of per-run ratios %.2f)\n",
                    Median(ours) / Median(floors), Median(ratios));
    }
    std::printf("  peak resident size %ld KiB\n", usage.ru_maxrss);
    return 0;
}
