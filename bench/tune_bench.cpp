// Tuning benchmark: one tune (a recording search plus the scoring of every
// threshold) against one search at 0.7, on the demo input (its three sounds
// inserted at known times in noise) with the three demo samples and more
// synthetic ones. Reports wall times, their ratio, the record's size and
// the peak resident size.
//
//   tune_bench [--wav PATH] [--minutes M] [--samples N] [--runs R] [--matcher envelope|spectral]
//
// The input (written once if missing) and the samples go beside --wav.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_support.h"
#include "demo_set.h"
#include "harkling_testdata/wav_writer.h"
#include "score_record.h"
#include "search_job.h"
#include "tuning.h"

namespace {

// Any stat failure counts as missing, so an unreadable path is treated as absent and the function
// then tries to create it.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The demo input, minute by minute; its insertions as annotations.
bool WriteInput(const std::string& path, int minutes, const std::vector<demo::Sound>& sounds,
                std::vector<demo::Insertion>& truth) {
    demo::DemoInput input(sounds);
    // An existing file is reused without checking its length, so a file written with a different
    // --minutes stays as it is while the truth covers `minutes` minutes.
    if (Exists(path)) {  // the truth still follows the minutes
        for (int m = 0; m < minutes; ++m) input.NextMinute(truth);
        return true;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The data size assumes mono 16-bit at 44100 Hz: 120 minutes gives 120 * 60 * 44100 * 2 =
    // 635,040,000 bytes. The 32-bit size stays below 2^32 only up to 811 minutes.
    const testdata::Bytes header = testdata::Wav16Header(1, 44100, std::uint32_t(minutes) * 60u * 44100u * 2u);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    // Writing stops at the first short write, but the file is still closed below.
    for (int m = 0; m < minutes && ok; ++m) {
        const testdata::Bytes b = testdata::Pcm16Bytes(testdata::ToPcm16(input.NextMinute(truth)));
        ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    }
    // The fclose result counts too, because buffered data that fails to flush only shows up there.
    return std::fclose(f) == 0 && ok;
}

// Sink that drops status and progress, counts events and keeps the final done record, so both
// timed searches run without any output.
class CQuietSink final : public ISearchSink {
public:
    void PostSampleStatus(const SampleStatus&) override {}
    void PostProgress(SearchTag, std::uint64_t) override {}
    void PostEvent(const SearchEvent&) override { ++events; }
    void PostDone(const SearchDone& d) override { done = d; }
    std::size_t events = 0;
    SearchDone done;
};

// Wall time since `since`, in seconds, from the monotonic clock.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 10;
    double peakAimMiB = 0;  // printed beside the peak when given
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    // Keys the lambda does not know are ignored; an unknown --matcher name keeps the current
    // matcher through value_or, and a non-numeric --samples reads as 0 samples.
    const bench::Options options = bench::ParseOptions(argc, argv, {"", "tune_bench_input.wav", 120, 1},
                                                       [&](const std::string& key, const char* value) {
                                                           if (key == "--samples") samples = std::atoi(value);
                                                           if (key == "--matcher")
                                                               matcher = MatcherKindNamed(value).value_or(matcher);
                                                           if (key == "--peak-aim") peakAimMiB = std::atof(value);
                                                       });
    const int minutes = int(options.minutes);
    const std::vector<demo::Sound> sounds = demo::MakeSounds();
    std::vector<demo::Insertion> truth;
    if (!WriteInput(options.wav, minutes, sounds, truth)) {
        std::fprintf(stderr, "cannot write %s\n", options.wav.c_str());
        return 1;
    }
    // The demo's samples, then bursts at the analysis bands.
    const std::string folder = options.wav + ".samples";
    ::mkdir(folder.c_str(), 0777);
    std::vector<std::string> paths;
    // Fixed seed, so the synthetic samples come out the same on every run of the program.
    testdata::Xorshift rng(2024);
    // The first sounds.size() samples are the demo sounds. After them, the first burst argument
    // cycles 1.5 ... 3.75 in steps of 0.25 over k % 10, and the second is 800 for odd k and 2000
    // for even k.
    for (int k = 0; k < samples; ++k) {
        const std::string path = folder + "/" +
                                 (k < int(sounds.size()) ? demo::SampleFileName(sounds[std::size_t(k)])
                                                         : "bursts-" + std::to_string(k) + ".wav");
        testdata::Signal s = k < int(sounds.size())
                                 ? sounds[std::size_t(k)].clean
                                 : testdata::RandomBursts(1.5 + 0.25 * (k % 10), k % 2 ? 800.0 : 2000.0, 8000.0,
                                                          44100.0, {0.05, 0.3, 0.02, 0.2, 0.005, 0.02}, rng);
        // A failed sample write ends the program with status 1 and no message.
        if (!testdata::WriteWav16(path, testdata::ToPcm16(s), 1, 44100)) return 1;
        paths.push_back(path);
    }
    std::vector<Annotation> annotations;
    // rfind at position 0 is a prefix test, so insertions labelled "dtmf:..." are left out of the
    // annotations the tune is scored against.
    for (const demo::Insertion& i : truth)
        if (i.what.rfind("dtmf:", 0) != 0) annotations.push_back({i.start, i.end, i.what});

    std::printf("tune_bench: %s matcher, %d min of input, %d samples, %zu annotations, %d runs, medians\n",
                MatcherName(matcher), minutes, samples, annotations.size(), options.runs);
    std::vector<double> searchTimes, tuneTimes;
    std::size_t events = 0, kept = 0, bytes = 0;
    std::uint64_t scored = 0;
    double f1 = 0, best = 0;
    // Times are collected per run and reported as medians; the counts, f1 and best threshold keep
    // the last run's values.
    for (int r = 0; r < options.runs; ++r) {
        SoundSearchRequest request(options.wav);
        request.samplePaths = paths;
        request.matcher = matcher;
        {
            CQuietSink sink;
            CSearchJob search(sink);
            const auto t0 = std::chrono::steady_clock::now();
            search.Start(request);
            search.Wait();
            searchTimes.push_back(Seconds(t0));
            events = sink.events;
        }
        CQuietSink sink;
        CSearchJob search(sink);
        // The record is attached through request.recorder, so the second search fills it while it
        // runs.
        CScoreRecord record(TuneThresholds());
        request.recorder = &record;
        const auto t0 = std::chrono::steady_clock::now();
        search.Start(request);
        search.Wait();
        // The tune time covers both the recorded search and Tune, which is what the ratio against
        // the plain search measures.
        const TuneTable table = Tune(record, annotations);
        tuneTimes.push_back(Seconds(t0));
        kept = record.KeptFrames();
        scored = record.ScoredFrames();
        bytes = record.Bytes();
        f1 = table.best.counts.F1();
        best = table.best.threshold;
    }
    // The ratio printed below is tune / search, both medians.
    const double search = bench::Median(searchTimes), tune = bench::Median(tuneTimes);
    std::printf("  search at 0.7   %8.2f s  %zu finds\n", search, events);
    std::printf("  tune            %8.2f s  %.2fx the search; best %.2f (f1 %.3f)\n", tune, tune / search, best, f1);
    std::printf("  record          %zu of %llu scored frames kept, %.2f MiB\n", kept,
                static_cast<unsigned long long>(scored), double(bytes) / 1048576.0);
    std::printf("  peak resident   %.1f MiB", double(bench::PeakResidentKiB()) / 1024.0);
    if (peakAimMiB > 0) std::printf("  aim <= %.0f MiB", peakAimMiB);
    std::printf("\n");
    return 0;
}
