#pragma once
// What the benchmarks share: their options, writing the 16-bit mono 44.1 kHz
// input file, timing a detector over that file's samples, running the
// yardstick and taking its time, medians and the peak resident size.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "harkling_testdata/synth.h"

namespace bench {

constexpr unsigned kRate = 44100;
constexpr int kFramesPerRead = 8192;  // as the search workers feed the detectors
constexpr int kHeaderBytes = 44;      // of the input file, before its samples

// [--floor PATH] [--wav PATH] [--minutes M] [--runs N] and any keys of the
// benchmark's own, handed to `other`; arguments come in key-value pairs.
// --help prints the usage and a key without its value stops the benchmark,
// both before anything is written.
struct Options {
    std::string floor;
    std::string wav;
    double minutes = 10;
    int runs = 1;
};
Options ParseOptions(int argc, char** argv, Options defaults,
                     const std::function<void(const std::string& key, const char* value)>& other = {});

long Frames(const Options& options);  // minutes of audio at kRate

// Writes `frames` frames, the sample of frame t being sample(t) for t = 0,
// 1, ... in order, rounded to nearest and clipped to 16 bits. Written in
// pieces: memory does not grow with the length.
bool WriteInput(const std::string& path, long frames, const std::function<double(long)>& sample);

// Reads the file's samples (after the header) in reads of kFramesPerRead
// frames, hands each to detector.Process(data, bytes), then its result to
// `after`. Returns the seconds spent in Process alone; 0 when the file
// cannot be read.
template <class Detector, class After>
double TimeProcess(const std::string& path, Detector& detector, After after) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    if (std::fseek(f, kHeaderBytes, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    std::vector<unsigned char> buffer(kFramesPerRead * 2);
    std::chrono::steady_clock::duration spent{};
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const int result = detector.Process(buffer.data(), static_cast<int>(n));
        spent += std::chrono::steady_clock::now() - t0;
        after(result);
    }
    std::fclose(f);
    return std::chrono::duration<double>(spent).count();
}

// User + system seconds so far of every thread of the process (RUSAGE_SELF)
// or of its finished children (RUSAGE_CHILDREN: the yardstick).
double CpuSeconds(int who);

// One matcher over the file: wall seconds of Process and the final Flush,
// CPU seconds of the whole process meanwhile, and the finds it handed over
// (counted and cleared as they come).
struct MatcherRun {
    double seconds = 0;
    double cpu = 0;
    long finds = 0;
};
template <class Matcher>
MatcherRun TimeMatcher(const std::string& path, Matcher& m) {
    MatcherRun run;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    run.seconds = TimeProcess(path, m, [&](int found) {
        if (found) {
            run.finds += long(m.GetFindCount());
            m.ClearFinds();
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    m.Flush();
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    run.finds += long(m.GetFindCount());
    return run;
}

// Runs the yardstick on `wav` and takes its own time_s figure; < 0 on failure.
double RunFloor(const std::string& floor, const std::string& wav);

double Median(std::vector<double> v);  // the upper one of an even count; 0 when empty

// The yardstick's wall and CPU times over a benchmark's runs (its CPU time
// is that of the child process it runs as); a run that failed is not kept.
class CFloorRuns {
public:
    void Run(const std::string& floor, const std::string& wav);
    double Seconds() const { return Median(m_seconds); }  // 0 when no run worked
    double Cpu() const { return Median(m_cpu); }
    // Its row, the label "floor_filters" padded to `labelWidth`: the
    // medians against `audio` seconds, or "not available (FLOOR)".
    void Print(const std::string& floor, double audio, int labelWidth) const;

private:
    std::vector<double> m_seconds, m_cpu;
};

long PeakResidentKiB();

// The matcher benchmarks' synthetic sounds: sound k is chirps between
// random frequencies with gaps, 1 to 10 s long, from its own seed.
testdata::Signal ChirpSound(int k);

// True when `path` holds a header and `frames` samples: an input of the
// expected size is taken as written by an earlier run.
bool InputIsWritten(const std::string& path, long frames);
// Brown noise with one of the first ten chirp sounds inserted every 20 s.
bool WriteChirpInput(const std::string& path, long frames);

}  // namespace bench
