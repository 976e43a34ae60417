// Per-sample thresholds: PATH=T as given on the command line, and the file
// tune writes and search reads back.
#include <gtest/gtest.h>

#include <fstream>

#include "core_test_support.h"
#include "sample_thresholds.h"

namespace {

// The split falls at the last '=', so "a=b.wav=0.5" keeps "a=b.wav" as its path. An empty path is
// refused. The threshold must be a whole number string between 0 and 1, so "1.5", "", "0.5x" and
// "nan" are all refused.
TEST(SampleThresholds, Parse) {
    struct Row {
        const char* text;
        const char* path;  // nullptr: refused with `error`
        float threshold;
        const char* error;
    } rows[] = {{"bell.wav=0.65", "bell.wav", 0.65f, ""},
                {"a=b.wav=0.5", "a=b.wav", 0.5f, ""},
                {"/x/y.wav=1", "/x/y.wav", 1.0f, ""},
                {"bell.wav", nullptr, 0, "'bell.wav' is not PATH=T"},
                {"=0.5", nullptr, 0, "'=0.5' is not PATH=T"},
                {"bell.wav=1.5", nullptr, 0, "'1.5' is not a threshold between 0 and 1"},
                {"bell.wav=", nullptr, 0, "'' is not a threshold between 0 and 1"},
                {"bell.wav=0.5x", nullptr, 0, "'0.5x' is not a threshold between 0 and 1"},
                {"bell.wav=nan", nullptr, 0, "'nan' is not a threshold between 0 and 1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        SampleThreshold parsed;
        std::string error;
        // On success `parsed` holds the path as first and the float as second. On failure only
        // `error` is compared.
        const bool ok = ParseSampleThreshold(r.text, parsed, error);
        ASSERT_EQ(ok, r.path != nullptr);
        if (ok) {
            EXPECT_EQ(parsed.first, r.path);
            EXPECT_EQ(parsed.second, r.threshold);
        } else {
            EXPECT_EQ(error, r.error);
        }
    }
}

TEST(SampleThresholds, FileRoundTripAndSampleMatching) {
    coretest::TempDir dir;
    // The name "b=c.wav" contains '=', so reading it back shows the split at the last '=' survives
    // a round trip.
    const std::string a = dir.Mono("a.wav", testdata::Signal(100)), b = dir.Mono("b=c.wav", testdata::Signal(100));
    const std::string file = dir.Path("thresholds.txt");
    std::string error;
    ASSERT_TRUE(WriteSampleThresholds(file, {{a, 0.65f}, {b, 0.05f}}, error)) << error;
    std::vector<SampleThreshold> read;
    ASSERT_TRUE(ReadSampleThresholds(file, read, error)) << error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], SampleThreshold(a, 0.65f));  // the very floats tune chose
    EXPECT_EQ(read[1], SampleThreshold(b, 0.05f));

    // The same file under another spelling counts; a later entry wins.
    const std::string other = dir.Path("./a.wav");
    std::vector<std::string> unused;
    // The result has one optional per sample, in the samples' order. Entries that match no sample
    // are reported in `unused`.
    const auto t = ThresholdsForSamples({other, "missing.wav", b},
                                        {{a, 0.6f}, {"nowhere.wav", 0.3f}, {b, 0.2f}, {b, 0.4f}}, &unused);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], 0.6f);
    EXPECT_FALSE(t[1].has_value());
    EXPECT_EQ(t[2], 0.4f);
    EXPECT_EQ(unused, std::vector<std::string>{"nowhere.wav"});

    std::ofstream(file) << "# comment\n\nbell.wav=0.5\nbell.wav 0.5\n";
    read.clear();
    EXPECT_FALSE(ReadSampleThresholds(file, read, error));
    EXPECT_EQ(error, file + ":4: 'bell.wav 0.5' is not PATH=T");
    // A write into a missing directory fails and leaves no ".part" file behind.
    EXPECT_FALSE(WriteSampleThresholds(dir.Path("no/such/dir.txt"), {}, error));
    EXPECT_FALSE(std::ifstream(dir.Path("no/such/dir.txt.part")).good());
}

}  // namespace
