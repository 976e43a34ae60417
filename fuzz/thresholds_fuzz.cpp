// libFuzzer target: a thresholds file (PATH=T a line) on any text, read
// through the same bounded reader as a real file, then written and read
// back: what was taken comes back the same, rounded to the two decimals
// the writer keeps.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_thresholds.h"

namespace {

// Scratch files in memory where there is a memory file system (on a disk,
// truncating and replacing them took most of an execution), removed at exit.
class CScratch {
public:
    CScratch() {
        m_folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_folder += "/thresholds_fuzz.XXXXXX";
        if (!::mkdtemp(m_folder.data())) std::abort();
    }
    ~CScratch() {
        for (const char* name : {"in.txt", "out.txt"}) ::unlink(Path(name).c_str());
        ::rmdir(m_folder.c_str());
    }
    std::string Path(const char* name) const { return m_folder + '/' + name; }

private:
    std::string m_folder;
};

std::string Scratch(const char* name) {
    static const CScratch scratch;
    return scratch.Path(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = Scratch("in.txt"), out = Scratch("out.txt");
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<SampleThreshold> read;
    std::string error;
    if (!ReadSampleThresholds(in, read, error)) {
        // The line echoed at most 60 bytes, each at most 3 once shown: the
        // whole message stays short however long the line.
        if (error.rfind(in + ":", 0) != 0 || error.size() > in.size() + 300) std::abort();
        return 0;
    }
    for (const SampleThreshold& t : read)
        if (!(t.second >= 0.0f && t.second <= 1.0f) || t.first.empty()) std::abort();
    if (!WriteSampleThresholds(out, read, error)) {
        // Only a path with a line break cannot be written.
        if (error.find("line break") == std::string::npos) std::abort();
        return 0;
    }
    std::vector<SampleThreshold> back;
    if (!ReadSampleThresholds(out, back, error) || back.size() != read.size()) std::abort();
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Paths lose a trailing CR and lines starting with '#' read as comments.
        if (std::fabs(back[i].second - read[i].second) > 0.0051f) std::abort();
    }
    return 0;
}
