// Tone search benchmark: CDialwatch::Process over a long 16-bit mono
// 44.1 kHz WAV file in reads of 8192 frames (as the tone search feeds it),
// against the floor_tones yardstick on the same file in the same run.
// Reports medians: seconds, multiple of real time, ratio to the floor, and
// the peak resident size (flat in the input's length).
//
// The telephone profile hears the same file as the tone search feeds it,
// decoded to 8000 Hz mono: its rows are CPU seconds (the machine may be
// busy) of Process alone over the decoded samples in memory, and of the
// whole tone search (reading, decoding and rate conversion on their own
// thread included), against the floor's CPU seconds (its process's user
// and system time, starting it and mapping the file included).
//
//   tone_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dialwatch.h"
#include "harkling_testdata/wav_writer.h"
#include "search_input.h"
#include "tone_search.h"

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

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The file as the tone search feeds the telephone profile: 8000 Hz mono.
std::vector<unsigned char> DecodedForTelephone(const std::string& path) {
    InputOptions options;
    options.decodedRate = 8000;
    options.alwaysDecode = true;
    std::string reason;
    std::vector<unsigned char> pcm;
    const std::unique_ptr<IInputReader> input = OpenSearchInput(path, options, reason);
    if (!input) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
        return pcm;
    }
    std::size_t n = 0;
    while (const unsigned char* block = input->NextBlock(n)) pcm.insert(pcm.end(), block, block + n);
    return pcm;
}

// CPU seconds of the telephone profile's Process over the decoded samples.
Run RunTelephone(const std::vector<unsigned char>& pcm) {
    static const unsigned char kCode[] = {'5', '6', '9', '5'};
    Run run;
    CDialwatch detector;
    detector.AddCode(kCode, 4);
    detector.InitTelephoneDTMF(testdata::Pcm16Format(1, 8000), 0, 4, 0);
    detector.ReportDigits(1);
    const std::size_t read = kFramesPerRead * 2;
    const double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (std::size_t at = 0; at < pcm.size(); at += read) {
        const int found = detector.Process(pcm.data() + at, int(std::min(read, pcm.size() - at)));
        if (found) {
            run.events += detector.GetEventCount();
            detector.ClearEvents();
        }
        run.digits += detector.GetKeyPressCount();
        detector.ClearKeyPresses();
    }
    run.seconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
    return run;
}

// CPU seconds of the whole telephone tone search over the file, all threads.
Run RunTelephoneSearch(const std::string& path) {
    ToneSearchRequest request;
    request.inputPath = path;
    request.profile = ToneProfile::Telephone;
    request.reportDigits = true;
    const double t0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const ToneSearchResult result = RunToneSearch(request);
    Run run;
    run.seconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - t0;
    for (const ToneDetection& d : result.detections) (d.kind == ToneDetection::Kind::Digit ? run.digits : run.events)++;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::ParseOptions(argc, argv, {FLOOR_TONES_PATH, "tone_bench_input.wav", 10, 7});
    const std::string& floor = options.floor;
    const std::string& wav = options.wav;
    const double minutes = options.minutes;
    const int runs = options.runs;
    const long frames = bench::Frames(options);
    if (!WriteInput(wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    const std::vector<unsigned char> telephonePcm = DecodedForTelephone(wav);
    std::vector<double> ours, floors, ratios, floorCpu, telephone, telephoneSearch;
    Run last, lastTelephone, lastSearch;
    for (int r = 0; r < runs; ++r) {
        const double c0 = ChildrenCpuSeconds();
        const double f = bench::RunFloor(floor, wav);
        const double fCpu = ChildrenCpuSeconds() - c0;
        last = RunDetector(wav);
        ours.push_back(last.seconds);
        if (f > 0) {
            floors.push_back(f);
            ratios.push_back(last.seconds / f);
            floorCpu.push_back(fCpu);
        }
        lastTelephone = RunTelephone(telephonePcm);
        telephone.push_back(lastTelephone.seconds);
        lastSearch = RunTelephoneSearch(wav);
        telephoneSearch.push_back(lastSearch.seconds);
    }
    const long peakKiB = bench::PeakResidentKiB();
    const double audio = static_cast<double>(frames) / kRate;
    std::printf("tone_bench: %.1f min of audio, %d runs, reads of %d frames\n", minutes, runs, kFramesPerRead);
    std::printf("  Process       median %.4f s  %.0fx real time  (%ld digits, %ld events per run)\n", Median(ours),
                audio / Median(ours), last.digits, last.events);
    if (floors.empty()) {
        std::printf("  floor_tones   not run (%s)\n", floor.c_str());
    } else {
        std::printf("  floor_tones   median %.4f s  %.0fx real time\n", Median(floors), audio / Median(floors));
        std::printf("  ratio to floor: %.2f (ratio of medians; median of per-run ratios %.2f)  aim <= 1.05\n",
                    Median(ours) / Median(floors), Median(ratios));
    }
    std::printf("  telephone profile, CPU seconds:\n");
    std::printf("    Process at 8 kHz      median %.4f s  %.0fx real time  (%ld key presses, %ld events per run)\n",
                Median(telephone), audio / Median(telephone), lastTelephone.digits, lastTelephone.events);
    std::printf("    whole tone search     median %.4f s  %.0fx real time  (decoding to 8 kHz included)\n",
                Median(telephoneSearch), audio / Median(telephoneSearch));
    if (!floorCpu.empty()) {
        std::printf("    floor_tones           median %.4f s  (its process's CPU time)\n", Median(floorCpu));
        std::printf("    ratio to floor: Process %.2f, whole search %.2f (ratios of medians)\n",
                    Median(telephone) / Median(floorCpu), Median(telephoneSearch) / Median(floorCpu));
    }
    std::printf("  peak resident size %ld KiB\n", peakKiB);
    return 0;
}
