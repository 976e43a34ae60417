// lookalike-report: how well each matcher of the sound search finds the
// look-alike set (sweeps, tones and noises in pink noise) and the demo set.
// Writes both sets as WAV files, runs the search with each matcher at
// thresholds 0.30 .. 0.95 and prints, per set and matcher, found and false
// finds at each threshold, at its best threshold (most found less false;
// the higher threshold on a tie) and at 0.7. A benchmark of quality, not a
// test: it asserts nothing.
//
//   lookalike-report [--dir DIR] [--demo-minutes N]
//
// A find counts for an insertion of the same sample when it ends between
// 0.5 s before and 1 s after the insertion's end (as tools/demo.sh counts);
// every other find is false.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harkling_core.h"
#include "harkling_testdata/wav_writer.h"
#include "lookalike_set.h"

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
    void PostSampleStatus(const SampleStatus& status) override {
        if (!status.learnt) std::fprintf(stderr, "not learnt: %s: %s\n", status.path.c_str(), status.reason.c_str());
    }
    void PostProgress(SearchTag, std::uint64_t) override {}
    void PostEvent(const SearchEvent& e) override { events.push_back(e); }
    void PostDone(const SearchDone&) override {}
    std::vector<SearchEvent> events;
};

struct Count {
    int found = 0, falseFinds = 0;
};

std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

Count Score(const Written& set, const std::vector<SearchEvent>& events) {
    Count c;
    std::vector<bool> used(events.size(), false);
    for (const demo::Insertion& ins : set.truth) {
        for (std::size_t k = 0; k < events.size(); ++k) {
            const double end = double(events[k].endSample) / events[k].sampleRate;
            if (!used[k] && Base(events[k].samplePath) == ins.what && end >= ins.end - 0.5 && end <= ins.end + 1.0) {
                used[k] = true;
                ++c.found;
                break;
            }
        }
    }
    for (bool u : used) c.falseFinds += u ? 0 : 1;
    return c;
}

Count Run(const Written& set, SoundMatcherKind matcher, float threshold) {
    Collect sink;
    CSoundSearch search(sink);
    SoundSearchRequest request(set.input);
    request.samplePaths = set.samples;
    request.threshold = threshold;
    request.matcher = matcher;
    search.Start(request);
    search.Wait();
    return Score(set, sink.events);
}

void Report(const char* name, const Written& set) {
    std::printf("%s: %zu samples, %zu insertions\n", name, set.samples.size(), set.truth.size());
    std::printf("  %-9s %9s %6s %6s\n", "matcher", "threshold", "found", "false");
    for (SoundMatcherKind matcher : {SoundMatcherKind::Envelope, SoundMatcherKind::Spectral}) {
        const char* label = matcher == SoundMatcherKind::Envelope ? "envelope" : "spectral";
        Count best, at70;
        float bestT = 0;
        for (int step = 6; step <= 19; ++step) {
            const float t = float(step * 0.05);
            const Count c = Run(set, matcher, t);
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

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "lookalike-report";
    int demoMinutes = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--demo-minutes")) demoMinutes = std::atoi(argv[i + 1]);
    }
    ::mkdir(dir.c_str(), 0777);

    const lookalike::Set look = lookalike::MakeSet();
    std::vector<Named> lookSounds;
    for (const lookalike::Sound& s : look.sounds) lookSounds.push_back({lookalike::SampleFileName(s), s.clean});
    Report("look-alike set", Write(dir + "/lookalike", lookSounds, look.input, look.truth));

    const demo::DemoSet d = demo::MakeDemoSet(demoMinutes);
    std::vector<Named> demoSounds;
    for (const demo::Sound& s : d.sounds) demoSounds.push_back({demo::SampleFileName(s), s.clean});
    std::vector<demo::Insertion> soundTruth;
    for (const demo::Insertion& ins : d.truth)
        if (ins.what.rfind("dtmf:", 0) != 0) soundTruth.push_back(ins);
    Report("demo set", Write(dir + "/demo", demoSounds, d.input, soundTruth));
    return 0;
}
