// harkling-cli end to end: the built program on generated files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_run.h"
#include "matcher_kind.h"
#include "core_test_support.h"
#include "cli_options.h"
#include "harkling_version.h"
#include "result_writers.h"
#include "harkling_testdata/wav_writer.h"

using namespace coretest;
using testdata::WavBuilder;

namespace {

// Splits on '\n' with getline, so a final newline adds no empty last line and empty text gives no
// lines; a '\r' stays part of its line. Callers count stdout rows and stderr messages with it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "WIDTHxHEIGHT" of a PNG file, from its header; empty if it is none.
std::string PngSize(const std::string& path) {
    // A missing or unreadable file reads as empty, which the size check below turns into an empty
    // result.
    const std::string png = Slurp(path);
    // 24 bytes reach the end of the height field: the 8-byte PNG signature, the 4-byte chunk
    // length, the 4-byte type that must be IHDR at byte 12, then width at 16 and height at 20.
    if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") return {};
    // Reads four bytes as a big-endian number; each char goes through uint8_t first, so a byte
    // above 0x7F cannot sign-extend into the higher bits. Bytes 00 00 06 40 give 1600.
    auto be32 = [&](std::size_t at) {
        return (unsigned(std::uint8_t(png[at])) << 24) | (unsigned(std::uint8_t(png[at + 1])) << 16) |
               (unsigned(std::uint8_t(png[at + 2])) << 8) | unsigned(std::uint8_t(png[at + 3]));
    };
    // Width first, then height, as the header stores them: a 1600 by 900 image gives "1600x900",
    // the string the plot tests compare with.
    return std::to_string(be32(16)) + "x" + std::to_string(be32(20));
}

// Members are built in declaration order: dir must exist before sample is written into it, and
// motif before sample is made from it, so reordering the three fields breaks construction.
class CliTest : public ::testing::Test {
protected:
    // Results go to `out` when given (e.g. /dev/full), else are kept.
    CliRun Cli(const std::vector<std::string>& args, const std::string& out = "") {
        // Every run reuses the same two capture files in the temp dir; RunCli reads them back
        // before returning, so each CliRun keeps its own text even though the next call overwrites
        // them.
        return RunCli(args, dir.Path("stdout"), dir.Path("stderr"), out);
    }

    TempDir dir;
    // The searches below place this motif at a time T and expect a report at T + 3 s, e.g. a motif
    // mixed in at 2 s is reported as 00:00:05.
    testdata::Signal motif = Motif(3.0, 5);
    // The motif saved as motif.wav is the sample most searches look for; its path is what result
    // rows and warnings name.
    std::string sample = dir.Mono("motif.wav", motif);
};

TEST_F(CliTest, HelpAndUsageErrors) {
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind(prefix, 0) == 0 checks that the text starts with prefix: help must open with the
    // program name, version and ": ".
    EXPECT_EQ(help.out.rfind(std::string("harkling-cli ") + kHarklingVersion + ": ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("usage: harkling-cli search"), std::string::npos);
    const CliRun version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    // --version prints exactly one line with nothing on stderr, unlike --help, which prints the
    // whole usage text.
    EXPECT_EQ(version.out, std::string("harkling-cli ") + kHarklingVersion + "\n");
    EXPECT_EQ(version.err, "");
    // Help must state the same learnable range that the "sample of exactly 10 s" row below expects
    // in the learner's refusal.
    EXPECT_NE(help.out.find("44220 to 440263"), std::string::npos);
    // Help that cannot be written is no success.
    const std::string full = Quote(HARKLING_CLI) + " --help >/dev/full 2>/dev/null";
    // system returns a wait status, not an exit code: WIFEXITED and WEXITSTATUS must be checked.
    // Writes to /dev/full fail, and the program must report that as status 1, not 0.
    const int raw = std::system(full.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;


    // Each row is a command line the parser must refuse: no command, an unknown command, too few
    // operands, an option for the other command, a threshold above 1, --resume without -o, -j 0,
    // an empty -o, malformed -c codes, an unknown or misused --profile. None of the named files
    // exist; refusal must come first.
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"find", "a.wav"},
        {"search", "a.wav"},
        {"search", "-x", "a.wav", "b.wav"},
        {"--version", "search"},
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
        {"tones", "-c", std::string(256, '1'), "a.wav"},
        {"tones", "--profile", "bell", "a.wav"},
        {"tones", "--profile", "telephone", "-t", "0.5", "a.wav"},
        {"search", "--profile", "telephone", "a.wav", "b.wav"},
    };
    // The row's words joined with spaces label any failure, so a failing row can be told apart in
    // the log.
    for (const auto& args : rows) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        SCOPED_TRACE(name);
        const CliRun run = Cli(args);
        // Status 2 means a usage error; file and run errors use 1, so a row reaching the file
        // checks would show up here.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
}

// Every kind of bad or odd file, as the input of both commands or as the
// only sample of a search: the exit status, the words the one message line
// (or warning) must hold, and nothing on stdout. The files are built by the
// test data writer; gigabyte sizes are holes that take no disk. What the
// WAV reader refuses but libsndfile reads (other rates and widths, odd
// headers) is searched through the decoding input, measured on what the
// file holds; an input over two hours is searched whole (not run here: it
// takes seconds).
TEST_F(CliTest, BadInputTable) {
    using testdata::Bytes;
    // 16-bit mono at 44100 Hz is 88200 bytes per second, so DataHeader(88200) with 88200 zero
    // bytes is exactly one second, the shortest input the rows accept.
    const auto mono = testdata::Pcm16Format(1, 44100);
    // Copies the mono format and applies one change to the copy, so each row below differs from a
    // valid file in a single field.
    auto with = [&](auto change) {
        tWAVEFORMATEX f = mono;
        change(f);
        return f;
    };
    // One second of mono: whatever the format says, the file stays small.
    auto oneSecond = [](const tWAVEFORMATEX& f) { return WavBuilder().Fmt(f).DataHeader(88200).Zeros(88200).Build(); };
    // A valid one-second file; the unreadable row uses it as is and the two "cut" rows keep only
    // its first 10 or 40 bytes.
    const Bytes whole = WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).Build();
    const std::string prose = "This is a plain text file, not a recording.\n";
    // 5000 empty JUNK chunks between fmt and data; the row expects status 0 and a silent stderr,
    // so the chunk walk must neither give up nor complain.
    WavBuilder manyChunks;
    manyChunks.Fmt(mono);
    for (int i = 0; i < 5000; ++i) manyChunks.Chunk("JUNK", {});
    manyChunks.DataHeader(88200).Zeros(88200);

    // Input rows run both commands with the file as input; Sample rows run search with the file as
    // its only sample against a silent input.
    enum Role { Input, Sample };
    // How the path for the row is made; only File writes the row's bytes, the others build a
    // folder, a FIFO, nothing or a file without permissions.
    enum Special { File, Directory, Fifo, Missing, Unreadable };
    // status is the exit code both commands must give; words are substrings stderr must hold;
    // holeAt and holeBytes are passed to SaveWithHole with the bytes.
    struct Row {
        const char* name;
        Role role;
        Bytes bytes;
        int status;
        std::vector<std::string> words;  // none: stderr must stay empty
        Special special = File;
        std::uint64_t holeAt = 0, holeBytes = 0;
    };
    // 2^30 = 1073741824 bytes; the 1 GiB and 3 GiB rows use holes of this size.
    const std::uint64_t GiB = 1ull << 30;
    const std::vector<Row> rows = {
        // What the file system gives.
        {"empty file", Input, {}, 1, {"empty file"}},
        {"directory", Input, {}, 1, {"is a directory"}, Directory},
        {"FIFO", Input, {}, 1, {"not a regular file"}, Fifo},
        {"missing", Input, {}, 1, {"cannot open", "No such file"}, Missing},
        {"unreadable", Input, whole, 1, {"cannot open", "Permission denied"}, Unreadable},
        // Not a WAV file, or cut short: answered from the first bytes.
        {"text", Input, Bytes(prose.begin(), prose.end()), 1, {"not a RIFF/WAVE file"}},
        {"1 GiB of zeros", Input, {}, 1, {"not a RIFF/WAVE file"}, File, 0, GiB},
        {"header, then 3 GiB of zeros",
         Input,
         WavBuilder().Fmt(mono).RiffSize(0).Build(),
         1,
         {"no data chunk", "no chunk header at byte 36"},
         File,
         36,
         3 * GiB},
        {"5000 empty chunks", Input, manyChunks.Build(), 0, {}},  // libsndfile walks them all
        {"RIFF header cut", Input, Bytes(whole.begin(), whole.begin() + 10), 1, {"ends inside its RIFF header"}},
        {"chunk header cut", Input, Bytes(whole.begin(), whole.begin() + 40), 1, {"ends inside a chunk header"}},
        {"RIFF size 0 (streamed)",
         Input,
         WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).RiffSize(0).Build(),
         0,
         {}},
        {"RIFF size 3", Input, WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).RiffSize(3).Build(), 0, {}},
        // Chunks.
        {"no fmt chunk", Input, WavBuilder().DataHeader(88200).Zeros(88200).Build(), 1, {"no fmt chunk"}},
        {"no data chunk", Input, WavBuilder().Fmt(mono).Chunk("LIST", {1, 2}).Build(), 1, {"no data chunk"}},
        {"data before fmt", Input, WavBuilder().DataHeader(88200).Zeros(88200).Fmt(mono).Build(), 1, {"no data chunk"}},
        {"odd chunk padded",
         Input,
         WavBuilder().Fmt(mono).Chunk("LIST", Bytes(3, 7)).DataHeader(88200).Zeros(88200).Build(),
         0,
         {}},
        {"odd chunk without pad byte",
         Input,
         WavBuilder().Fmt(mono).Chunk("LIST", Bytes(3, 7), false).DataHeader(88200).Zeros(88200).Build(),
         1,
         {"no data chunk", "no chunk header at byte 48"}},
        {"trailing LIST",
         Input,
         WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).Chunk("LIST", Bytes(9, 1)).Build(),
         0,
         {}},
        {"fmt chunk of 14 bytes",
         Input,
         WavBuilder().Fmt(mono, 14).DataHeader(88200).Zeros(88200).Build(),
         1,
         {"fmt chunk size 14", "16 or 18"}},
        {"fmt chunk of 40 bytes", Input, WavBuilder().Fmt(mono, 40).DataHeader(88200).Zeros(88200).Build(), 0, {}},
        // Formats.
        {"extensible",
         Input,
         oneSecond(with([](tWAVEFORMATEX& f) { f.wFormatTag = 0xFFFE; })),
         1,
         {"format tag 65534", "extensible"}},
        {"float",
         Input,
         oneSecond(with([](tWAVEFORMATEX& f) {
             // Format tag 3 with 32-bit samples: 88200 bytes hold 22050 four-byte frames, half a
             // second at 44100 Hz, so the file is refused as shorter than one second.
             f.wFormatTag = 3;
             f.wBitsPerSample = 32;
         })),
         1,
         {"shorter than one second"}},  // 88200 bytes of 32-bit floats: half a second
        {"8 bit",
         Input,
         oneSecond(with([](tWAVEFORMATEX& f) {
             // 8-bit mono takes one byte per frame, so the same 88200 bytes hold two seconds and
             // the row expects success.
             f.wBitsPerSample = 8;
             f.nBlockAlign = 1;
             f.nAvgBytesPerSec = 44100;
         })),
         0,
         {}},
        {"24 bit",
         Input,
         oneSecond(with([](tWAVEFORMATEX& f) {
             // 24-bit mono: block 3 and 132300 = 44100 * 3 bytes a second, so 88200 bytes are
             // 29400 frames, about 0.667 s, and the file is refused as too short.
             f.wBitsPerSample = 24;
             f.nBlockAlign = 3;
             f.nAvgBytesPerSec = 132300;
         })),
         1,
         {"shorter than one second"}},
        {"48000 Hz", Input, oneSecond(testdata::Pcm16Format(1, 48000)), 1, {"shorter than one second"}},
        {"22050 Hz", Input, oneSecond(testdata::Pcm16Format(1, 22050)), 0, {}},
        {"0 channels", Input, oneSecond(with([](tWAVEFORMATEX& f) { f.nChannels = 0; })), 1, {"channel count 0"}},
        {"32767 channels",
         Input,
         oneSecond(testdata::Pcm16Format(32767, 44100)),
         1,
         {"channel count 32767", "at most 64"}},
        {"lying block alignment", Input, oneSecond(with([](tWAVEFORMATEX& f) { f.nBlockAlign = 3; })), 0, {}},
        {"byte rate 1", Input, oneSecond(with([](tWAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; })), 0, {}},
        {"byte rate 0xFFFFFFFF",
         Input,
         oneSecond(with([](tWAVEFORMATEX& f) { f.nAvgBytesPerSec = 0xFFFFFFFFu; })),
         0,
         {}},
        // Lengths, measured on the data the file holds.
        {"under one second",
         Input,
         WavBuilder().Fmt(mono).DataHeader(88198).Zeros(88198).Build(),
         1,
         {"data chunk of 88198 bytes", "shorter than one second"}},
        {"data size 0xFFFFFFFF (streamed)",
         Input,
         WavBuilder().Fmt(mono).DataHeader(0xFFFFFFFFu).Zeros(176400).Build(),
         0,
         {"warning: ", "ends before its data chunk does"}},
        {"data cut off",
         Input,
         WavBuilder().Fmt(mono).DataHeader(441000).Zeros(176400).Build(),
         4,
         {"warning: ", "ends before its data chunk does"}},
        {"data cut off under one second",
         Input,
         WavBuilder().Fmt(mono).DataHeader(441000).Zeros(1000).Build(),
         1,
         {"1000 bytes of data present", "data chunk says 441000", "shorter than one second"}},
        // Samples: the learner's own limits, told with the file's length.
        {"sample of exactly 1 s",
         Sample,
         WavBuilder().Fmt(mono).DataHeader(88200).Zeros(88200).Build(),
         1,
         {"too short to learn: 1.000 s", "1.003 to 9.983 s", "no sample could be learnt"}},
        {"sample of exactly 10 s",
         Sample,
         WavBuilder().Fmt(mono).DataHeader(882000).Zeros(882000).Build(),
         1,
         {"too long to learn: 10.000 s", "44220 to 440263 frames"}},
        {"sample under one second",
         Sample,
         WavBuilder().Fmt(mono).DataHeader(44100).Zeros(44100).Build(),
         1,
         {"shorter than one second"}},
        {"sample over ten seconds",
         Sample,
         WavBuilder().Fmt(mono).DataHeader(900000).Zeros(900000).Build(),
         1,
         {"longer than ten seconds"}},
        {"sample at 48000 Hz", Sample, oneSecond(testdata::Pcm16Format(1, 48000)), 1, {"shorter than one second"}},
        {"sample of zeros", Sample, {}, 1, {"not a RIFF/WAVE file"}, File, 0, GiB},
    };
    // Two seconds of silence as the input for Sample rows; the space in its name also checks the
    // shell quoting RunCli does.
    const std::string input = dir.Mono("plain input.wav", testdata::Signal(testdata::SampleCount(2.0, 44100), 0.0f));
    // A running number gives each row its own file, so a leftover file or FIFO from one row never
    // meets the next.
    int n = 0;
    for (const Row& row : rows) {
        std::string path = dir.Path("case " + std::to_string(n++) + ".wav");
        switch (row.special) {
        case File: ASSERT_TRUE(testdata::SaveWithHole(path, row.bytes, row.holeAt, row.holeBytes)) << row.name; break;
        // Path("") names the temp dir itself, which the program must refuse as a directory.
        case Directory: path = dir.Path(""); break;
        // A FIFO has no writer here; opening it for reading would wait for one, so the row only
        // passes when the program refuses it as not a regular file without waiting.
        case Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        // The path is never created, so opening it fails with "No such file".
        case Missing: break;
        case Unreadable:
            // Root ignores permission bits, so the unreadable file would open and the row could
            // not fail as expected; it is skipped.
            if (geteuid() == 0) continue;  // root reads any file
            ASSERT_TRUE(testdata::SaveBytes(path, row.bytes));
            // Mode 0 removes every permission bit, so opening the file fails with "Permission
            // denied".
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
            break;
        }
        std::vector<std::vector<std::string>> commands;
        // An input file must give the same status and words whether search or tones reads it.
        if (row.role == Input)
            commands = {{"search", path, sample}, {"tones", path}};
        else
            commands = {{"search", input, path}};
        for (const auto& args : commands) {
            SCOPED_TRACE(std::string(row.name) + " / " + args[0]);
            // The trace names the row and the command, so a failure shows which of the two runs
            // broke.
            const CliRun run = Cli(args);
            EXPECT_EQ(run.status, row.status) << run.err;
            EXPECT_EQ(run.out, "");
            // A row with no words demands a silent stderr, so a valid odd file (5000 chunks,
            // streamed sizes) must not even warn.
            if (row.words.empty()) EXPECT_EQ(run.err, "");
            // Each word is checked as a substring, so a message can carry more text than the row
            // lists.
            for (const std::string& word : row.words) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
            const auto lines = Lines(run.err);
            // An input is reported on a single line naming its path, whether that line is an error
            // or a warning.
            if (row.role == Input && !lines.empty()) {
                // One line naming the file: "PATH: reason" or "warning: PATH: reason".
                EXPECT_EQ(lines.size(), 1u) << run.err;
                EXPECT_NE(lines[0].find(path + ": "), std::string::npos) << lines[0];
            }
            // A bad sample is a warning, not the end of the run: the first line must begin
            // "warning: PATH: "; at(0) fails the test if stderr is empty. Lines after it may
            // follow, such as "no sample could be learnt".
            if (row.role == Sample) EXPECT_EQ(lines.at(0).rfind("warning: " + path + ": ", 0), 0u) << run.err;
        }
    }
}

TEST_F(CliTest, UnusableSamplesAreWarnedAbout) {
    // Eight seconds holding the motif at 2 s, so the good sample is reported at 2 + 3 = 5 s.
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    // A half-second motif, under the one-second minimum, so it cannot be learnt.
    const std::string half = dir.Mono("half.wav", Motif(0.5, 1));
    const std::string missing = dir.Path("gone.wav");

    // One good sample among two unusable ones: status 0, a warning for each bad one in operand
    // order, and a row for the good one alone.
    const CliRun some = Cli({"search", input, half, missing, sample});
    EXPECT_EQ(some.status, 0) << some.err;
    const auto warnings = Lines(some.err);
    ASSERT_EQ(warnings.size(), 2u) << some.err;
    EXPECT_EQ(warnings[0].rfind("warning: " + half + ": ", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("warning: " + missing + ": ", 0), 0u) << warnings[1];
    EXPECT_EQ(some.out, "00:00:05      " + sample + "\n");

    // With no sample left the run fails with status 1 and writes no results.
    const CliRun none = Cli({"search", input, half, missing});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_NE(none.err.find("no sample could be learnt"), std::string::npos) << none.err;
}

// Times count from the start of the sample data: a large chunk before it
// (LIST, JUNK, bext) moves nothing, and the usual header keeps its times.
TEST_F(CliTest, ChunksBeforeTheDataShiftNoTime) {
    // The scene as 16-bit PCM bytes, so both files carry identical sample data and differ only in
    // the chunks before it.
    const testdata::Bytes samples = testdata::Pcm16Bytes(testdata::ToPcm16(Scene(8.0, motif, {2.0})));
    const auto mono = testdata::Pcm16Format(1, 44100);
    const std::string plain = dir.Path("plain.wav"), padded = dir.Path("padded.wav");
    ASSERT_TRUE(WavBuilder().Fmt(mono).Chunk("data", samples).Save(plain));
    // bext comes before fmt and a 5,000,000-byte LIST plus an odd-sized 1001-byte JUNK chunk come
    // before data; read as audio, the LIST alone would be about 56.7 s at 88200 bytes per second,
    // yet the match must still be reported at 5 s.
    ASSERT_TRUE(WavBuilder()
                    .Chunk("bext", testdata::Bytes(602, 0))
                    .Fmt(mono)
                    .Chunk("LIST", testdata::Bytes(5000000, 'x'))
                    .Chunk("JUNK", testdata::Bytes(1001, 0))
                    .Chunk("data", samples)
                    .Save(padded));
    for (const std::string& input : {plain, padded}) {
        SCOPED_TRACE(input);
        // Both the default lines format and json must give the same time.
        const CliRun lines = Cli({"search", input, sample});
        ASSERT_EQ(lines.status, 0) << lines.err;
        EXPECT_EQ(lines.out, "00:00:05      " + sample + "\n");
        const CliRun json = Cli({"search", "-f", "json", input, sample});
        // The json object must start with the time and its whole seconds, 5.
        EXPECT_EQ(json.out.rfind("{\"time\":\"00:00:05\",\"seconds\":5,", 0), 0u) << json.out;
    }
}

// A sample whose data chunk claims more than the file holds is learnt from
// what is there, with a warning and status 4, and spans what was learnt.
TEST_F(CliTest, CutOffSampleIsLearntFromWhatIsThere) {
    // Ten seconds with the motif at 4 s.
    const std::string input = dir.Mono("in.wav", Scene(10.0, motif, {4.0}));
    const std::string cut = dir.Path("cut.wav");
    // The data header claims 8 * 88200 = 705600 bytes, eight seconds, but only the 3 s motif
    // follows, so the file ends inside its data chunk.
    ASSERT_TRUE(WavBuilder()
                    .Fmt(testdata::Pcm16Format(1, 44100))
                    .DataHeader(8 * 88200)
                    .Raw(testdata::Pcm16Bytes(testdata::ToPcm16(motif)))
                    .Save(cut));
    // The same search with the complete sample file, as the reference the cut file must match.
    const CliRun whole = Cli({"search", "-f", "csv", input, sample});
    const CliRun part = Cli({"search", "-f", "csv", input, cut});
    // Status 4 is the warning status also expected for the "data cut off" input row: the run
    // succeeded but read less than was claimed.
    ASSERT_EQ(part.status, 4) << part.err;
    EXPECT_EQ(part.err, "warning: " + cut + ": the file ends before its data chunk does\n");
    const auto wholeRows = Lines(whole.out), partRows = Lines(part.out);
    // A header row plus one match.
    ASSERT_EQ(partRows.size(), 2u) << part.out;
    ASSERT_EQ(wholeRows.size(), 2u) << whole.out;
    // Same row but for the path: start_s is the motif's start, about 4 s.
    std::string asWhole = partRows[1];
    ASSERT_NE(asWhole.find(cut), std::string::npos) << asWhole;
    // With the path swapped back, the row must equal the complete sample's row: learning from the
    // bytes present changes neither score nor times.
    asWhole.replace(asWhole.find(cut), cut.size(), sample);
    EXPECT_EQ(asWhole, wholeRows[1]);
    double start = 0;
    // %*[^,] skips the time and seconds fields, so %lf reads start_s, the third column of the csv
    // header.
    ASSERT_EQ(std::sscanf(partRows[1].c_str(), "%*[^,],%*[^,],%lf", &start), 1) << partRows[1];
    EXPECT_NEAR(start, 4.0, 0.2);
}

// Paths that are no UTF-8 or hold line breaks: json stays valid UTF-8,
// lines stay one per row, csv and audacity keep the bytes.
TEST_F(CliTest, OddPathBytesInEveryFormat) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    // A file name holding a byte that is no UTF-8 by itself, saved with the motif in it.
    const std::string latin1 = dir.Mono("caf\xe9.wav", motif);
    const std::string broken = dir.Mono("two\nlines.wav", motif);
    const CliRun json = Cli({"search", "-f", "json", input, latin1});
    // In json the byte is replaced by a three-byte sequence, the one the CliQuoting table also
    // expects, with the closing quote and comma right after.
    EXPECT_NE(json.out.find("caf\xef\xbf\xbd.wav\","), std::string::npos) << json.out;
    // No raw copy of the byte may remain anywhere in the json output.
    EXPECT_EQ(json.out.find('\xe9'), std::string::npos);
    const CliRun csv = Cli({"search", "-f", "csv", input, latin1});
    // csv writes the path with its bytes unchanged.
    EXPECT_NE(csv.out.find(latin1), std::string::npos);

    const CliRun lines = Cli({"search", input, broken});
    // The expected text is built with LineField, the same function whose escaping LineFields
    // checks, so this test covers only that the lines format applies it.
    const std::string quoted = LineField(broken);
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    EXPECT_EQ(lines.out, "00:00:05      " + quoted + "\n");
}

// The thresholds given reach the detector. A faint copy of the motif
// (best score between 0.65 and 0.7) in a block ending at 6.13 s; key tones
// in loud noise that pass a tone threshold of 0.5 but not 0.6.
TEST_F(CliTest, ThresholdOptionsDecide) {
    const std::string faint = dir.Mono("faint.wav", FaintCopy(motif));
    // Five seconds of noise, seed 3; TonesFormats uses the same call with 30 in place of 9000.
    testdata::Signal noisy = testdata::WhiteNoise(testdata::SampleCount(5.0, 44100), 9000.0, 3);
    // The four keys 5695 dialled from 2 s, 60 ms tones with 20 ms gaps, as the telephone check in
    // TonesFormats measures.
    testdata::MixAt(noisy, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 44100), testdata::SampleCount(2.0, 44100));
    const std::string dialled = dir.Mono("dialled.wav", noisy);
    // The faint copy's block ends at 6.13 s, printed in whole seconds as 00:00:06.
    const std::string found = "00:00:06      " + sample + "\n";
    struct Row {
        std::vector<std::string> args;
        std::string out;
    };
    // Rows without -t use the default, noted as 0.7. With -t 0.6, --coarse 0.9 loses the match
    // that --coarse 0.5 keeps. The tones rows find the code at 0.4 but not at 0.6 or the default.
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
        // Finding nothing still exits 0; only stdout tells the rows apart.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out);
    }
}

// Results that cannot be written are a failure, said on stderr; a run
// with nothing to write does not fail.
TEST_F(CliTest, UnwritableResultsFail) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    // stdout goes to /dev/full, so writing the match fails; the run must exit 1 and name the
    // failure on stderr.
    const CliRun full = Cli({"search", input, sample}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("writing results"), std::string::npos) << full.err;
    // At -t 1 this search reports no match, so nothing is written and the full device causes no
    // failure.
    const CliRun nothing = Cli({"search", "-t", "1", input, sample}, "/dev/full");
    EXPECT_EQ(nothing.status, 0) << nothing.err;
}

// One search in every format: same rows in the same order; paths quoted
// and escaped; lines sorted as the dialog's list sorts them.
TEST_F(CliTest, SearchFormats) {
    const testdata::Signal other = Motif(2.0, 77);
    // A comma, a space and double quotes in one name exercise the csv and json quoting.
    const std::string odd = dir.Mono("we,ird \"name\".wav", other);
    // Fourteen seconds with the motif at 1 s and 9 s; the 2 s other pattern is mixed in at 3.5 s.
    testdata::Signal scene = Scene(14.0, motif, {1.0, 9.0});
    testdata::MixAt(scene, other, testdata::SampleCount(3.5, 44100));
    const std::string input = dir.Mono("in.wav", scene);

    // --no-progress keeps stderr empty.
    const CliRun lines = Cli({"search", "--no-progress", input, sample, odd});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, "");
    // Rows come sorted by time across samples: 4, 5 and 12 s, the last being 9 + 3 s.
    EXPECT_EQ(lines.out, "00:00:04      " + sample + "\n" +   // 1 + 3 s
                             "00:00:05      " + odd + "\n" +  // 3.5 + 2 s
                             "00:00:12      " + sample + "\n");

    // csv adds a header line, so three matches make four lines.
    const CliRun csv = Cli({"search", "-f", "csv", input, sample, odd});
    const auto csvLines = Lines(csv.out);
    ASSERT_EQ(csvLines.size(), 4u) << csv.out;
    EXPECT_EQ(csvLines[0], "time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate");
    EXPECT_EQ(csvLines[1].rfind("00:00:04,4,", 0), 0u) << csvLines[1];
    // csv doubles the inner quotes and wraps the field in quotes; index 1 is the second sample
    // operand and 44100 the rate.
    EXPECT_NE(csvLines[2].find(",1,\"" + dir.Path("we,ird \"\"name\"\".wav") + "\",44100"), std::string::npos)
        << csvLines[2];

    // json has no header: one object per line, three lines.
    const CliRun json = Cli({"search", "-f", "json", input, sample, odd});
    const auto jsonLines = Lines(json.out);
    ASSERT_EQ(jsonLines.size(), 3u) << json.out;
    EXPECT_EQ(jsonLines[0].rfind("{\"time\":\"00:00:04\",\"seconds\":4,\"start_s\":", 0), 0u) << jsonLines[0];
    // json escapes the quotes with a backslash instead of doubling them.
    EXPECT_NE(
        jsonLines[1].find("\"index\":1,\"sample\":\"" + dir.Path("we,ird \\\"name\\\".wav") + "\",\"rate\":44100}"),
        std::string::npos)
        << jsonLines[1];

    const CliRun labels = Cli({"search", "-f", "audacity", input, sample, odd});
    const auto labelLines = Lines(labels.out);
    ASSERT_EQ(labelLines.size(), 3u) << labels.out;
    double start = 0, end = 0;
    char label[512] = {};
    // A label is start TAB end TAB text; %511[^\n] leaves room for the terminator in the 512-byte
    // buffer.
    ASSERT_EQ(std::sscanf(labelLines[0].c_str(), "%lf\t%lf\t%511[^\n]", &start, &end, label), 3);
    // The label ends where the lines format's 00:00:04 points.
    EXPECT_NEAR(end, 4.0, 0.1);
    // A label spans the pattern: 3 s are 264600 bytes, D = 264600 / 88 =
    // 3006 ms, 3001 ms kept, F = 5516 frames of 23 samples.
    EXPECT_NEAR(end - start, 5516.0 * 23 / 44100, 1e-5);
    // The label text is the sample path, unquoted.
    EXPECT_EQ(label, sample);
}

TEST_F(CliTest, TonesFormats) {
    // Low noise, 30 against 9000 in ThresholdOptionsDecide, so the code is found at the default
    // threshold.
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(5.0, 44100), 30.0, 3);
    testdata::MixAt(s, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 44100), testdata::SampleCount(2.0, 44100));
    const std::string input = dir.Mono("in.wav", s);

    const CliRun codes = Cli({"tones", input});
    ASSERT_EQ(codes.status, 0) << codes.err;
    EXPECT_EQ(codes.out, "00:00:02      5695\n");

    // With -c 69 the code row names 69, the two middle keys of 5695. Six lines: header, four digit
    // rows and one code row; the code row is row 4, after the digits 5, 6 and 9 and before the
    // last 5.
    const CliRun digits = Cli({"tones", "--digits", "-c", "69", "-f", "csv", input});
    const auto rows = Lines(digits.out);
    ASSERT_EQ(rows.size(), 6u) << digits.out;
    EXPECT_EQ(rows[0], "type,time,start_s,end_s,duration_s,end_sample,index,code,digit,rate");
    EXPECT_EQ(rows[1].rfind("digit,00:00:02,", 0), 0u);
    // The last 9 characters ",,5,44100": empty index and code, digit 5, rate 44100.
    EXPECT_EQ(rows[1].substr(rows[1].size() - 9), ",,5,44100");
    EXPECT_EQ(rows[4].rfind("code,00:00:02,", 0), 0u) << rows[4];
    // Index 0 and code 69, with the digit field empty.
    EXPECT_EQ(rows[4].substr(rows[4].size() - 12), ",0,69,,44100") << rows[4];

    // Without -c the code row names the dialled 5695: four digits and one code give five objects.
    const CliRun json = Cli({"tones", "--digits", "-f", "json", input});
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 5u) << json.out;
    EXPECT_NE(objects[0].find("\"type\":\"digit\""), std::string::npos);
    EXPECT_NE(objects[0].find("\"digit\":\"5\",\"rate\":44100}"), std::string::npos) << objects[0];
    EXPECT_NE(objects[4].find("\"index\":0,\"code\":\"5695\",\"rate\":44100}"), std::string::npos) << objects[4];

    // Without --digits only the code makes a label.
    const CliRun labels = Cli({"tones", "-f", "audacity", input});
    EXPECT_EQ(Lines(labels.out).size(), 1u);
    EXPECT_NE(labels.out.find("\t5695\n"), std::string::npos) << labels.out;

    // The telephone profile hears the same presses, each from its start to
    // its end: 60 ms tones every 80 ms from 2 s, to within a 10 ms block.
    const CliRun telephone = Cli({"tones", "--profile", "telephone", "--digits", input});
    ASSERT_EQ(telephone.status, 0) << telephone.err;
    const auto lines = Lines(telephone.out);
    ASSERT_EQ(lines.size(), 5u) << telephone.out;
    // Key k starts at 2.0 + 0.08k s and ends 60 ms later; for k = 3 that is 2.24 to 2.30 s. 0.011
    // allows the 10 ms block plus rounding.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(lines[std::size_t(k)]);
        double start = 0, end = 0;
        int ms = 0;
        char key = 0;
        ASSERT_EQ(std::sscanf(lines[std::size_t(k)].c_str(), "00:00:02      digit %c %lf-%lf s (%d ms)", &key, &start,
                              &end, &ms),
                  4);
        EXPECT_EQ(key, "5695"[k]);
        EXPECT_NEAR(start, 2.0 + 0.08 * k, 0.011);
        EXPECT_NEAR(end, 2.06 + 0.08 * k, 0.011);
        // The printed milliseconds must agree with the printed times: 2.24 to 2.30 s gives 60.
        EXPECT_EQ(ms, int(std::lround((end - start) * 1000)));
    }
    // The code line closes the listing.
    EXPECT_EQ(lines[4], "00:00:02      5695");
}

TEST_F(CliTest, ProgressGoesToStderrOnly) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    // --progress asks for the progress line even though stderr is a file here.
    const CliRun run = Cli({"search", "--progress", input, sample});
    ASSERT_EQ(run.status, 0) << run.err;
    // Progress must leave stdout exactly as without it.
    EXPECT_EQ(run.out, "00:00:05      " + sample + "\n");
    EXPECT_NE(run.err.find("100.0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("real time"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // The only '\n' is the last character: every update before it rewrites the same line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line, rewritten with \\r";
}

}  // namespace

// The libraries tell 32767 patterns or codes apart, no more: the parser
// takes that many and refuses one more (too long for one shell line, so the
// parser is asked directly).
TEST(CliOptions, SampleAndCodeCountLimits) {
    // 32767 is taken and 32768 refused for both samples and codes.
    for (const std::size_t count : {32767u, 32768u}) {
        std::vector<const char*> search = {"harkling-cli", "search", "in.wav"};
        // The parser is called directly and opens no files, so the same name can be repeated count
        // times.
        search.insert(search.end(), count, "s.wav");
        const ParseResult samples = ParseCommandLine(int(search.size()), search.data());
        EXPECT_EQ(samples.options.has_value(), count == 32767) << samples.error;
        std::vector<const char*> tones = {"harkling-cli", "tones", "in.wav"};
        // Each code takes two words, -c and its value, so argv holds 3 + 2 * count entries.
        for (std::size_t i = 0; i < count; ++i) tones.insert(tones.end(), {"-c", "1"});
        const ParseResult codes = ParseCommandLine(int(tones.size()), tones.data());
        EXPECT_EQ(codes.options.has_value(), count == 32767) << codes.error;
        if (count == 32768) {
            // The two limits use differently worded messages, both checked exactly.
            EXPECT_EQ(samples.error, "32768 sample files, at most 32767");
            EXPECT_EQ(codes.error, "at most 32767 codes");
        }
    }
}

// Paths may hold any byte but NUL; the quoting must keep each row one row.
// tune on annotations in every output form; the thresholds it writes give
// search and plot the same per-sample thresholds as --threshold-for; plot
// files are SVG and PNG of 1600 x 900.
TEST_F(CliTest, TuneThresholdsAndPlots) {
    const testdata::Signal other = Motif(2.0, 77);
    const std::string odd = dir.Mono("other.wav", other);
    testdata::Signal scene = Scene(24.0, motif, {1.0, 9.0});
    testdata::MixAt(scene, other, testdata::SampleCount(3.5, 44100));
    // A copy at 30% strength at 17 s, marked in the annotations, so low thresholds find it and
    // high ones miss it.
    testdata::MixAt(scene, motif, testdata::SampleCount(17.0, 44100), 0.3);  // faint
    const std::string input = dir.Mono("in.wav", scene);
    const std::string truth = dir.Path("truth.csv");
    // Labels name the sample with and without ".wav" and the other pattern as "other"; all four
    // spans are expected.
    std::ofstream(truth) << "start,end,label\n1,4,motif.wav\n9,12,motif\n17,20,motif\n3.5,5.5,other\n";

    const CliRun csv = Cli({"tune", "--truth", truth, "-f", "csv", input, sample, odd});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = Lines(csv.out);
    // One header, three rows for each of 96 thresholds (all samples, then each sample), then three
    // best rows: 1 + 288 + 3 = 292.
    ASSERT_EQ(rows.size(), 1u + 96u * 3u + 3u);
    EXPECT_EQ(rows[0], "threshold,sample,tp,fp,fn,precision,recall,f1,best");
    // The first threshold is 0.05 and its first row has an empty sample field, the sum over all
    // samples; the sample's own row follows.
    EXPECT_EQ(rows[1].rfind("0.05,,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("0.05," + sample + ",", 0), 0u) << rows[2];
    // The best column is last, so each of the three closing rows ends in 1.
    for (std::size_t i = rows.size() - 3; i < rows.size(); ++i) EXPECT_EQ(rows[i].back(), '1') << rows[i];

    const CliRun json = Cli({"tune", "--truth", truth, "-f", "json", input, sample, odd});
    const auto objects = Lines(json.out);
    // json has no header line: 288 + 3 objects, the last one marked best.
    ASSERT_EQ(objects.size(), 96u * 3u + 3u);
    EXPECT_NE(objects.back().find("\"best\":true}"), std::string::npos) << objects.back();

    const std::string chosen = dir.Path("thresholds.txt"), png = dir.Path("tune.png");
    const CliRun lines =
        Cli({"tune", "--truth", truth, "--write-thresholds", chosen, "--plot", png, input, sample, odd});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // In the lines format the last line names the best result.
    EXPECT_EQ(Lines(lines.out).back().rfind("best: ", 0), 0u) << lines.out;
    const auto written = Lines(Slurp(chosen));
    ASSERT_EQ(written.size(), 3u) << Slurp(chosen);
    const std::string forSample = written[1], forOdd = written[2];
    EXPECT_EQ(forSample.rfind(sample + "=", 0), 0u);

    const CliRun fromFile = Cli({"search", "--thresholds", chosen, input, sample, odd});
    // Passing each written line to --threshold-for must give the same search as reading the file.
    const CliRun given = Cli({"search", "--threshold-for", forSample, "--threshold-for", forOdd, input, sample, odd});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, given.out);
    EXPECT_FALSE(fromFile.out.empty());
    // Takes the text after the last '=', the threshold alone.
    const std::string t = forSample.substr(forSample.find_last_of('=') + 1);
    // The sample's rows in the combined run must equal a search of that sample alone at its
    // threshold, so per-sample thresholds are independent.
    const CliRun alone = Cli({"search", "-t", t, input, sample});
    std::string mine;
    for (const std::string& l : Lines(fromFile.out))
        if (l.find(sample) != std::string::npos) mine += l + "\n";
    EXPECT_EQ(mine, alone.out);

    EXPECT_EQ(PngSize(png), "1600x900");

    const std::string svg = dir.Path("plot.svg");
    const CliRun plot = Cli({"plot", "-o", svg, "--truth", truth, "--thresholds", chosen, input, sample, odd});
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string text = Slurp(svg);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("width=\"1600px\" height=\"900px\""), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    // No file named the SVG path plus ".part" may be left.
    EXPECT_FALSE(std::ifstream(svg + ".part").good());

    // Usage errors: tune without --truth, a format tune lacks, -t with tune, too few --truth for
    // the inputs, --truth beside --inputs, plot with two --truth, plot without -o or with a .pdf
    // path, and --threshold-for without "=" or with a threshold of 2.
    const std::vector<std::vector<std::string>> usage = {
        {"tune", input, sample},
        {"tune", "--truth", truth, "-f", "raven", input, sample},
        {"tune", "--truth", truth, "-t", "0.5", input, sample},
        {"tune", "--truth", truth, input, input, "--samples", sample},     // one --truth per input
        {"tune", "--inputs", dir.Path("list"), "--truth", truth, sample},  // the list names them
        {"plot", "--truth", truth, "--truth", truth, "-o", svg, input, sample},
        {"plot", input, sample},
        {"plot", "-o", dir.Path("plot.pdf"), input, sample},
        {"search", "--threshold-for", "motif.wav", input, sample},
        {"search", "--threshold-for", "motif.wav=2", input, sample},
    };
    for (const auto& args : usage) {
        // args[1] is the first word after the command; it is enough to tell most rows apart.
        SCOPED_TRACE(args[1]);
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
    const CliRun missing = Cli({"tune", "--truth", dir.Path("none.csv"), input, sample});
    EXPECT_EQ(missing.status, 1);
    // An annotation file that cannot be read is a run error, status 1, with the system reason
    // after the path.
    EXPECT_EQ(missing.err, dir.Path("none.csv") + ": cannot be read: No such file or directory\n");
    // Labels that name none of the samples leave nothing to tune against:
    // an error, not a perfect score.
    const std::string strangers = dir.Path("strangers.csv");
    std::ofstream(strangers) << "start,end,label\n1,4,bird.ogg\n";
    // The only label names bird.ogg, which matches no sample, so there is nothing to score.
    const CliRun none = Cli({"tune", "--truth", strangers, input, sample});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find(strangers + ": no annotation names one of the samples"), std::string::npos) << none.err;
}

// Every output path is checked before the input is read, the table is out
// before a plot is drawn, and a plot shows any file name.
TEST_F(CliTest, OutputsCheckedFirstAndPlotsShowAnyName) {
    // The name holds a byte that is no UTF-8 and a control byte; the plot must still be written.
    const std::string odd = dir.Path("m\xff\x01.wav");  // no UTF-8, a control byte
    // A symlink to motif.wav gives the odd name the motif's content without writing the file
    // twice.
    ASSERT_EQ(::symlink(sample.c_str(), odd.c_str()), 0);
    const std::string input = dir.Mono("in.wav", Scene(12.0, motif, {2.0, 7.0}));
    const std::string truth = dir.Path("truth.csv");
    std::ofstream(truth) << "2,5,motif\n7,10,motif\n";
    // Never created: a message naming "not-there" shows the input was looked at before the
    // outputs.
    const std::string missingInput = dir.Path("not-there.wav");

    // Refused before the input is looked at: the message names the output.
    const std::string many = dir.Path("many.svg"), folder = dir.Path("folder.svg");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::vector<std::string> tooMany = {"plot", "-o", many, missingInput};
    // 84 copies of the sample, more than a plot shows, must be refused by naming the output.
    tooMany.insert(tooMany.end(), 84, sample);
    struct Early {
        const char* name;
        std::vector<std::string> args;
        std::string named;
    };
    // Each case must fail with status 1, name its output, and not mention the missing input.
    for (const Early& e :
         {Early{"plot into a missing folder",
                {"plot", "-o", dir.Path("no/p.svg"), missingInput, sample},
                dir.Path("no/p.svg")},
          Early{"tune plot onto a folder",
                {"tune", "--truth", truth, "--plot", folder, missingInput, sample},
                folder + ": it is a folder"},
          Early{"thresholds into a missing folder",
                {"tune", "--truth", truth, "--write-thresholds", dir.Path("no/t.txt"), missingInput, sample},
                dir.Path("no/t.txt")},
          Early{"more samples than a plot shows", tooMany, many}}) {
        const CliRun run = Cli(e.args);
        EXPECT_EQ(run.status, 1) << e.name;
        EXPECT_NE(run.err.find(e.named), std::string::npos) << e.name << ": " << run.err;
        EXPECT_EQ(run.err.find("not-there"), std::string::npos) << e.name << ": " << run.err;
    }

    // A plot that fails when written: the table is printed all the same.
    const std::string full = dir.Path("full.svg");
    // full.svg points at /dev/full, so the plot can be opened but not written.
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    const CliRun failed = Cli({"tune", "--truth", truth, "--plot", full, input, sample});
    EXPECT_EQ(failed.status, 1);
    // The table was already printed, so its last line, the best result, is there despite status 1.
    EXPECT_EQ(Lines(failed.out).back().rfind("best: ", 0), 0u) << failed.out;
    EXPECT_NE(failed.err.find("cannot write " + full), std::string::npos) << failed.err;

    const std::string svg = dir.Path("odd.svg");
    const CliRun plot = Cli({"plot", "-o", svg, "--truth", truth, input, odd});
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_NE(Slurp(svg).find("</svg>"), std::string::npos);
    // No ".part" entry may be left anywhere in the temp dir, even after the failed plot.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

// tune --matcher all: a row per matcher with its best threshold, the one
// of highest f1 named, then exactly the report (and, with csv, only the
// report on stdout) that tune with that matcher gives. Only tune takes it.
TEST_F(CliTest, TuneOverAllMatchersNamesTheBest) {
    const testdata::Signal other = Motif(2.0, 77);
    const std::string odd = dir.Mono("other.wav", other);
    testdata::Signal scene = Scene(24.0, motif, {1.0, 9.0});
    testdata::MixAt(scene, other, testdata::SampleCount(3.5, 44100));
    const std::string input = dir.Mono("in.wav", scene);
    const std::string truth = dir.Path("truth.csv");
    std::ofstream(truth) << "start,end,label\n1,4,motif\n9,12,motif\n3.5,5.5,other\n";

    const CliRun all = Cli({"tune", "--matcher", "all", "--truth", truth, input, sample, odd});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto lines = Lines(all.out);
    ASSERT_GT(lines.size(), MatcherKinds().size() + 2);
    double top = -1.0;
    std::string named;
    for (std::size_t i = 0; i < MatcherKinds().size(); ++i) {
        const std::string& row = lines[1 + i];
        // Matchers appear in MatcherKinds order, each row starting with its name.
        EXPECT_EQ(row.rfind(MatcherName(MatcherKinds()[i]), 0), 0u) << row;
        // The f1 score is the last space-separated field of the row.
        const double f1 = std::stod(row.substr(row.find_last_of(' ') + 1));
        // Strict ">" keeps the first of equal scores, which the verdict must name.
        if (f1 > top) top = f1, named = MatcherName(MatcherKinds()[i]);
    }
    const std::string verdict = lines[1 + MatcherKinds().size()];
    EXPECT_EQ(verdict.rfind("best matcher: " + named + ",", 0), 0u) << all.out;

    const CliRun one = Cli({"tune", "--matcher", named, "--truth", truth, input, sample, odd});
    ASSERT_EQ(one.status, 0) << one.err;
    // The report after the blank line is exactly the single-matcher output.
    EXPECT_NE(all.out.find("\n\n" + one.out), std::string::npos) << all.out << "---\n" << one.out;
    const CliRun csv = Cli({"tune", "--matcher", "all", "-f", "csv", "--truth", truth, input, sample, odd});
    const CliRun oneCsv = Cli({"tune", "--matcher", named, "-f", "csv", "--truth", truth, input, sample, odd});
    // With csv, stdout carries only the report and the verdict goes to stderr.
    EXPECT_EQ(csv.out, oneCsv.out);
    EXPECT_NE(csv.err.find("best matcher: " + named), std::string::npos) << csv.err;

    const CliRun search = Cli({"search", "--matcher", "all", input, sample});
    // search refuses "all" as a usage error, status 2.
    EXPECT_EQ(search.status, 2);
}

// tune over several inputs, each against its own annotations: every row's
// counts are the sums of the single inputs' rows, whichever way the pairs
// are given, and the best thresholds are those of the sums.
TEST_F(CliTest, TuneOverSeveralInputsSumsTheirCounts) {
    const testdata::Signal other = Motif(2.0, 77);
    const std::string odd = dir.Mono("other.wav", other);
    testdata::Signal first = Scene(20.0, motif, {1.0, 12.0});
    testdata::MixAt(first, other, testdata::SampleCount(6.0, 44100));
    testdata::Signal second = Scene(16.0, motif, {2.0});
    // A 35% copy at 9 s, marked in truth2, so only low thresholds find it.
    testdata::MixAt(second, motif, testdata::SampleCount(9.0, 44100), 0.35);  // faint: found at low thresholds only
    // The other pattern at 13 s at half strength is not in truth2, so finding it counts as a false
    // positive.
    testdata::MixAt(second, other, testdata::SampleCount(13.0, 44100), 0.5);
    const std::string in1 = dir.Mono("in1.wav", first), in2 = dir.Mono("in 2.wav", second);
    const std::string truth1 = dir.Path("truth1.csv"), truth2 = dir.Path("truth2.txt");
    std::ofstream(truth1) << "1,4,motif\n12,15,motif\n6,8,other\n";
    // truth1 is comma-separated, truth2 tab-separated; neither has a header, and truth2 names the
    // motif with and without ".wav".
    std::ofstream(truth2) << "2\t5\tmotif\n9\t12\tmotif.wav\n";  // `other` at 13 s left unmarked

    // threshold,sample -> tp,fp,fn of each row before the repeated best rows.
    using Counts = std::map<std::string, std::array<int, 3>>;
    // Parses a tune csv into tp, fp and fn keyed by "threshold,sample"; it skips the header and
    // the best rows, whose ninth field is 1. The key would break on a sample path with a comma,
    // which none here has.
    auto counts = [](const std::string& csv) {
        Counts rows;
        for (const std::string& line : Lines(csv)) {
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, ',');) f.push_back(field);
            if (f.size() != 9 || f[0] == "threshold" || f[8] == "1") continue;
            rows[f[0] + "," + f[1]] = {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
        }
        return rows;
    };
    const CliRun one = Cli({"tune", "--truth", truth1, "-f", "csv", in1, sample, odd});
    const CliRun two = Cli({"tune", "--truth", truth2, "-f", "csv", in2, sample, odd});
    const std::string chosen = dir.Path("chosen.txt");
    // Two --truth in the order of the two inputs; --samples marks where inputs end and samples
    // begin.
    const CliRun both = Cli({"tune", "--truth", truth1, "--truth", truth2, "-f", "csv", "--write-thresholds", chosen,
                             in1, in2, "--samples", sample, odd});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.err.find("summary: inputs 2, tuned 2, refused 0"), std::string::npos) << both.err;
    const Counts a = counts(one.out), b = counts(two.out), sum = counts(both.out);
    // 96 thresholds times three rows; the per-input tables must have the same keys.
    ASSERT_EQ(sum.size(), 96u * 3u);
    ASSERT_EQ(a.size(), sum.size());
    ASSERT_EQ(b.size(), sum.size());
    std::size_t differ = 0;
    for (const auto& [row, c] : sum) {
        SCOPED_TRACE(row);
        const std::array<int, 3> expected = {a.at(row)[0] + b.at(row)[0], a.at(row)[1] + b.at(row)[1],
                                             a.at(row)[2] + b.at(row)[2]};
        EXPECT_EQ(c, expected);
        // Counts rows where the two inputs differ, so a sum equal to twice one table would not
        // pass.
        differ += a.at(row) != b.at(row);
    }
    EXPECT_GT(differ, 0u);  // the inputs' tables are not alike: a sum shows

    // The best rows: those of the sums (all samples: the highest f1 there).
    const std::vector<std::string> rows = Lines(both.out);
    ASSERT_GE(rows.size(), 3u);
    double top = 0.0;
    // Takes the highest f1 among all-samples rows (empty sample field, ",,") that are not best
    // rows. rfind from size - 3 skips the final best field and its comma: in "...,0.857143,0" it
    // finds the comma before 0.857143.
    for (const std::string& line : rows)
        if (line.find(",,") != std::string::npos && line.back() == '0')
            top = std::max(top, std::stod(line.substr(line.rfind(',', line.size() - 3) + 1)));
    const std::string& bestAll = rows[rows.size() - 3];
    // The all-samples best row has its ",," at position 4, after a four-character threshold such
    // as "0.50".
    EXPECT_EQ(bestAll.find(",,"), 4u) << bestAll;
    EXPECT_EQ(std::stod(bestAll.substr(bestAll.rfind(',', bestAll.size() - 3) + 1)), top) << bestAll;
    const std::vector<std::string> written = Lines(Slurp(chosen));
    ASSERT_EQ(written.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& best = rows[rows.size() - 2 + i];
        // Each written line is the best row's sample field, between the first comma at 4 and the
        // next, then "=" and the four-character threshold: "0.55,PATH,..." gives "PATH=0.55".
        EXPECT_EQ(written[1 + i],
                  best.substr(best.find(',') + 1, best.find(',', 5) - best.find(',') - 1) + "=" + best.substr(0, 4));
    }

    // The same pairs from a list (CR line ends, a blank line) or stdin.
    const std::string list = dir.Path("list");
    // The list gives input TAB annotations per line, with a CRLF end and a blank line, which must
    // parse the same as the --truth form.
    std::ofstream(list) << in1 << "\t" << truth1 << "\r\n\n" << in2 << "\t" << truth2 << "\n";
    const std::string panel = dir.Path("panel.png");
    const CliRun listed = Cli({"tune", "--inputs", list, "-f", "csv", "--plot", panel, sample, odd});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The same pairs must give byte-for-byte the same table.
    EXPECT_EQ(listed.out, both.out);
    EXPECT_EQ(PngSize(panel), "1600x900");  // the panel of the sums alone

    // A refused input is left out: the table is the other's, exit status 3.
    std::ofstream(list) << dir.Path("none.wav") << "\t" << truth2 << "\n" << in1 << "\t" << truth1 << "\n";
    const CliRun refused = Cli({"tune", "--inputs", list, "-f", "csv", sample, odd});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_EQ(refused.out, one.out);
    // A line without a tab is no pair: status 1 and a message naming file and line number 1.
    std::ofstream(list) << in1 << "\n";
    const CliRun bad = Cli({"tune", "--inputs", list, sample});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, list + ":1: expected INPUT<TAB>ANNOTATIONS, found '" + dir.Path("in1.wav") + "'\n");
    // Every annotation file is read before any search.
    const CliRun unread =
        Cli({"tune", "--truth", truth1, "--truth", dir.Path("no.csv"), in1, in2, "--samples", sample});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, dir.Path("no.csv") + ": cannot be read: No such file or directory\n");
}

TEST(CliQuoting, CsvAndJsonFields) {
    // Each row is a name, its csv field and its json string.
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
        // Bytes that are no UTF-8 become U+FFFD in json, one each; csv keeps them.
        {"caf\xe9.wav", "caf\xe9.wav", "\"caf\xef\xbf\xbd.wav\""},
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
         "\"\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"cut \xe2\x82", "cut \xe2\x82", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf0\x9f\x8e\xb5 \xe2\x82\xac", "\xf0\x9f\x8e\xb5 \xe2\x82\xac", "\"\xf0\x9f\x8e\xb5 \xe2\x82\xac\""},
    };
    // Each name is checked through both writers, with the row's name in the trace.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CsvField(row.text), row.csv);
        EXPECT_EQ(JsonString(row.text), row.json);
    }
}

// A result line is one line: a path with a line break (or that starts with
// a quote, so quoting stays unambiguous) is quoted and escaped.
TEST(CliQuoting, LineFields) {
    // Each row is a name and the text LineField must give; only a line break or a leading quote
    // makes it quote. Inside quotes a backslash is doubled too, so "a\n" with a real backslash
    // stays apart from an escaped line break.
    const struct {
        const char* text;
        const char* line;
    } rows[] = {
        {"/plain/a b.wav", "/plain/a b.wav"},
        {"C:\\x\\\"q\".wav", "C:\\x\\\"q\".wav"},
        {"two\nlines\r.wav", "\"two\\nlines\\r.wav\""},
        {"\"quoted\".wav", "\"\\\"quoted\\\".wav\""},
        {"a\\n\nb", "\"a\\\\n\\nb\""},
    };
    // Names without a line break or a leading quote must come back unchanged, backslashes and
    // inner quotes included.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LineField(row.text), row.line);
    }
}
