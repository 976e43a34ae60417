// harkling-gen: writes the demo data set into a folder.
//
//   harkling-gen DIR           one-minute input.wav, sample-*.wav, truth.tsv
//   harkling-gen --long DIR    the same with a ten-minute input.wav
//   harkling-gen --minutes N DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "demo_set.h"
#include "harkling_testdata/wav_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: harkling-gen [--long | --minutes N] DIR\n");
    return 2;
}

// True only if every byte was written.
bool Put(std::FILE* f, const testdata::Bytes& b) { return std::fwrite(b.data(), 1, b.size(), f) == b.size(); }

bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close result is checked as well, because a buffered write error may only show up at
    // close.
    return std::fclose(f) == 0 && ok;
}

// Minute by minute: two hours need no more memory than one minute.
bool WriteInput(const std::string& path, const std::vector<demo::Sound>& sounds, int minutes,
                std::vector<demo::Insertion>& truth) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The data size goes into the header before any samples are written. This relies on NextMinute
    // returning exactly 60 s of samples. At the 120-minute limit it is 635,040,000 bytes, which
    // fits in 32 bits.
    const std::uint32_t dataBytes = std::uint32_t(minutes) * 60u * 44100u * 2u;
    bool ok = Put(f, testdata::Wav16Header(1, 44100, dataBytes));
    demo::DemoInput input(sounds);
    // Writing stops at the first failed write.
    for (int m = 0; m < minutes && ok; ++m)
        ok = Put(f, testdata::Pcm16Bytes(testdata::ToPcm16(input.NextMinute(truth))));
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 1;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) {
            minutes = 10;
        } else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long m = std::strtol(argv[++i], &end, 10);
            // Rejects trailing characters and counts outside 1 to 120; that limit is what keeps
            // dataBytes within 32 bits.
            if (*end || m < 1 || m > 120) return Usage();
            minutes = int(m);
        } else if (argv[i][0] == '-' || !dir.empty()) {
            return Usage();
        } else {
            dir = argv[i];
        }
    }
    if (dir.empty()) return Usage();
    ::mkdir(dir.c_str(), 0777);  // may exist already; writing below tells

    const std::vector<demo::Sound> sounds = demo::MakeSounds();
    bool ok = true;
    for (const demo::Sound& s : sounds)
        ok = testdata::WriteWav16(dir + "/" + demo::SampleFileName(s), testdata::ToPcm16(s.clean), 1, 44100) && ok;
    std::vector<demo::Insertion> truth;
    // `truth` is filled minute by minute while the input is written, so truth.tsv must be written
    // after this step.
    ok = WriteInput(dir + "/input.wav", sounds, minutes, truth) && ok;
    ok = WriteText(dir + "/truth.tsv", demo::TruthTsv(truth)) && ok;
    if (!ok) {
        std::fprintf(stderr, "harkling-gen: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s: input.wav (%d min), %zu samples, truth.tsv\n", dir.c_str(), minutes, sounds.size());
    return 0;
}
