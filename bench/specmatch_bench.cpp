// Spectral matcher benchmark: CSpecMatch::Process (and the final Flush)
// over a 16-bit mono 44.1 kHz WAV file in reads of 8192 frames, as the
// search worker feeds it, with 10 templates, 100 templates, and 100
// templates scored on two threads (the core's persistent helper threads,
// as `-j 2` lends them), against the floor_filters yardstick on the same
// file in the same run. Reports medians: wall seconds, CPU seconds (user +
// sys of all threads), multiple of real time, ratio to the floor, finds;
// then where the time of one block
// goes (front end, forward transforms, per-template products, inverse
// transforms), timed piece by piece on the library's own parts.
//
//   specmatch_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N] [--templates N]
//   specmatch_bench --memory N [--wav PATH] [--minutes M]
//
// --memory N: nothing but one matcher with N templates (1 to 10 s) learnt
// and run over the input once; prints the process's peak resident size,
// so the figure is the matcher's (plus the program's own few MB).
//
// The input (written once if missing; deterministic) is brown noise with
// one of ten learnt sounds inserted every 20 seconds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "front_end.h"
#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "part_threads.h"
#include "spec_engine.h"
#include "template_scorer.h"

#ifndef FLOOR_FILTERS_PATH
#define FLOOR_FILTERS_PATH "floor_filters"
#endif

namespace {

using bench::kRate;
using Clock = std::chrono::steady_clock;

using bench::CpuSeconds;

testdata::Signal Sound(int k) { return bench::ChirpSound(k); }

void LearnAll(CSpecMatch& m, int templates) {
    for (int k = 0; k < templates; ++k) {
        const std::vector<unsigned char> b = testdata::Pcm16Bytes(testdata::ToPcm16(Sound(k)));
        m.AddTemplate(b.data(), b.size(), testdata::Pcm16Format(1, kRate), 0);
    }
}

using Run = bench::MatcherRun;

Run RunMatcher(const std::string& path, int templates, bool twoThreads) {
    CSpecMatch m;
    if (!m.Init(SpecConfig{})) return Run{};
    LearnAll(m, templates);
    CPartThreads helper(twoThreads ? 1 : 0);
    if (twoThreads) m.SetParallel(&helper, 2);
    m.SetThreshold(0.7f);
    return bench::TimeMatcher(path, m);
}

template <class F>
double Time(int repeats, F&& f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / repeats;
}

// One block's parts for `templates` templates, each timed on its own.
void Shares(int templates, double audioSeconds) {
    const SpecConfig config;
    specmatch::CSpecEngine engine;
    engine.Init(config);
    for (int k = 0; k < templates; ++k) {
        const std::vector<unsigned char> b = testdata::Pcm16Bytes(testdata::ToPcm16(Sound(k)));
        std::string reason;
        engine.AddTemplate(b.data(), b.size(), testdata::Pcm16Format(1, kRate), 0, reason);
    }
    // Front end: one block's samples.
    const std::size_t samples = std::size_t(config.blockFrames) * config.hop;
    const std::vector<unsigned char> noise =
        testdata::Pcm16Bytes(testdata::ToPcm16(testdata::WhiteNoise(samples, 2000.0, 5)));
    specmatch::CFrontEnd fe;
    fe.Init(config);
    const double front = Time(5, [&] { fe.Feed(noise.data(), samples, 2, [](const float*, double) {}); });
    // Forward transforms: every transform size once.
    std::vector<std::unique_ptr<specmatch::CTransformSize>> sizes;
    for (std::size_t i = 0; i < engine.TemplateCount(); ++i) {
        const unsigned n = engine.Template(i)->size->N();
        if (std::none_of(sizes.begin(), sizes.end(), [&](const auto& s) { return s->N() == n; }))
            sizes.push_back(std::make_unique<specmatch::CTransformSize>(n, config.bands));
    }
    std::vector<float> block(std::size_t(config.bands) * config.blockFrames, 1.0f);
    const double forward = Time(5, [&] {
        for (auto& s : sizes) s->Advance(block.data(), config.blockFrames, config.blockFrames);
    });
    // Products and inverses: through each template's own size.
    specmatch::Scratch scratch;
    scratch.Size(1u << 13, config.blockFrames);
    double inverse = 0.0;
    for (std::size_t i = 0; i < engine.TemplateCount(); ++i) {
        const unsigned n = engine.Template(i)->size->N();
        inverse += Time(5, [&] { scratch.Inverse(n); });
    }
    specmatch::CWindowSums sums;
    sums.Init(config.bands, config.maxTemplateFrames, config.blockFrames);
    for (unsigned pushed = 0; pushed < config.maxTemplateFrames + config.blockFrames; pushed += config.blockFrames)
        sums.Push(block.data(), config.blockFrames, config.blockFrames);
    double scoring = 0.0;
    for (std::size_t i = 0; i < engine.TemplateCount(); ++i) {
        specmatch::TemplateState t;
        const specmatch::TemplateState& learnt = *engine.Template(i);
        t.frames = learnt.frames;
        t.size = learnt.size;
        t.spectrum = learnt.spectrum;
        t.threshold = 2.0f;
        t.exponent = learnt.exponent;
        scoring += Time(5, [&] {
            ScoreBlock(t, 0, scratch, sums, sums.Frames() - config.blockFrames, config.blockFrames, nullptr);
        });
    }
    const double products = std::max(0.0, scoring - inverse);
    const double total = front + forward + products + inverse;
    const double blocks = audioSeconds * kRate / samples;
    std::printf("  %3d templates, one block of %u frames (%.2f s of audio), parts timed alone:\n", templates,
                config.blockFrames, samples / double(kRate));
    const struct {
        const char* name;
        double seconds;
    } rows[] = {{"front end (frames)", front},
                {"forward transforms", forward},
                {"per-template products", products},
                {"inverse transforms", inverse}};
    for (const auto& r : rows)
        std::printf("    %-24s %8.3f ms/block %6.1f%%  %7.2f s per input\n", r.name, r.seconds * 1e3,
                    100.0 * r.seconds / total, r.seconds * blocks);
}

}  // namespace

int main(int argc, char** argv) {
    int only = -1, memory = 0;
    const bench::Options options =
        bench::ParseOptions(argc, argv, {FLOOR_FILTERS_PATH, "specmatch_bench_input.wav", 120, 3},
                            [&](const std::string& key, const char* value) {
                                if (key == "--templates") only = std::atoi(value);
                                if (key == "--memory") memory = std::atoi(value);
                            });
    const long frames = bench::Frames(options);
    if (!bench::InputIsWritten(options.wav, frames) && !bench::WriteChirpInput(options.wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", options.wav.c_str());
        return 1;
    }
    const double audio = double(frames) / kRate;
    if (memory > 0) {
        const Run run = RunMatcher(options.wav, memory, false);
        std::printf(
            "specmatch_bench: %d templates of 1 to 10 s over %.0f s of audio: peak resident size %ld KiB"
            " (%ld finds)\n",
            memory, audio, bench::PeakResidentKiB(), run.finds);
        return 0;
    }
    std::printf("specmatch_bench: %s, %.0f s of audio, %d runs, medians\n", options.wav.c_str(), audio, options.runs);
    struct Case {
        int templates;
        bool two;
        const char* label;
    } cases[] = {
        {10, false, " 10 templates       "}, {100, false, "100 templates       "}, {100, true, "100 templates, -j 2 "}};
    bench::CFloorRuns floorRuns;
    std::vector<std::vector<double>> times(3), cpus(3);
    std::vector<long> finds(3);
    for (int r = 0; r < options.runs; ++r) {
        floorRuns.Run(options.floor, options.wav);
        for (int c = 0; c < 3; ++c) {
            if (only >= 0 && cases[c].templates != only) continue;
            const Run run = RunMatcher(options.wav, cases[c].templates, cases[c].two);
            times[std::size_t(c)].push_back(run.seconds);
            cpus[std::size_t(c)].push_back(run.cpu);
            finds[std::size_t(c)] = run.finds;
        }
    }
    const double floorTime = floorRuns.Seconds();
    floorRuns.Print(options.floor, audio, 21);
    for (int c = 0; c < 3; ++c) {
        if (times[std::size_t(c)].empty()) continue;
        const double t = bench::Median(times[std::size_t(c)]);
        std::printf("  %s %8.3f s  cpu %8.3f s  %7.0fx real time", cases[c].label, t,
                    bench::Median(cpus[std::size_t(c)]), audio / t);
        if (floorTime > 0) std::printf("  %5.2fx floor", t / floorTime);
        std::printf("  %ld finds\n", finds[std::size_t(c)]);
    }
    for (int templates : {10, 100})
        if (only < 0 || only == templates) Shares(templates, audio);
    return 0;
}
