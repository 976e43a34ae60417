// harkling-tape: writes the DTMF test tape into a folder: one mono 16-bit
// WAV per condition of the telephony norms (16 keys each; see dtmf_tape.h)
// and beside it an Audacity label track of every press, with conditions.tsv
// naming each file's condition and whether a receiver must accept its keys.
//
//   harkling-tape [--rate R] [--seed S] DIR
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dtmf_tape.h"
#include "harkling_testdata/wav_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: harkling-tape [--rate R] [--seed S] DIR\n");
    return 2;
}

bool Number(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text && !*end;
}

bool WriteLabels(const std::string& path, const dtmftape::Tape& tape) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const dtmftape::Press& p : tape.presses) std::fprintf(f, "%.6f\t%.6f\t%c\n", p.start, p.end, p.key);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long rate = 8000, seed = 1;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            if (!Number(argv[++i], rate) || rate < 8000 || rate > 192000) return Usage();
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            if (!Number(argv[++i], seed)) return Usage();
        } else if (argv[i][0] == '-' || !dir.empty()) {
            return Usage();
        } else {
            dir = argv[i];
        }
    }
    if (dir.empty()) return Usage();
    ::mkdir(dir.c_str(), 0777);
    const std::string index = dir + "/conditions.tsv";
    std::FILE* list = std::fopen(index.c_str(), "w");
    if (!list) {
        std::fprintf(stderr, "harkling-tape: cannot write %s\n", index.c_str());
        return 1;
    }
    std::fputs("file\tcondition\tkeys\n", list);
    int n = 0;
    for (const dtmftape::Condition& c : dtmftape::Conditions()) {
        const dtmftape::Tape tape = dtmftape::MakeTape(c, std::uint32_t(rate), seed);
        char name[32];
        std::snprintf(name, sizeof name, "tape-%02d", ++n);
        const std::string wav = dir + "/" + name + ".wav";
        if (!testdata::WriteWav16(wav, testdata::ToPcm16(tape.samples), 1, std::uint32_t(rate)) ||
            !WriteLabels(dir + "/" + name + ".labels.txt", tape)) {
            std::fprintf(stderr, "harkling-tape: cannot write %s\n", wav.c_str());
            std::fclose(list);
            return 1;
        }
        std::fprintf(list, "%s.wav\t%s\t%s\n", name, c.name.c_str(), c.mustAccept ? "must accept" : "must reject");
    }
    return std::fclose(list) == 0 ? 0 : 1;
}
