// The three annotation formats read back to the same marks; malformed
// lines are refused with the file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "annotations.h"
#include "core_test_support.h"

namespace {

// Every row of FormatsReadBack must yield these three marks in this order. The second label holds
// a comma and a space, and the third has start equal to end and keeps its ".wav". All the times
// are exact in binary, so the exact comparisons below hold whatever path the parser takes.
const std::vector<Annotation> kExpected = {
    {1.5, 3.25, "bell"}, {10, 12, "chirp, long.wav"}, {20.125, 20.125, "bell.wav"}};

// The rows hide extra lines that must not become marks, since exactly three are expected. Audacity
// has a backslash line carrying frequencies and a CR LF ending. Raven lists selection 1 in two
// views. The reordered CSV has a blank line.
TEST(Annotations, FormatsReadBack) {
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"audacity", "1.5\t3.25\tbell\n\\\t300\t2000\n10\t12\tchirp, long.wav\r\n20.125\t20.125\tbell.wav\n"},
        {"raven, Sample column, two views per selection",
         "Selection\tView\tChannel\tBegin Time (s)\tEnd Time (s)\tLow Freq (Hz)\tHigh Freq (Hz)\tSample\tScore\n"
         "1\tWaveform 1\t1\t1.5\t3.25\t0\t0\tbell\t0.9\n"
         "1\tSpectrogram 1\t1\t1.5\t3.25\t300\t2000\tbell\t0.9\n"
         "2\tSpectrogram 1\t1\t10\t12\t300\t2000\tchirp, long.wav\t\n"
         "3\tSpectrogram 1\t1\t20.125\t20.125\t300\t2000\tbell.wav\t\n"},
        {"raven, Annotation column",
         "Selection\tBegin Time (s)\tEnd Time (s)\tAnnotation\tNotes\n1\t1.5\t3.25\tbell\tx\n"
         "2\t10\t12\tchirp, long.wav\t\n3\t20.125\t20.125\tbell.wav\ty\n"},
        {"raven, last column",
         "Begin Time (s)\tEnd Time (s)\tSpecies\n1.5\t3.25\tbell\n10\t12\tchirp, long.wav\n"
         "20.125\t20.125\tbell.wav\n"},
        {"csv with a header in another order",
         "label,end,start\nbell,3.25,1.5\n\"chirp, long.wav\",12,10\n\n\"bell.wav\",20.125,20.125\n"},
        {"csv without a header", "1.5,3.25,bell\n10,12,\"chirp, long.wav\"\n20.125,20.125,bell.wav\n"},
        {"csv saved as \"CSV UTF-8\": a byte-order mark before the header",
         "\xEF\xBB\xBFstart,end,label\n1.5,3.25,bell\n10,12,\"chirp, long.wav\"\n20.125,20.125,bell.wav\n"},
    };
    // An ASSERT failing inside this loop returns from the whole test, so the rows after it go
    // unchecked. SCOPED_TRACE names the row that failed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The second argument is only the name put in front of error messages; no file is opened.
        const AnnotationFile f = ParseAnnotations(r.text, "marks.txt");
        ASSERT_TRUE(f.ok) << f.error;
        ASSERT_EQ(f.annotations.size(), kExpected.size());
        for (std::size_t i = 0; i < kExpected.size(); ++i) {
            EXPECT_EQ(f.annotations[i].start, kExpected[i].start) << i;
            EXPECT_EQ(f.annotations[i].end, kExpected[i].end) << i;
            EXPECT_EQ(f.annotations[i].label, kExpected[i].label) << i;
        }
    }
}

TEST(Annotations, RefusesMalformedLines) {
    struct Row {
        std::string text;
        const char* error;
    } rows[] = {
        {"1\t2\tbell\n3\t2.5\tbell\n", "marks.txt:2: end before start"},
        {"1\tx\tbell\n", "marks.txt:1: start and end must be seconds (numbers, not negative)"},
        {"-1\t2\tbell\n", "marks.txt:1: start and end must be seconds (numbers, not negative)"},
        {"1\t2\n", "marks.txt:1: expected 3 fields, found 2"},
        {"1\t2\t \n", "marks.txt:1: no label"},
        {"start,end,label\n1,2,\"bell\n", "marks.txt:2: unterminated quote"},
        {"begin,stop,name\n1,2,bell\n", "marks.txt:1: a CSV header needs the columns start, end and label"},
        // A first row that is a number, only not a time, is a row, not a header.
        {"-5,2,bell\n", "marks.txt:1: start and end must be seconds (numbers, not negative)"},
        {"nan,2,bell\n", "marks.txt:1: start and end must be seconds (numbers, not negative)"},
        {"Selection\tBegin Time (s)\tLabel\n1\t2\tbell\n",
         "marks.txt:1: a Raven table needs the columns Begin Time (s) and End Time (s)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const AnnotationFile f = ParseAnnotations(r.text, "marks.txt");
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.error, r.error);
    }
    // The message ends with the system's text for a missing file, so ReadAnnotations reports the
    // open failure rather than an empty list.
    EXPECT_EQ(ReadAnnotations("/nonexistent/marks.txt").error,
              "/nonexistent/marks.txt: cannot be read: No such file or directory");
}

// Two Raven tables joined both number their selections from 1: rows are
// one selection only when number, times, channel and label agree (the
// views Raven repeats), so no annotation of the second table is lost.
TEST(Annotations, JoinedRavenTablesKeepEverySelection) {
    // Six rows give four marks. Selection 1 at 1.5 s in two views is one mark, and selection 2 is
    // one. Selection 1 at 30 s in two views is another, because its times differ from the first
    // selection 1. Selection 1 at 30 s on channel 2 is a fourth, because its channel differs.
    const std::string header = "Selection\tView\tChannel\tBegin Time (s)\tEnd Time (s)\tSample\n";
    const std::string text = header + "1\tSpectrogram 1\t1\t1.5\t3.25\tbell\n1\tWaveform 1\t1\t1.5\t3.25\tbell\n" +
                             "2\tSpectrogram 1\t1\t10\t12\tbell\n" +
                             "1\tSpectrogram 1\t1\t30\t31\tbell\n1\tWaveform 1\t1\t30\t31\tbell\n" +
                             "1\tSpectrogram 1\t2\t30\t31\tbell\n";
    const AnnotationFile f = ParseAnnotations(text, "joined.txt");
    ASSERT_TRUE(f.ok) << f.error;
    ASSERT_EQ(f.annotations.size(), 4u);
    EXPECT_EQ(f.annotations[2].start, 30.0);
    EXPECT_EQ(f.annotations[3].start, 30.0);
}

// A file is read a line at a time, never whole: what it gives is what its
// text gives, with lines across the 64 KiB reads (a CR LF cut between its
// two bytes, the last line without a line break) and a bad line's number
// counted across them.
TEST(Annotations, FileReadInPiecesReadsAsItsText) {
    // Rows up to the first read's end, the last one's CR as its final byte.
    const auto across = [](std::string text, const std::string& row, const std::string& last) {
        while (text.size() + 2 * row.size() < 65536) text += row;
        // The loop leaves text shorter than 65536 minus the row's length, so head stays below
        // 65536 as long as `last` is no longer than `row`.
        const std::size_t head = text.size() + last.size();
        // The padding makes text, last, the x's and the CR exactly 65536 bytes. The CR is then the
        // last byte of the first read and the LF the first byte of the next. The padded line's
        // label is "bell" followed by the x's.
        return text + last + std::string(65535 - head, 'x') + "\r\n";
    };
    const std::string raven = "Selection\tView\tChannel\tBegin Time (s)\tEnd Time (s)\tSample\n";
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"audacity", across("", "1.5\t3.25\tbell\r\n", "2\t3\tbell") + "4\t5\tbell\r\n6\t7\tchirp"},
        {"raven, a selection across the reads repeated in another view",
         [&] {
             const std::string text =
                 across(raven, "1\tSpectrogram 1\t1\t1.5\t3.25\tbell\n", "2\tSpectrogram 1\t1\t2\t3\tbell");
             // Searching back from size - 3 skips the final CR LF, so the substring is the padded
             // last line together with its line break.
             std::string repeated = text.substr(text.rfind('\n', text.size() - 3) + 1);
             // Replacing the 11 characters of "Spectrogram" with "Waveform" makes the same
             // selection in another view. It lands just after the read boundary and must merge
             // with the row cut across it.
             repeated.replace(repeated.find("Spectrogram"), 11, "Waveform");
             return text + repeated + "3\tSpectrogram 1\t1\t4\t5\tbell";
         }()},
        {"csv with a byte-order mark",
         across("\xEF\xBB\xBFstart,end,label\n", "1.5,3.25,bell\n", "2,3,bell") + "4,5,\"bell, long\"\n"},
        {"a bad line after the first read", across("", "1\t2\tbell\n", "2\t3\tbell") + "5\t4\tbell\n"},
        {"raven, 5000 selections in two views each",
         [&] {
             // This gives 10000 rows that must collapse to 5000 marks, as checked after the loop.
             std::string text = raven;
             for (int i = 1; i <= 5000; ++i)
                 for (const char* view : {"Spectrogram 1", "Waveform 1"})
                     text += std::to_string(i) + '\t' + view + "\t1\t" + std::to_string(i) + "\t" +
                             std::to_string(i + 1) + "\tbell\n";
             return text;
         }()},
    };
    // Read from a file (its lines counted first) and from a pipe (not).
    coretest::TempDir dir;
    const std::string path = dir.Path("marks.txt"), pipe = dir.Path("pipe.txt");
    // The FIFO has no size, so reading it cannot rely on counting lines beforehand.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::ofstream(path, std::ios::binary) << r.text;
        // Opening a FIFO for writing blocks until a reader opens it, so the write runs on its own
        // thread while ReadAnnotations reads. The temporary stream closes at the end of the
        // statement, which gives the reader end of file.
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << r.text; });
        const AnnotationFile piped = ReadAnnotations(pipe);
        writer.join();
        // Parsing the text under the file's own path lets the file's error be compared with it as
        // whole strings.
        const AnnotationFile text = ParseAnnotations(r.text, path), file = ReadAnnotations(path);
        EXPECT_EQ(file.ok, text.ok);
        EXPECT_EQ(file.error, text.error);
        // The pipe's error must match the text's error, with only the leading path swapped.
        EXPECT_EQ(piped.error, text.ok ? "" : pipe + text.error.substr(path.size()));
        ASSERT_EQ(file.annotations.size(), text.annotations.size());
        ASSERT_EQ(piped.annotations.size(), text.annotations.size());
        for (std::size_t i = 0; i < text.annotations.size(); ++i) {
            for (const AnnotationFile* read : {&file, &piped}) {
                EXPECT_EQ(read->annotations[i].start, text.annotations[i].start) << i;
                EXPECT_EQ(read->annotations[i].end, text.annotations[i].end) << i;
                EXPECT_EQ(read->annotations[i].label, text.annotations[i].label) << i;
            }
        }
    }
    EXPECT_EQ(ParseAnnotations(rows[4].text, path).annotations.size(), 5000u);
}

}  // namespace
