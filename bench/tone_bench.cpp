// Tone search benchmark: CDialwatch::Process over a long 16-bit mono
// 44.1 kHz WAV file in reads of 8192 frames (as the tone search feeds it),
// against the floor_tones yardstick on the same file in the same run.
// Reports medians: seconds, multiple of real time, ratio to the floor, and
// the peak resident size (flat in the input's length).
//
//   tone_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N]
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dialwatch.h"
#include "harkling_testdata/wav_writer.h"

#ifndef FLOOR_TONES_PATH
#define FLOOR_TONES_PATH "floor_tones"
#endif

namespace {

using bench::kFramesPerRead;
using bench::kRate;
using bench::Median;

// Brown noise with a dialled burst of twelve keys (the code "5695" first)
// every three seconds.
bool WriteInput(const std::string& path, long frames) {
    const double rows[4] = {697, 770, 852, 941}, cols[4] = {1209, 1336, 1477, 1633};
    const std::string keys = "123A456B789C*0#D", burst = "5695123A47*#";
    std::mt19937 rng(1);
    std::normal_distribution<double> step(0.0, 300.0);
    double brown = 0;
    return bench::WriteInput(path, frames, [&](long t) {
        brown = 0.995 * brown + step(rng);
        double x = brown;
        const long inCycle = t % (3 * kRate);  // 60 ms tones, 20 ms pauses
        if (inCycle < 12 * 3528 && inCycle % 3528 < 2646) {
            const auto key = static_cast<int>(keys.find(burst[static_cast<std::size_t>(inCycle / 3528)]));
            const double s = static_cast<double>(inCycle % 3528) / kRate;
            x += 6000 * std::sin(2 * M_PI * rows[key / 4] * s) + 6000 * std::sin(2 * M_PI * cols[key % 4] * s);
        }
        return x;
    });
}

struct Run {
    double seconds = 0;
    long events = 0;
    long digits = 0;
};

// Times Process alone over the file's data.
Run RunDetector(const std::string& path) {
    static const unsigned char kCode[] = {'5', '6', '9', '5'};
    Run run;
    CDialwatch detector;
    detector.AddCode(kCode, 4);
    detector.InitDTMF(testdata::Pcm16Format(1, kRate), 0, 4, 0);
    detector.SetThreshold(0.7f);
    detector.ReportDigits(1);
    run.seconds = bench::TimeProcess(path, detector, [&](int found) {
        if (found) {
            run.events += detector.GetEventCount();
            detector.ClearEvents();
        }
        run.digits += detector.GetDigitCount();
        detector.ClearDigits();
    });
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options =
        bench::ParseOptions(argc, argv, {FLOOR_TONES_PATH, "tone_bench_input.wav", 10, 7});
    const std::string& floor = options.floor;
    const std::string& wav = options.wav;
    const double minutes = options.minutes;
    const int runs = options.runs;
    const long frames = bench::Frames(options);
    if (!WriteInput(wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    std::vector<double> ours, floors, ratios;
    Run last;
    for (int r = 0; r < runs; ++r) {
        const double f = bench::RunFloor(floor, wav);
        last = RunDetector(wav);
        ours.push_back(last.seconds);
        if (f > 0) {
            floors.push_back(f);
            ratios.push_back(last.seconds / f);
        }
    }
    const long peakKiB = bench::PeakResidentKiB();
    const double audio = static_cast<double>(frames) / kRate;
    std::printf("tone_bench: %.1f min of audio, %d runs, reads of %d frames\n", minutes, runs, kFramesPerRead);
    std::printf("  Process       median %.4f s  %.0fx real time  (%ld digits, %ld events per run)\n",
                Median(ours), audio / Median(ours), last.digits, last.events);
    if (floors.empty()) {
        std::printf("  floor_tones   not run (%s)\n", floor.c_str());
    } else {
        std::printf("  floor_tones   median %.4f s  %.0fx real time\n", Median(floors), audio / Median(floors));
        std::printf("  ratio to floor: %.2f (ratio of medians; median of per-run ratios %.2f)  aim <= 1.05\n",
                    Median(ours) / Median(floors), Median(ratios));
    }
    std::printf("  peak resident size %ld KiB\n", peakKiB);
    return 0;
}
