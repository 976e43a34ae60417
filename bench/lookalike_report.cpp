// lookalike-report: how well each matcher of the sound search finds the
// look-alike set (sweeps, tones and noises in pink noise) and the demo set.
// Writes both sets as WAV files, runs the search with each matcher at
// thresholds 0.30 .. 0.95 and prints, per set and matcher, found and false
// finds at each threshold, at its best threshold (most found less false;
// the higher threshold on a tie) and at 0.7. A benchmark of quality, not a
// test: it asserts nothing.
//
//   lookalike-report [--dir DIR] [--demo-minutes N] [--sweep 1]
//
// --sweep 1: instead, the spectral matcher's library alone on both sets
// (in memory) for frames of 512, 1024 and 2048 samples and hops of 128,
// 256 and 512: found and false finds at its best threshold and at 0.7, and
// the CPU seconds of one pass over the look-alike input; then found/false
// at each threshold from 0.60 to 0.90.
//
// A find counts for an insertion of the same sample when it ends between
// 0.5 s before and 1 s after the insertion's end (as tools/demo.sh counts);
// every other find is false.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "search_job.h"
#include "harkling_testdata/wav_writer.h"
#include "lookalike_set.h"
#include "specmatch.h"

namespace {

struct Named {
    std::string file;
    testdata::Signal sound;
};

struct Written {
    std::string input;
    std::vector<std::string> samples;
    std::vector<demo::Insertion> truth;
};

Written Write(const std::string& dir, const std::vector<Named>& sounds, const testdata::Signal& input,
              const std::vector<demo::Insertion>& truth) {
    ::mkdir(dir.c_str(), 0777);
    Written w{dir + "/input.wav", {}, truth};
    testdata::WriteWav16(w.input, testdata::ToPcm16(input), 1, 44100);
    for (const Named& s : sounds) {
        w.samples.push_back(dir + "/" + s.file);
        testdata::WriteWav16(w.samples.back(), testdata::ToPcm16(s.sound), 1, 44100);
    }
    return w;
}

class Collect final : public ISearchSink {
public:
    // Every threshold's run learns the same samples: `matcher` names the
    // one run that says a refusal, null keeps the others quiet.
    explicit Collect(const char* matcher) : m_matcher(matcher) {}
    void PostSampleStatus(const SampleStatus& status) override {
        if (m_matcher && !status.learnt)
            std::fprintf(stderr, "not learnt by %s: %s: %s\n", m_matcher, status.path.c_str(), status.reason.c_str());
    }
    void PostProgress(SearchTag, std::uint64_t) override {}
    void PostEvent(const SearchEvent& e) override { events.push_back(e); }
    void PostDone(const SearchDone&) override {}
    std::vector<SearchEvent> events;

private:
    const char* m_matcher;
};

struct Count {
    int found = 0, falseFinds = 0;
};

std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

struct Find {
    std::string sample;  // file name
    double end = 0.0;    // seconds
};

Count Score(const std::vector<demo::Insertion>& truth, const std::vector<Find>& events) {
    Count c;
    std::vector<bool> used(events.size(), false);
    for (const demo::Insertion& ins : truth) {
        for (std::size_t k = 0; k < events.size(); ++k) {
            const double end = events[k].end;
            if (!used[k] && events[k].sample == ins.what && end >= ins.end - 0.5 && end <= ins.end + 1.0) {
                used[k] = true;
                ++c.found;
                break;
            }
        }
    }
    for (bool u : used) c.falseFinds += u ? 0 : 1;
    return c;
}

Count Run(const Written& set, SoundMatcherKind matcher, float threshold, bool sayRefused) {
    Collect sink(sayRefused ? MatcherName(matcher) : nullptr);
    CSearchJob search(sink);
    SoundSearchRequest request(set.input);
    request.samplePaths = set.samples;
    request.threshold = threshold;
    request.matcher = matcher;
    search.Start(request);
    search.Wait();
    std::vector<Find> finds;
    for (const SearchEvent& e : sink.events) finds.push_back({Base(e.samplePath), double(e.endSample) / e.sampleRate});
    return Score(set.truth, finds);
}

void Report(const char* name, const Written& set) {
    std::printf("%s: %zu samples, %zu insertions\n", name, set.samples.size(), set.truth.size());
    std::printf("  %-9s %9s %6s %6s\n", "matcher", "threshold", "found", "false");
    for (SoundMatcherKind matcher : MatcherKinds()) {
        const char* label = MatcherName(matcher);
        Count best, at70;
        float bestT = 0;
        for (int step = 6; step <= 19; ++step) {
            const float t = float(step * 0.05);
            const Count c = Run(set, matcher, t, step == 6);
            std::printf("  %-9s %9.2f %6d %6d\n", label, t, c.found, c.falseFinds);
            if (step == 14) at70 = c;
            if (c.found - c.falseFinds >= best.found - best.falseFinds) {
                best = c;
                bestT = t;
            }
        }
        std::printf("  %-9s best %.2f: %d of %zu found, %d false; at 0.70: %d found, %d false\n", label, bestT,
                    best.found, set.truth.size(), best.falseFinds, at70.found, at70.falseFinds);
    }
}

// Found and false at thresholds 0.30 .. 0.95 for one set and configuration,
// and the best of them (most found less false; the higher threshold on a
// tie) and the one at 0.70.
struct Sweep {
    bool ready = false;
    Count best, at70;
    float bestThreshold = 0;
    double cpuSeconds = 0;  // of one pass
    std::string table;      // "found/false" at 0.60 .. 0.90
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 + double(usage.ru_stime.tv_sec) +
           usage.ru_stime.tv_usec * 1e-6;
}

Sweep SweepOne(const SpecConfig& config, const std::vector<Named>& sounds, const testdata::Signal& input,
               const std::vector<demo::Insertion>& truth) {
    Sweep sweep;
    CSpecMatch m;
    if (!m.Init(config)) return sweep;
    const tWAVEFORMATEX mono = testdata::Pcm16Format(1, 44100);
    std::vector<std::string> names;  // per template
    for (const Named& s : sounds) {
        const std::vector<unsigned char> b = testdata::Pcm16Bytes(testdata::ToPcm16(s.sound));
        if (m.AddTemplate(b.data(), b.size(), mono, 0)) names.push_back(s.file);
    }
    const std::vector<unsigned char> bytes = testdata::Pcm16Bytes(testdata::ToPcm16(input));
    sweep.ready = true;
    for (int step = 6; step <= 19; ++step) {
        const float t = float(step * 0.05);
        m.Restart();
        m.SetThreshold(t);
        std::vector<Find> finds;
        const auto take = [&] {
            for (std::size_t i = 0; i < m.GetFindCount(); ++i) {
                const SpecFind f = m.GetFind(i);
                finds.push_back({names[f.index], double(f.endSample) / 44100.0});
            }
            m.ClearFinds();
        };
        const double cpu0 = CpuSeconds();
        for (std::size_t at = 0; at < bytes.size(); at += 16384) {
            m.Process(bytes.data() + at, std::min<std::size_t>(16384, bytes.size() - at));
            take();
        }
        m.Flush();
        take();
        if (step == 6) sweep.cpuSeconds = CpuSeconds() - cpu0;
        const Count c = Score(truth, finds);
        if (step >= 12 && step <= 18) sweep.table += " " + std::to_string(c.found) + "/" + std::to_string(c.falseFinds);
        if (step == 14) sweep.at70 = c;
        if (c.found - c.falseFinds >= sweep.best.found - sweep.best.falseFinds) {
            sweep.best = c;
            sweep.bestThreshold = t;
        }
    }
    return sweep;
}

void SweepFrames(const std::vector<Named>& lookSounds, const lookalike::Set& look, const std::vector<Named>& demoSounds,
                 const demo::DemoSet& d, const std::vector<demo::Insertion>& demoTruth) {
    std::printf("spectral matcher by frame and hop (look-alike set: %zu insertions; demo set: %zu)\n",
                look.truth.size(), demoTruth.size());
    std::printf("  %5s %4s  %-26s %-14s  %-26s  %s\n", "frame", "hop", "look-alike best", "at 0.70", "demo best",
                "cpu s per look-alike pass");
    for (unsigned frame : {512u, 1024u, 2048u}) {
        for (unsigned hop : {128u, 256u, 512u}) {
            SpecConfig config;
            config.frameSize = frame;
            config.hop = hop;
            const Sweep a = SweepOne(config, lookSounds, look.input, look.truth);
            const Sweep b = SweepOne(config, demoSounds, d.input, demoTruth);
            if (!a.ready || !b.ready) {
                std::printf("  %5u %4u  not possible (a band catches no bin)\n", frame, hop);
                continue;
            }
            char la[64], l7[32], db[64];
            std::snprintf(la, sizeof la, "%.2f: %d found, %d false", a.bestThreshold, a.best.found, a.best.falseFinds);
            std::snprintf(l7, sizeof l7, "%d found, %d false", a.at70.found, a.at70.falseFinds);
            std::snprintf(db, sizeof db, "%.2f: %d found, %d false", b.bestThreshold, b.best.found, b.best.falseFinds);
            std::printf("  %5u %4u  %-26s %-14s  %-26s  %.2f\n", frame, hop, la, l7, db, a.cpuSeconds);
            std::printf("             found/false at 0.60 .. 0.90: look-alike%s; demo%s\n", a.table.c_str(),
                        b.table.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "lookalike-report";
    int demoMinutes = 3;
    bool sweep = false;
    // Anything but known key-value pairs stops before the sets are written.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && !std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
        else if (i + 1 < argc && !std::strcmp(argv[i], "--demo-minutes"))
            demoMinutes = std::atoi(argv[i + 1]);
        else if (i + 1 < argc && !std::strcmp(argv[i], "--sweep"))
            sweep = std::atoi(argv[i + 1]) != 0;
        else {
            const bool help = !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
            std::fprintf(help ? stdout : stderr,
                         "usage: %s [--dir DIR] [--demo-minutes N] [--sweep 0|1]\n"
                         "Writes the look-alike and demo sets under DIR (default lookalike-report) and reports the "
                         "finds of every matcher.\n",
                         argv[0]);
            return help ? 0 : 2;
        }
    }
    const lookalike::Set look = lookalike::MakeSet();
    std::vector<Named> lookSounds;
    for (const lookalike::Sound& s : look.sounds) lookSounds.push_back({lookalike::SampleFileName(s), s.clean});
    const demo::DemoSet d = demo::MakeDemoSet(demoMinutes);
    std::vector<Named> demoSounds;
    for (const demo::Sound& s : d.sounds) demoSounds.push_back({demo::SampleFileName(s), s.clean});
    std::vector<demo::Insertion> soundTruth;
    for (const demo::Insertion& ins : d.truth)
        if (ins.what.rfind("dtmf:", 0) != 0) soundTruth.push_back(ins);
    if (sweep) {
        SweepFrames(lookSounds, look, demoSounds, d, soundTruth);
        return 0;
    }
    ::mkdir(dir.c_str(), 0777);
    Report("look-alike set", Write(dir + "/lookalike", lookSounds, look.input, look.truth));
    Report("demo set", Write(dir + "/demo", demoSounds, d.input, soundTruth));
    return 0;
}
