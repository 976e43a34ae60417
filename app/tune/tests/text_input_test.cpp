// The text files a user names are read only when they are plainly text of
// a sane size; anything else is refused at once, naming the file and why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "annotations.h"
#include "core_test_support.h"
#include "sample_thresholds.h"
#include "text_input.h"
#include "tune_inputs.h"

namespace {

TEST(TextInput, RefusesWhatIsNoTextEarly) {
    coretest::TempDir dir;
    const std::string wav = dir.Path("in.wav"), big = dir.Path("big.csv"), good = dir.Path("marks.csv");
    std::ofstream(wav, std::ios::binary) << std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    std::ofstream(big) << std::string(2000, '1') << "\n";
    std::ofstream(good) << "\xEF\xBB\xBF"
                           "1,2,bell\n";
    struct Row {
        const char* name;
        std::string path;
        std::size_t most;
        std::string error;  // empty: read
    } rows[] = {
        {"a folder", dir.Path(""), kMostTextBytes, dir.Path("") + ": not a text file: a folder"},
        {"an endless device", "/dev/zero", kMostTextBytes, "/dev/zero: not a text file: a character device"},
        {"a recording", wav, kMostTextBytes, wav + ": not a text file: binary data at byte 5"},
        {"longer than allowed", big, 1024, big + ": longer than 0 MiB, too long for a text file of this kind"},
        {"text with a byte-order mark", good, kMostTextBytes, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text, error;
        EXPECT_EQ(ReadTextInput(r.path, false, text, error, r.most), r.error.empty());
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(text, r.error.empty() ? "1,2,bell\n" : "");
    }
    // Every reader of a named text file goes through it.
    std::vector<SampleThreshold> thresholds;
    std::vector<TuneInput> list;
    std::string error;
    EXPECT_EQ(ReadAnnotations("/dev/zero").error, "/dev/zero: not a text file: a character device");
    EXPECT_FALSE(ReadSampleThresholds(wav, thresholds, error));
    EXPECT_EQ(error, wav + ": not a text file: binary data at byte 5");
    EXPECT_FALSE(ReadTuneList(dir.Path(""), list, error));
    EXPECT_EQ(error, dir.Path("") + ": not a text file: a folder");
}

// A bad line is echoed short and shown safely, whatever it holds.
TEST(TextInput, BadLinesAreEchoedShort) {
    const std::string longLine = "/data/" + std::string(200, 'x') + " 0.5";
    SampleThreshold parsed;
    std::string error;
    EXPECT_FALSE(ParseSampleThreshold(longLine, parsed, error));
    EXPECT_EQ(error, "'" + longLine.substr(0, 60) + "...' is not PATH=T");
    EXPECT_EQ(LineExcerpt("bell\x01\xff.wav"), "bell\xEF\xBF\xBD\xEF\xBF\xBD.wav");
    EXPECT_EQ(ParseInputList("a.wav\r\n\n b.wav\n"), (std::vector<std::string>{"a.wav", " b.wav"}));
}

}  // namespace
