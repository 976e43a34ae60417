// demo-check: runs the sound search of the pattern library over the demo
// data set in memory and compares its events with the truth list: every
// insertion of a sound is found near the sound's end, and nothing else.
// With the tone library, the code "5695" must be heard once per dialling.
//
//   demo-check [--threshold 0.7] [--minutes 1] [-v]
// Exit status 0 when the events match the truth, 1 otherwise.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_set.h"
#include "harkling_testdata/wav_writer.h"
#include "byte_stream.h"
#include "motifscan.h"
#ifdef HARKLING_CHECK_TONES
#include "dialwatch.h"
#endif

namespace {

std::vector<unsigned char> PcmBytes(const testdata::Signal& s) { return testdata::Pcm16Bytes(testdata::ToPcm16(s)); }

struct Event {
    unsigned short pattern;
    double seconds;
    float score;
};

#ifdef HARKLING_CHECK_TONES
// The tone search's set-up; returns the number of faults against the truth.
int CheckTones(const demo::DemoSet& set, const std::vector<unsigned char>& input, const tWAVEFORMATEX& format,
               bool verbose) {
    static const unsigned char code[] = {'5', '6', '9', '5'};
    CDialwatch det;
    det.AddCode(code, 4);
    det.InitDTMF(format, 0, 4, 0);
    det.SetThreshold(0.7f);
    std::vector<double> heard;
    for (std::size_t pos = 0; pos < input.size(); pos += 16384) {
        if (det.Process(input.data() + pos, int(std::min<std::size_t>(16384, input.size() - pos)))) {
            for (unsigned short k = 0; k < det.GetEventCount(); ++k)
                heard.push_back(double(det.GetEventSampleCount(k)) / 44100.0);
            det.ClearEvents();
        }
    }
    int faults = 0;
    std::size_t wanted = 0;
    for (const demo::Insertion& ins : set.truth) {
        if (ins.what.rfind("dtmf:", 0) != 0) continue;
        ++wanted;
        bool found = false;
        for (double t : heard) found = found || (t >= ins.start && t <= ins.end + 0.05);
        if (verbose && found) std::printf("found %s ending %.3f\n", ins.what.c_str(), ins.end);
        if (!found) {
            std::printf("MISSED %s ending at %.3f\n", ins.what.c_str(), ins.end);
            ++faults;
        }
    }
    if (heard.size() != wanted) {
        std::printf("TONES %zu code events for %zu dialled codes\n", heard.size(), wanted);
        ++faults;
    }
    return faults;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    float threshold = 0.7f;
    int minutes = 1;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threshold") && i + 1 < argc)
            threshold = std::strtof(argv[++i], nullptr);
        else if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc)
            minutes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else {
            std::fprintf(stderr, "usage: demo-check [--threshold X] [--minutes N] [-v]\n");
            return 2;
        }
    }
    const demo::DemoSet set = demo::MakeDemoSet(minutes);
    const tWAVEFORMATEX format = testdata::Pcm16Format(1, 44100);

    CMotifscan det;
    if (!det.Init(44100, 1)) {
        std::fprintf(stderr, "Init failed\n");
        return 1;
    }
    for (const demo::Sound& s : set.sounds) {
        const std::vector<unsigned char> bytes = PcmBytes(s.clean);
        CByteStream stream(bytes);
        if (!det.AddPattern16bit(&stream, format, 0)) {
            std::fprintf(stderr, "%s: not learnt\n", s.name.c_str());
            return 1;
        }
    }
    det.SetThreshold(threshold, 0.2f);
    det.SetWaveParam(format);

    const std::vector<unsigned char> input = PcmBytes(set.input);
    std::vector<Event> events;
    const std::size_t block = 16384;  // 8192 mono frames, as the search reads
    for (std::size_t pos = 0; pos < input.size(); pos += block) {
        const std::size_t n = std::min(block, input.size() - pos);
        if (det.Process(input.data() + pos, int(n))) {
            for (unsigned short k = 0; k < det.GetEventCount(); ++k)
                events.push_back({det.GetEvent(k), double(det.GetEventSampleCount(k)) / 44100.0, det.GetEventScore(k)});
            det.ClearEventList();
        }
    }

    // Each insertion of a sound wants one event of its pattern within
    // 0.3 s of the sound's end; every event must be wanted.
    std::vector<bool> used(events.size(), false);
    int faults = 0;
    for (const demo::Insertion& ins : set.truth) {
        int want = -1;
        for (std::size_t p = 0; p < set.sounds.size(); ++p)
            if (ins.what == demo::SampleFileName(set.sounds[p])) want = int(p);
        if (want < 0) continue;
        bool found = false;
        for (std::size_t e = 0; e < events.size(); ++e) {
            if (events[e].pattern == want && std::fabs(events[e].seconds - ins.end) <= 0.3) {
                found = used[e] = true;
                if (verbose)
                    std::printf("found %s ending %.3f at %.3f (r %.3f)\n", ins.what.c_str(), ins.end, events[e].seconds,
                                events[e].score);
            }
        }
        if (!found) {
            std::printf("MISSED %s ending at %.3f\n", ins.what.c_str(), ins.end);
            ++faults;
        }
    }
    for (std::size_t e = 0; e < events.size(); ++e) {
        if (used[e]) continue;
        std::printf("FALSE %s at %.3f (r %.3f)\n", demo::SampleFileName(set.sounds[events[e].pattern]).c_str(),
                    events[e].seconds, events[e].score);
        ++faults;
    }
#ifdef HARKLING_CHECK_TONES
    faults += CheckTones(set, input, format, verbose);
#endif
    std::printf("%zu events, %d faults at threshold %.2f\n", events.size(), faults, double(threshold));
    return faults ? 1 : 0;
}
