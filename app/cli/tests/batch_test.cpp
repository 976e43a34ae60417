// harkling-cli over many inputs: the built program on generated archives.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <fstream>
#include <sstream>
#include <thread>

#include "core_test_support.h"
#include "harkling_version.h"
#include "harkling_testdata/wav_writer.h"

using namespace coretest;

extern char** environ;

namespace {

struct CliResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Every file under `folder`, recursively.
void ListFiles(const std::string& folder, std::vector<std::string>& files) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            ListFiles(path, files);
        else
            files.push_back(path);
    }
    ::closedir(dir);
}

class BatchTest : public ::testing::Test {
protected:
    // Starts harkling-cli with `args`, stdout and stderr to files in the temp dir.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = {HARKLING_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, dir.Path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, dir.Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, HARKLING_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return pid;
    }
    CliResult Finish(pid_t pid) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        CliResult run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        run.out = ReadFile(dir.Path("stdout"));
        run.err = ReadFile(dir.Path("stderr"));
        return run;
    }
    CliResult Cli(const std::vector<std::string>& args) { return Finish(Start(args)); }

    // `count` inputs of `seconds`, the motif at different places; the first
    // two share their base name in different folders.
    std::vector<std::string> Archive(int count, double seconds) {
        ::mkdir(dir.Path("x").c_str(), 0755);
        ::mkdir(dir.Path("y").c_str(), 0755);
        std::vector<std::string> inputs;
        for (int i = 0; i < count; ++i) {
            const std::string name = i == 0 ? "x/rec.wav" : i == 1 ? "y/rec.wav" : "in" + std::to_string(i) + ".wav";
            testdata::Signal scene = Scene(seconds, motif, {0.5 + 0.25 * i}, 100 + i);
            testdata::MixAt(scene, other, testdata::SampleCount(seconds - 3.0, 44100));
            inputs.push_back(dir.Mono(name, scene));
        }
        return inputs;
    }

    static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    TempDir dir;
    testdata::Signal motif = Motif(3.0, 5);
    testdata::Signal other = Motif(2.0, 77);
    std::vector<std::string> samples = {dir.Mono("motif.wav", motif), dir.Mono("other.wav", other)};
};

// One run over an archive gives each input what a run of its own gives; a
// refused input is counted and named, and the others go on.
TEST_F(BatchTest, BatchEqualsSeparateRunsAndCountsRefusals) {
    std::vector<std::string> inputs = Archive(3, 12.0);
    const std::string bad = dir.Path("bad.wav");
    std::ofstream(bad) << "not a recording\n";
    inputs.insert(inputs.begin() + 1, bad);
    const std::vector<std::string> good = {inputs[0], inputs[2], inputs[3]};

    std::vector<std::string> separate;
    for (const std::string& input : good) {
        const CliResult run = Cli(With({"search", "-f", "csv", input}, samples));
        ASSERT_EQ(run.status, 0) << run.err;
        separate.push_back(run.out);
    }
    ASSERT_NE(separate[0], separate[1]);

    const std::string out = dir.Path("out");
    const CliResult toFolder =
        Cli(With(With({"search", "-f", "csv", "-o", out, "-j", "2"}, inputs), With({"--samples"}, samples)));
    EXPECT_EQ(toFolder.status, 3) << toFolder.err;
    EXPECT_EQ(toFolder.out, "");
    for (std::size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(good[i]);
        const std::string result = out + good[i] + ".csv";  // good[i] is absolute
        EXPECT_EQ(ReadFile(result), separate[i]);
        EXPECT_TRUE(Exists(result + ".done"));
    }
    std::vector<std::string> files;
    ListFiles(out, files);
    // A result and its record per searched input; the refused one's record
    // says so and vouches for no result.
    EXPECT_EQ(files.size(), 2 * good.size() + 1);
    EXPECT_NE(ReadFile(out + bad + ".csv.done").find("\nrefused "), std::string::npos);
    EXPECT_NE(toFolder.err.find(bad + ": not a RIFF"), std::string::npos) << toFolder.err;
    EXPECT_NE(toFolder.err.find("summary: inputs 4, searched 3, skipped 0, refused 1, incomplete 0, detections "),
              std::string::npos)
        << toFolder.err;

    // To stdout: one header, then each input's rows named by an input field.
    const CliResult toStdout = Cli(With(With({"search", "-f", "csv"}, inputs), With({"--samples"}, samples)));
    EXPECT_EQ(toStdout.status, 3);
    std::string expected = "input,";
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::istringstream rows(separate[i]);
        std::string row;
        std::getline(rows, row);
        if (i == 0) expected += row + "\n";
        while (std::getline(rows, row)) expected += good[i] + "," + row + "\n";
    }
    EXPECT_EQ(toStdout.out, expected);
}

// Any number of jobs writes the same bytes, in every format and for tones.
TEST_F(BatchTest, JobsDoNotChangeResults) {
    const std::vector<std::string> inputs = Archive(6, 10.0);
    for (const char* format : {"raven", "lines"}) {
        SCOPED_TRACE(format);
        const auto args = [&](const char* jobs) {
            return With(With({"search", "-f", format, "-j", jobs}, inputs), With({"--samples"}, samples));
        };
        const CliResult one = Cli(args("1"));
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_NE(one.out.find(samples[1]), std::string::npos) << one.out;
        EXPECT_EQ(Cli(args("2")).out, one.out);
        EXPECT_EQ(Cli(args("3")).out, one.out);
    }
    const CliResult tonesOne = Cli(With({"tones", "--digits", "-f", "json", "-j", "1"}, inputs));
    ASSERT_EQ(tonesOne.status, 0) << tonesOne.err;
    EXPECT_EQ(Cli(With({"tones", "--digits", "-f", "json", "-j", "2"}, inputs)).out, tonesOne.out);
}

// One input with many samples: spare jobs match slices of the patterns on
// their own threads, and the rows (times, order, scores) stay the bytes of
// one thread's.
TEST_F(BatchTest, JobsSplittingOneInputDoNotChangeResults) {
    testdata::Signal in = Scene(40.0, motif, {1.0, 21.0}, 7);
    std::vector<std::string> many = samples;
    for (int k = 0; k < 8; ++k) {
        const testdata::Signal sound = Motif(1.2 + 0.4 * k, 200 + std::uint64_t(k));
        testdata::MixAt(in, sound, testdata::SampleCount(2.0 + 4.3 * k, 44100));
        many.push_back(dir.Mono("m" + std::to_string(k) + ".wav", sound));
    }
    // Stretches of the input itself match where they were cut from and,
    // partly, nearby: many finds close together.
    for (int k = 0; k < 6; ++k) {
        const auto at = long(testdata::SampleCount(1.5 + 6.0 * k, 44100));
        const testdata::Signal cut(in.begin() + at,
                                   in.begin() + at + long(testdata::SampleCount(1.5 + 0.5 * k, 44100)));
        many.push_back(dir.Mono("cut" + std::to_string(k) + ".wav", cut));
    }
    // The same sound twice: both match in the same frame.
    many.push_back(dir.Mono("m0-again.wav", Motif(1.2, 200)));
    const std::string input = dir.Mono("long.wav", in);
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const auto args = [&](const char* jobs) {
            return With({"search", "-t", "0.35", "-f", format, "-j", jobs, input}, many);
        };
        const CliResult one = Cli(args("1"));
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_GE(std::count(one.out.begin(), one.out.end(), '\n'), 20) << one.out;
        EXPECT_EQ(Cli(args("2")).out, one.out);
        EXPECT_EQ(Cli(args("3")).out, one.out);
    }
}

// Batch progress moves within the inputs under way (the first figure drawn
// comes before any input ends), and the line stays one line rewritten in
// place, whatever runs at once: a warning gets a line of its own.
TEST_F(BatchTest, ProgressMovesWithinInputsAndStaysReadable) {
    std::vector<std::string> inputs = Archive(3, 10.0);
    // Its data chunk claims more than the file holds: searched, with a
    // warning and status 4.
    const testdata::Bytes pcm = testdata::Pcm16Bytes(testdata::ToPcm16(Scene(6.0, motif, {1.0}, 9)));
    testdata::WavBuilder()
        .Fmt(testdata::Pcm16Format(1, 44100))
        .DataHeader(std::uint32_t(pcm.size() + 8000))
        .Raw(pcm)
        .Save(dir.Path("short.wav"));
    inputs.insert(inputs.begin() + 1, dir.Path("short.wav"));
    const CliResult run = Cli(With(With({"search", "--progress", "-j", "2"}, inputs), With({"--samples"}, samples)));
    ASSERT_EQ(run.status, 4) << run.err;
    const std::regex progress(
        R"(\d/4 inputs +(\d+\.\d)%  elapsed \d+:\d\d(  [\d.]+x real time)?(  left \d+:\d\d)?   )");
    std::vector<double> figures;
    std::vector<std::string> lines;
    std::istringstream text(run.err);
    for (std::string line; std::getline(text, line);) {
        // What the terminal shows of the line: after the last \r. Every
        // drawing on the way must be a whole progress line or blank.
        const std::size_t last = line.rfind('\r');
        std::istringstream drawings(line.substr(0, last == std::string::npos ? 0 : last));
        for (std::string drawing; std::getline(drawings, drawing, '\r');) {
            std::smatch m;
            if (drawing.find_first_not_of(' ') == std::string::npos) continue;  // a line cleared
            ASSERT_TRUE(std::regex_match(drawing, m, progress)) << "[" << drawing << "]";
            figures.push_back(std::stod(m[1]));
        }
        lines.push_back(last == std::string::npos ? line : line.substr(last + 1));
    }
    ASSERT_GE(lines.size(), 3u) << run.err;
    ASSERT_FALSE(figures.empty()) << run.err;
    EXPECT_GT(figures.front(), 0.0);
    EXPECT_LT(figures.front(), 5.0) << "drawn before any input ended";
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()));
    std::smatch m;
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], m, progress)) << lines[lines.size() - 2];
    EXPECT_EQ(m[1], "100.0");
    EXPECT_EQ(lines.back().rfind("summary: inputs 4, searched 4,", 0), 0u) << lines.back();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "warning: " + inputs[1] + ": the file ends before its data chunk does"),
        1)
        << run.err;
}

// A run ended mid-way leaves complete results only; --resume searches the
// rest and ends where an unbroken run ends. Other options redo everything.
TEST_F(BatchTest, KilledRunLeavesCompleteFilesAndResumes) {
    const std::vector<std::string> inputs = Archive(8, 20.0);
    const auto args = [&](const std::string& out, std::vector<std::string> extra) {
        return With(With(With({"search", "-f", "json", "-j", "1", "-o", out}, extra), inputs),
                    With({"--samples"}, samples));
    };
    const std::string reference = dir.Path("reference");
    ASSERT_EQ(Cli(args(reference, {})).status, 0);

    const std::string out = dir.Path("out");
    const auto resultOf = [](const std::string& folder, const std::string& input) { return folder + input + ".jsonl"; };
    const pid_t pid = Start(args(out, {"--resume"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Exists(resultOf(out, inputs[0]) + ".done") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGTERM);
    const CliResult killed = Finish(pid);
    EXPECT_EQ(killed.status, 128 + SIGTERM) << killed.err;

    std::vector<std::string> files;
    ListFiles(out, files);
    std::size_t complete = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_EQ(file.find(".part"), std::string::npos) << "a temporary file was left";
        if (file.size() > 5 && file.compare(file.size() - 5, 5, ".done") == 0) continue;
        ++complete;
        EXPECT_TRUE(Exists(file + ".done"));
        EXPECT_EQ(ReadFile(file), ReadFile(reference + file.substr(out.size())));
    }
    ASSERT_GE(complete, 1u);
    ASSERT_LT(complete, inputs.size()) << "the run ended before the kill";

    const CliResult resumed = Cli(args(out, {"--resume"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("searched " + std::to_string(inputs.size() - complete) + ", skipped " +
                               std::to_string(complete) + ","),
              std::string::npos)
        << resumed.err;
    for (const std::string& input : inputs)
        EXPECT_EQ(ReadFile(resultOf(out, input)), ReadFile(resultOf(reference, input))) << input;

    const CliResult otherThreshold = Cli(args(out, {"--resume", "-t", "0.35"}));
    EXPECT_NE(otherThreshold.err.find("searched 8, skipped 0,"), std::string::npos) << otherThreshold.err;
}

}  // namespace

// A record names the version that wrote it; --resume trusts a result of
// another version of the same results generation and redoes one of another
// generation, or from before generations were recorded.
TEST_F(BatchTest, ResumeTrustsTheResultsGenerationNotTheVersion) {
    const std::vector<std::string> inputs = Archive(2, 12.0);
    const std::string out = dir.Path("out");
    const auto run = [&] {
        return Cli(With(With({"search", "-f", "csv", "--resume", "-o", out}, inputs), With({"--samples"}, samples)));
    };
    ASSERT_EQ(run().status, 0);
    const std::string version = std::string("version ") + kHarklingVersion + "\n";
    const std::string generation = "results " + std::to_string(kResultsGeneration) + "\n";
    std::vector<std::string> records;
    for (const std::string& input : inputs) records.push_back(out + input + ".csv.done");
    const std::string written = ReadFile(records[0]);
    ASSERT_NE(written.find(version), std::string::npos) << written;
    ASSERT_NE(written.find(generation), std::string::npos) << written;

    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string from, to;
        bool searchedAgain;
    } rows[] = {
        {"another version", version, "version 0.9.7\n", false},
        {"another generation", generation, "results " + std::to_string(kResultsGeneration + 1) + "\n", true},
        {"before generations", version + generation, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& record : records) {
            const std::string text = ReadFile(record);
            std::ofstream(record, std::ios::binary | std::ios::trunc) << replace(text, row.from, row.to);
        }
        const CliResult again = run();
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find(row.searchedAgain ? "searched 2, skipped 0," : "searched 0, skipped 2,"),
                  std::string::npos)
            << again.err;
        // A result searched again carries the current record.
        if (row.searchedAgain) { EXPECT_NE(ReadFile(records[0]).find(version + generation), std::string::npos); }
    }
}

// A result vouches only for the file it was made from: one reached by
// another name through a link, a result cut by hand or an input rewritten
// with its old size and time is searched again; an input now refused
// leaves no record that passes as current, and merge.sh fails on it; a
// name too long for its result is refused before the search.
TEST_F(BatchTest, ResultsVouchOnlyForWhatTheySaw) {
    const std::string out = dir.Path("out");
    ::mkdir(dir.Path("s").c_str(), 0755);
    ::mkdir(dir.Path("other").c_str(), 0755);
    ::mkdir(dir.Path("other/sub").c_str(), 0755);
    const std::string mine = dir.Mono("s/x.wav", Scene(8.0, motif, {1.0}, 1));
    const std::string theirs = dir.Mono("other/x.wav", Scene(8.0, motif, {4.0}, 2));
    ASSERT_EQ(::symlink(dir.Path("other/sub").c_str(), dir.Path("s/lnk").c_str()), 0);
    const std::string viaLink = dir.Path("s/lnk/../x.wav");  // other/x.wav to the system, s/x.wav by name
    // One input through a list, so the summary line tells whether it was skipped.
    const auto resumeOne = [&](const std::string& input) {
        std::ofstream(dir.Path("list")) << input << "\n";
        return Cli(With({"search", "-f", "csv", "-o", out, "--resume", "--inputs", dir.Path("list")}, samples));
    };
    const auto skipped = [](const CliResult& run) { return run.err.find("skipped 1,") != std::string::npos; };
    ASSERT_EQ(resumeOne(mine).status, 0);
    ASSERT_TRUE(skipped(resumeOne(mine))) << "the same file, unchanged: skipped";

    const CliResult other = resumeOne(viaLink);
    EXPECT_FALSE(skipped(other)) << other.err;
    EXPECT_NE(ReadFile(out + theirs + ".csv"), "");

    // The result cut by hand.
    const std::string result = out + mine + ".csv";
    const std::string whole = ReadFile(result);
    std::ofstream(result, std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_FALSE(skipped(resumeOne(mine)));
    EXPECT_EQ(ReadFile(result), whole);

    // The input rewritten with its old size and time.
    struct stat before {};
    ASSERT_EQ(::stat(mine.c_str(), &before), 0);
    dir.Mono("s/x.wav", Scene(8.0, motif, {5.0}, 3));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, mine.c_str(), times, 0), 0);
    const CliResult rewritten = resumeOne(mine);
    EXPECT_FALSE(skipped(rewritten)) << rewritten.err;
    EXPECT_NE(ReadFile(result), whole);

    // Now refused: its record says so, --resume searches it again and
    // merge.sh does not merge the old result.
    std::ofstream(mine, std::ios::binary) << "no recording";
    const CliResult refused = resumeOne(mine);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(ReadFile(result + ".done").find("\nrefused "), std::string::npos);
    const std::string merge = std::string(HARKLING_MERGE_SH) + " " + dir.Path("list") + " " + out + " csv >" +
                              dir.Path("merged") + " 2>" + dir.Path("merge-err");
    const int merged = std::system(merge.c_str());
    EXPECT_EQ(WIFEXITED(merged) ? WEXITSTATUS(merged) : -1, 1);
    EXPECT_NE(ReadFile(dir.Path("merge-err")).find(mine + ": refused: "), std::string::npos)
        << ReadFile(dir.Path("merge-err"));

    // Names: 244 bytes leave room for the result's temporary name; 250
    // leave none for "NAME.csv.done" and are refused before the search.
    const std::string fits = dir.Mono(std::string(240, 'f') + ".wav", Scene(4.0, motif, {0.5}, 4));
    const std::string tooLong = dir.Mono(std::string(246, 'l') + ".wav", Scene(4.0, motif, {0.5}, 5));
    const CliResult names = Cli(With({"search", "-f", "csv", "-o", out, fits, tooLong, "--samples"}, samples));
    EXPECT_EQ(names.status, 3) << names.err;
    EXPECT_NE(ReadFile(out + fits + ".csv"), "");
    EXPECT_NE(names.err.find(tooLong + ": cannot write "), std::string::npos) << names.err;
    EXPECT_NE(names.err.find("File name too long"), std::string::npos) << names.err;
    EXPECT_NE(names.err.find("searched 1, skipped 0, refused 1"), std::string::npos) << names.err;
}

// SIGINT while a plot is being written: the run ends with 128 + SIGINT, its
// temporary file goes, and the plot an earlier run left at that path stays
// as it was. The signal is sent once the temporary file is there; 60
// samples keep the drawing long enough to be caught.
TEST_F(BatchTest, InterruptedPlotLeavesTheEarlierOne) {
    const std::string input = dir.Mono("long.wav", Scene(20.0, motif, {2.0, 9.0}, 6));
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back(dir.Mono("s" + std::to_string(i) + ".wav", i % 2 ? other : motif));
    ::mkdir(dir.Path("plots").c_str(), 0755);
    for (const std::string kind : {"svg", "png"}) {
        SCOPED_TRACE(kind);
        const std::string plot = dir.Path("plots/plot." + kind);
        const std::string earlier = "an earlier plot\n";
        std::ofstream(plot, std::ios::binary) << earlier;
        const pid_t pid = Start(With({"plot", "-o", plot, input}, many));
        const auto temporary = [&] {
            std::vector<std::string> files;
            ListFiles(dir.Path("plots"), files);
            return std::count_if(files.begin(), files.end(), [](const std::string& f) {
                return f.size() > 5 && f.compare(f.size() - 5, 5, ".part") == 0;
            });
        };
        const auto ended = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool caught = false;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            if (temporary() > 0) {
                ::kill(pid, SIGINT);
                caught = true;
                break;
            }
        const CliResult run = Finish(pid);
        ASSERT_TRUE(caught) << "the plot was written before its temporary file was seen: " << run.err;
        EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
        EXPECT_EQ(temporary(), 0) << "a temporary file was left";
        EXPECT_EQ(ReadFile(plot), earlier);
    }
}
