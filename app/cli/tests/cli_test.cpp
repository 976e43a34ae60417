// harkling-cli end to end: the built program on generated files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core_test_support.h"
#include "result_writers.h"
#include "harkling_testdata/wav_writer.h"

using namespace coretest;
using testdata::WavBuilder;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CliTest : public ::testing::Test {
protected:
    // Results go to `out` when given (e.g. /dev/full), else are kept.
    CliRun Cli(const std::vector<std::string>& args, const std::string& out = "") {
        std::string command = Quote(HARKLING_CLI);
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >" + Quote(out.empty() ? dir.Path("stdout") : out) + " 2>" + Quote(dir.Path("stderr")) +
                   " </dev/null";
        CliRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = out.empty() ? Slurp(dir.Path("stdout")) : std::string();
        run.err = Slurp(dir.Path("stderr"));
        return run;
    }

    TempDir dir;
    testdata::Signal motif = Motif(3.0, 5);
    std::string sample = dir.Mono("motif.wav", motif);
};

TEST_F(CliTest, HelpAndUsageErrors) {
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: harkling-cli search"), std::string::npos);

    const std::vector<std::vector<std::string>> rows = {
        {},
        {"find", "a.wav"},
        {"search", "a.wav"},
        {"search", "-x", "a.wav", "b.wav"},
        {"search", "-t", "1.5", "a.wav", "b.wav"},
        {"search", "-t"},
        {"search", "-f", "xml", "a.wav", "b.wav"},
        {"search", "--digits", "a.wav", "b.wav"},
        {"tones"},
        {"tones", "--samples", "a.wav"},
        {"tones", "--inputs", "list", "a.wav"},
        {"search", "a.wav", "--samples"},
        {"search", "--inputs", "list", "a.wav", "--samples", "b.wav"},
        {"search", "--resume", "a.wav", "b.wav"},
        {"search", "-j", "0", "a.wav", "b.wav"},
        {"search", "-o", "", "a.wav", "b.wav"},
        {"tones", "-c", "56x5", "a.wav"},
        {"tones", "-c", "", "a.wav"},
    };
    for (const auto& args : rows) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        SCOPED_TRACE(name);
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
}

// Every kind of unusable input: exit 1 and one line "PATH: reason",
// from both commands; nothing on stdout.
TEST_F(CliTest, UnusableInputsGiveOneErrorLine) {
    const auto mono = testdata::Pcm16Format(1, 44100);
    auto with = [&](auto change) {
        tWAVEFORMATEX f = mono;
        change(f);
        return f;
    };
    const tWAVEFORMATEX rate48k = with([](tWAVEFORMATEX& f) { f.nSamplesPerSec = 48000; });
    const tWAVEFORMATEX eightBit = with([](tWAVEFORMATEX& f) { f.wBitsPerSample = 8; });
    const tWAVEFORMATEX floatTag = with([](tWAVEFORMATEX& f) { f.wFormatTag = 3; });
    const tWAVEFORMATEX noChannels = with([](tWAVEFORMATEX& f) { f.nChannels = 0; });
    const tWAVEFORMATEX lyingAlign = with([](tWAVEFORMATEX& f) { f.nBlockAlign = 3; });
    const testdata::Bytes whole = WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).Build();
    const testdata::Bytes cut(whole.begin(), whole.begin() + 30);
    const std::string prose = "This is a plain text file, not a recording.\n";
    const testdata::Bytes text(prose.begin(), prose.end());
    struct Row {
        const char* name;
        testdata::Bytes bytes;
        const char* reasonPart;
    };
    const std::vector<Row> rows = {
        {"empty file", {}, "empty"},
        {"text file", text, "RIFF"},
        {"cut inside a header", cut, ""},
        {"48000 Hz", WavBuilder().Fmt(rate48k).DataHeader(96000).Zeros(96000).Build(), "48000 Hz"},
        {"8 bit", WavBuilder().Fmt(eightBit).DataHeader(88200).Zeros(88200).Build(), "8"},
        {"float samples", WavBuilder().Fmt(floatTag).DataHeader(88200).Zeros(88200).Build(), "3"},
        {"fmt of 40 bytes", WavBuilder().Fmt(mono, 40).DataHeader(88200).Zeros(88200).Build(), "fmt"},
        {"no data chunk", WavBuilder().Fmt(mono).Chunk("LIST", {1, 2}).Build(), "data"},
        {"data before fmt", WavBuilder().DataHeader(88200).Zeros(88200).Fmt(mono).Build(), "data"},
        {"under one second", WavBuilder().Fmt(mono).DataHeader(88198).Zeros(88198).Build(), "short"},
        {"over two hours", WavBuilder().Fmt(mono).DataHeader(635040002u).Zeros(1000).Build(), "long"},
        {"0 channels", WavBuilder().Fmt(noChannels).DataHeader(88200).Zeros(88200).Build(), "channel"},
        {"lying block align", WavBuilder().Fmt(lyingAlign).DataHeader(88200).Zeros(88200).Build(), "align"},
    };
    struct Case {
        std::string name, path, reasonPart;
    };
    std::vector<Case> cases;
    for (const Row& row : rows) {
        const std::string path = dir.Path(std::string("bad ") + row.name + ".wav");
        if (row.bytes.empty()) std::ofstream(path, std::ios::binary).flush();
        else ASSERT_TRUE(testdata::SaveBytes(path, row.bytes));
        cases.push_back({row.name, path, row.reasonPart});
    }
    cases.push_back({"missing", dir.Path("missing.wav"), "open"});
    cases.push_back({"directory", dir.Path(""), "directory"});
    const std::string unreadable = dir.Path("unreadable.wav");
    testdata::WriteWav16(unreadable, std::vector<std::int16_t>(44100, 0), 1, 44100);
    chmod(unreadable.c_str(), 0);
    if (geteuid() != 0) cases.push_back({"unreadable", unreadable, "open"});

    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"search", c.path, sample}, std::vector<std::string>{"tones", c.path}}) {
            SCOPED_TRACE(c.name + " / " + args[0]);
            const CliRun run = Cli(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.out.empty()) << run.out;
            const auto lines = Lines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_EQ(lines[0].rfind(c.path + ": ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.reasonPart), std::string::npos) << lines[0];
        }
    }
}

TEST_F(CliTest, UnusableSamplesAreWarnedAbout) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    const std::string half = dir.Mono("half.wav", Motif(0.5, 1));
    const std::string missing = dir.Path("gone.wav");

    const CliRun some = Cli({"search", input, half, missing, sample});
    EXPECT_EQ(some.status, 0) << some.err;
    const auto warnings = Lines(some.err);
    ASSERT_EQ(warnings.size(), 2u) << some.err;
    EXPECT_EQ(warnings[0].rfind("warning: " + half + ": ", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("warning: " + missing + ": ", 0), 0u) << warnings[1];
    EXPECT_EQ(some.out, "00:00:05      " + sample + "\n");

    const CliRun none = Cli({"search", input, half, missing});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_NE(none.err.find("no sample could be learnt"), std::string::npos) << none.err;
}

// The thresholds given reach the detector. A faint copy of the motif
// (best score between 0.65 and 0.7) in a block ending at 6.13 s; key tones
// in loud noise that pass a tone threshold of 0.5 but not 0.6.
TEST_F(CliTest, ThresholdOptionsDecide) {
    const std::string faint = dir.Mono("faint.wav", FaintCopy(motif));
    testdata::Signal noisy = testdata::WhiteNoise(testdata::SampleCount(5.0, 44100), 9000.0, 3);
    testdata::MixAt(noisy, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 44100), testdata::SampleCount(2.0, 44100));
    const std::string dialled = dir.Mono("dialled.wav", noisy);
    const std::string found = "00:00:06      " + sample + "\n";
    struct Row {
        std::vector<std::string> args;
        std::string out;
    };
    const Row rows[] = {
        {{"search", "-t", "0.6", faint, sample}, found},
        {{"search", faint, sample}, ""},  // 0.7
        {{"search", "-t", "0.8", faint, sample}, ""},
        {{"search", "-t", "0.6", "--coarse", "0.9", faint, sample}, ""},
        {{"search", "-t", "0.6", "--coarse", "0.5", faint, sample}, found},
        {{"tones", "-t", "0.4", dialled}, "00:00:02      5695\n"},
        {{"tones", dialled}, ""},  // 0.7
        {{"tones", "-t", "0.6", dialled}, ""},
    };
    for (const Row& row : rows) {
        std::string name;
        for (const auto& a : row.args) name += a.substr(0, 12) + " ";
        SCOPED_TRACE(name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out);
    }
}

// Results that cannot be written are a failure, said on stderr; a run
// with nothing to write does not fail.
TEST_F(CliTest, UnwritableResultsFail) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    const CliRun full = Cli({"search", input, sample}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("writing results"), std::string::npos) << full.err;
    const CliRun nothing = Cli({"search", "-t", "1", input, sample}, "/dev/full");
    EXPECT_EQ(nothing.status, 0) << nothing.err;
}

// One search in every format: same rows in the same order; paths quoted
// and escaped; lines sorted as the dialog's list sorts them.
TEST_F(CliTest, SearchFormats) {
    const testdata::Signal other = Motif(2.0, 77);
    const std::string odd = dir.Mono("we,ird \"name\".wav", other);
    testdata::Signal scene = Scene(14.0, motif, {1.0, 9.0});
    testdata::MixAt(scene, other, testdata::SampleCount(3.5, 44100));
    const std::string input = dir.Mono("in.wav", scene);

    const CliRun lines = Cli({"search", "--no-progress", input, sample, odd});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, "");
    EXPECT_EQ(lines.out, "00:00:04      " + sample + "\n" +   // 1 + 3 s
                             "00:00:05      " + odd + "\n" +  // 3.5 + 2 s
                             "00:00:12      " + sample + "\n");

    const CliRun csv = Cli({"search", "-f", "csv", input, sample, odd});
    const auto csvLines = Lines(csv.out);
    ASSERT_EQ(csvLines.size(), 4u) << csv.out;
    EXPECT_EQ(csvLines[0], "time,seconds,start_s,end_s,end_sample,score,index,sample");
    EXPECT_EQ(csvLines[1].rfind("00:00:04,4,", 0), 0u) << csvLines[1];
    EXPECT_NE(csvLines[2].find(",1,\"" + dir.Path("we,ird \"\"name\"\".wav") + "\""), std::string::npos)
        << csvLines[2];

    const CliRun json = Cli({"search", "-f", "json", input, sample, odd});
    const auto jsonLines = Lines(json.out);
    ASSERT_EQ(jsonLines.size(), 3u) << json.out;
    EXPECT_EQ(jsonLines[0].rfind("{\"time\":\"00:00:04\",\"seconds\":4,\"start_s\":", 0), 0u) << jsonLines[0];
    EXPECT_NE(jsonLines[1].find("\"index\":1,\"sample\":\"" + dir.Path("we,ird \\\"name\\\".wav") + "\"}"),
              std::string::npos)
        << jsonLines[1];

    const CliRun labels = Cli({"search", "-f", "audacity", input, sample, odd});
    const auto labelLines = Lines(labels.out);
    ASSERT_EQ(labelLines.size(), 3u) << labels.out;
    double start = 0, end = 0;
    char label[512] = {};
    ASSERT_EQ(std::sscanf(labelLines[0].c_str(), "%lf\t%lf\t%511[^\n]", &start, &end, label), 3);
    EXPECT_NEAR(end, 4.0, 0.1);
    // A label spans the pattern: 3 s are 264600 bytes, D = 264600 / 88 =
    // 3006 ms, 3001 ms kept, F = 5516 frames of 23 samples.
    EXPECT_NEAR(end - start, 5516.0 * 23 / 44100, 1e-5);
    EXPECT_EQ(label, sample);
}

TEST_F(CliTest, TonesFormats) {
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(5.0, 44100), 30.0, 3);
    testdata::MixAt(s, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 44100), testdata::SampleCount(2.0, 44100));
    const std::string input = dir.Mono("in.wav", s);

    const CliRun codes = Cli({"tones", input});
    ASSERT_EQ(codes.status, 0) << codes.err;
    EXPECT_EQ(codes.out, "00:00:02      5695\n");

    const CliRun digits = Cli({"tones", "--digits", "-c", "69", "-f", "csv", input});
    const auto rows = Lines(digits.out);
    ASSERT_EQ(rows.size(), 6u) << digits.out;
    EXPECT_EQ(rows[0], "type,time,end_s,end_sample,index,code,digit");
    EXPECT_EQ(rows[1].rfind("digit,00:00:02,", 0), 0u);
    EXPECT_EQ(rows[1].substr(rows[1].size() - 3), ",,5");
    EXPECT_EQ(rows[4].rfind("code,00:00:02,", 0), 0u) << rows[4];
    EXPECT_EQ(rows[4].substr(rows[4].size() - 6), ",0,69,") << rows[4];

    const CliRun json = Cli({"tones", "--digits", "-f", "json", input});
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 5u) << json.out;
    EXPECT_NE(objects[0].find("\"type\":\"digit\""), std::string::npos);
    EXPECT_NE(objects[0].find("\"digit\":\"5\"}"), std::string::npos) << objects[0];
    EXPECT_NE(objects[4].find("\"index\":0,\"code\":\"5695\"}"), std::string::npos) << objects[4];

    const CliRun labels = Cli({"tones", "-f", "audacity", input});
    EXPECT_EQ(Lines(labels.out).size(), 1u);
    EXPECT_NE(labels.out.find("\t5695\n"), std::string::npos) << labels.out;
}

TEST_F(CliTest, ProgressGoesToStderrOnly) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    const CliRun run = Cli({"search", "--progress", input, sample});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "00:00:05      " + sample + "\n");
    EXPECT_NE(run.err.find("100.0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("real time"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line, rewritten with \\r";
}

}  // namespace

// Paths may hold any byte but NUL; the quoting must keep each row one row.
// tune on annotations in every output form; the thresholds it writes give
// search and plot the same per-sample thresholds as --threshold-for; plot
// files are SVG and PNG of 1600 x 900.
TEST_F(CliTest, TuneThresholdsAndPlots) {
    const testdata::Signal other = Motif(2.0, 77);
    const std::string odd = dir.Mono("other.wav", other);
    testdata::Signal scene = Scene(24.0, motif, {1.0, 9.0});
    testdata::MixAt(scene, other, testdata::SampleCount(3.5, 44100));
    testdata::MixAt(scene, motif, testdata::SampleCount(17.0, 44100), 0.3);  // faint
    const std::string input = dir.Mono("in.wav", scene);
    const std::string truth = dir.Path("truth.csv");
    std::ofstream(truth) << "start,end,label\n1,4,motif.wav\n9,12,motif\n17,20,motif\n3.5,5.5,other\n";

    const CliRun csv = Cli({"tune", "--truth", truth, "-f", "csv", input, sample, odd});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 1u + 96u * 3u + 3u);
    EXPECT_EQ(rows[0], "threshold,sample,tp,fp,fn,precision,recall,f1,best");
    EXPECT_EQ(rows[1].rfind("0.05,,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("0.05," + sample + ",", 0), 0u) << rows[2];
    for (std::size_t i = rows.size() - 3; i < rows.size(); ++i) EXPECT_EQ(rows[i].back(), '1') << rows[i];

    const CliRun json = Cli({"tune", "--truth", truth, "-f", "json", input, sample, odd});
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 96u * 3u + 3u);
    EXPECT_NE(objects.back().find("\"best\":true}"), std::string::npos) << objects.back();

    const std::string chosen = dir.Path("thresholds.txt"), png = dir.Path("tune.png");
    const CliRun lines = Cli({"tune", "--truth", truth, "--write-thresholds", chosen, "--plot", png, input, sample, odd});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(Lines(lines.out).back().rfind("best: ", 0), 0u) << lines.out;
    const auto written = Lines(Slurp(chosen));
    ASSERT_EQ(written.size(), 3u) << Slurp(chosen);
    const std::string forSample = written[1], forOdd = written[2];
    EXPECT_EQ(forSample.rfind(sample + "=", 0), 0u);

    const CliRun fromFile = Cli({"search", "--thresholds", chosen, input, sample, odd});
    const CliRun given = Cli({"search", "--threshold-for", forSample, "--threshold-for", forOdd, input, sample, odd});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, given.out);
    EXPECT_FALSE(fromFile.out.empty());
    const std::string t = forSample.substr(forSample.find_last_of('=') + 1);
    const CliRun alone = Cli({"search", "-t", t, input, sample});
    std::string mine;
    for (const std::string& l : Lines(fromFile.out))
        if (l.find(sample) != std::string::npos) mine += l + "\n";
    EXPECT_EQ(mine, alone.out);

    const std::string png2 = Slurp(png);
    ASSERT_GE(png2.size(), 24u);
    EXPECT_EQ(png2.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](std::size_t at) {
        return (unsigned(std::uint8_t(png2[at])) << 24) | (unsigned(std::uint8_t(png2[at + 1])) << 16) |
               (unsigned(std::uint8_t(png2[at + 2])) << 8) | unsigned(std::uint8_t(png2[at + 3]));
    };
    EXPECT_EQ(png2.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 1600u);
    EXPECT_EQ(be32(20), 900u);

    const std::string svg = dir.Path("plot.svg");
    const CliRun plot = Cli({"plot", "-o", svg, "--truth", truth, "--thresholds", chosen, input, sample, odd});
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string text = Slurp(svg);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("width=\"1600px\" height=\"900px\""), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    EXPECT_FALSE(std::ifstream(svg + ".part").good());

    const std::vector<std::vector<std::string>> usage = {
        {"tune", input, sample},
        {"tune", "--truth", truth, "-f", "raven", input, sample},
        {"tune", "--truth", truth, "-t", "0.5", input, sample},
        {"tune", "--truth", truth, input, "--samples", sample},
        {"plot", input, sample},
        {"plot", "-o", dir.Path("plot.pdf"), input, sample},
        {"search", "--threshold-for", "motif.wav", input, sample},
        {"search", "--threshold-for", "motif.wav=2", input, sample},
    };
    for (const auto& args : usage) {
        SCOPED_TRACE(args[1]);
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
    const CliRun missing = Cli({"tune", "--truth", dir.Path("none.csv"), input, sample});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, dir.Path("none.csv") + ": cannot be read\n");
}

TEST(CliQuoting, CsvAndJsonFields) {
    const struct {
        const char* text;
        const char* csv;
        const char* json;
    } rows[] = {
        {"plain.wav", "plain.wav", "\"plain.wav\""},
        {"a,b.wav", "\"a,b.wav\"", "\"a,b.wav\""},
        {"say \"hi\".wav", "\"say \"\"hi\"\".wav\"", "\"say \\\"hi\\\".wav\""},
        {"C:\\x\\y.wav", "C:\\x\\y.wav", "\"C:\\\\x\\\\y.wav\""},
        {"line\nbreak\r.wav", "\"line\nbreak\r.wav\"", "\"line\\nbreak\\r.wav\""},
        {"tab\tbell\a.wav", "tab\tbell\a.wav", "\"tab\\tbell\\u0007.wav\""},
        {"caf\xc3\xa9.wav", "caf\xc3\xa9.wav", "\"caf\xc3\xa9.wav\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CsvField(row.text), row.csv);
        EXPECT_EQ(JsonString(row.text), row.json);
    }
}
