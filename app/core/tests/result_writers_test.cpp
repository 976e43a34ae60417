// The result writers: Raven tables read back field by field, and the input
// field that batch output adds to every format with fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "result_export.h"
#include "result_writers.h"

namespace {

// Splits on every separator with getline, which drops a trailing empty piece: "a\tb\t" gives {"a",
// "b"}, and empty text gives no pieces.
std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    std::stringstream in(text);
    while (std::getline(in, piece, separator)) pieces.push_back(piece);
    return pieces;
}

// Every field, also an empty last one.
std::vector<std::string> Split(const std::string& line, char separator) {
    // Puts back the empty last field that getline drops, so "1\t2\t" gives {"1", "2", ""}, as a
    // Raven tone row with an empty Score needs.
    std::vector<std::string> fields = Pieces(line, separator);
    if (!line.empty() && line.back() == separator) fields.push_back("");
    return fields;
}

// A final newline adds no empty line, so a header plus two rows, each ending in "\n", counts as
// three lines.
std::vector<std::string> Lines(const std::string& text) { return Pieces(text, '\n'); }

// Runs `write` on a writer over a memory stream and returns what it wrote.
template <class Write>
std::string Written(OutputFormat format, bool inputField, Write write) {
    // open_memstream allocates the buffer itself, and buffer and size are only settled once the
    // stream is flushed or closed.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        // The writer goes out of scope before fclose, so anything it writes when it is destroyed
        // still reaches an open stream.
        CResultWriter writer(out, format, inputField);
        write(writer);
    }
    // Only after fclose do buffer and size hold the whole output; the buffer is then the caller's
    // to free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// The rate is fixed at 44100 Hz, and endSample is end seconds times the rate, truncated: 4.0 s
// gives 176400, as the CSV row below expects.
SoundRow Sound(std::uint32_t seconds, double start, double end, float score, int index, std::string sample) {
    SoundRow row;
    row.seconds = seconds;
    row.startSeconds = start;
    row.endSeconds = end;
    row.endSample = std::uint64_t(end * 44100);
    row.rate = 44100;
    row.score = score;
    row.index = index;
    row.sample = std::move(sample);
    return row;
}

ToneRow Code(double end, std::string code) {
    ToneRow row;
    row.endSeconds = end;
    row.index = 0;
    row.code = std::move(code);
    return row;
}

// No end sample or index is set here, so a key's CSV row has end_sample 0 and empty index and code
// fields.
ToneRow Key(double start, double end, char key) {
    ToneRow row;
    row.digit = true;
    row.startSeconds = start;
    row.endSeconds = end;
    row.rate = 8000;
    row.key = key;
    return row;
}

TEST(RavenTable, ReadBackColumnByColumn) {
    // Found later-first; the table lists them in the dialog's order.
    const std::vector<SoundRow> rows = {Sound(12, 9.2, 12.1, 0.8125f, 0, "/s/bird.wav"),
                                        Sound(4, 1.5, 4.25, 0.90625f, 1, "/s/frog\tcall.wav")};
    // The rows are passed later-first; the table sorts them by start. Without an input field,
    // Begin File is only the file name, and the tab inside the sample path becomes a space.
    const std::string text =
        Written(OutputFormat::Raven, false, [&](CResultWriter& w) { w.WriteSound("/archive/2024/site A.wav", rows); });
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    const std::vector<std::string> header = {"Selection",    "View",          "Channel",        "Begin Time (s)",
                                             "End Time (s)", "Low Freq (Hz)", "High Freq (Hz)", "Begin File",
                                             "Sample",       "Score"};
    EXPECT_EQ(Split(lines[0], '\t'), header);
    // Sound rows share one fixed band of 706.2 to 2102.5 Hz. Scores keep six decimals, so 0.90625f
    // gives "0.906250".
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Spectrogram 1", "1", "1.500000", "4.250000", "706.2", "2102.5", "site A.wav", "/s/frog call.wav",
         "0.906250"},
        {"2", "Spectrogram 1", "1", "9.200000", "12.100000", "706.2", "2102.5", "site A.wav", "/s/bird.wav",
         "0.812500"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const auto fields = Split(lines[r + 1], '\t');
        // Each row must have exactly as many fields as the header, including an empty last one.
        ASSERT_EQ(fields.size(), header.size()) << lines[r + 1];
        for (std::size_t c = 0; c < header.size(); ++c)
            EXPECT_EQ(fields[c], expected[r][c]) << "row " << r + 1 << ", " << header[c];
    }
}

// Tones share the table: the code or key names the row, no score, the
// selection numbers run on across inputs; the whole path names the input
// when a table holds several.
TEST(RavenTable, TonesAndSeveralInputs) {
    // Both inputs are named day1.wav, so with input fields Begin File carries the whole path.
    // Selection numbers continue 1, 2, 3 across the two calls.
    const std::string text = Written(OutputFormat::Raven, true, [&](CResultWriter& w) {
        w.WriteTones("/a/day1.wav", {Key(2.45, 2.5, '5'), Code(3.0, "5695")});
        w.WriteTones("/b/day1.wav", {Code(7.0, "12#")});
    });
    const auto lines = Lines(text);
    // There is one header for both calls plus three rows, so four lines.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0].rfind("Selection\t", 0), 0u);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Spectrogram 1", "1", "2.450000", "2.500000", "697.0", "1633.0", "/a/day1.wav", "tone key 5", ""},
        {"2", "Spectrogram 1", "1", "3.000000", "3.000000", "697.0", "1633.0", "/a/day1.wav", "tone code 5695", ""},
        {"3", "Spectrogram 1", "1", "7.000000", "7.000000", "697.0", "1633.0", "/b/day1.wav", "tone code 12#", ""},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(Split(lines[r + 1], '\t'), expected[r]) << lines[r + 1];
}

// With input fields every format that has fields names the input in every
// row; headers come once; lines get a heading per input, also without rows.
TEST(ResultWriter, InputFieldInEveryFormat) {
    const std::vector<SoundRow> rows = {Sound(4, 1.0, 4.0, 0.75f, 0, "/s/x.wav")};
    // The empty middle input checks that an input with no rows still gets its heading in the Lines
    // format and adds nothing elsewhere.
    auto batch = [&](OutputFormat format) {
        return Written(format, true, [&](CResultWriter& w) {
            w.WriteSound("/in/a,1.wav", rows);
            w.WriteSound("/in/empty.wav", {});
            w.WriteSound("/in/b.wav", rows);
        });
    };
    EXPECT_EQ(batch(OutputFormat::Lines),
              "/in/a,1.wav\n00:00:04      /s/x.wav\n/in/empty.wav\n"
              "/in/b.wav\n00:00:04      /s/x.wav\n");
    const auto csv = Lines(batch(OutputFormat::Csv));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], "input,time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate");
    // The input is quoted because it contains a comma. end_sample 176400 comes from 4.0 s at 44100
    // Hz.
    EXPECT_EQ(csv[1], "\"/in/a,1.wav\",00:00:04,4,1.000000,4.000000,176400,0.750000,1.0000,0,/s/x.wav,44100");
    EXPECT_EQ(csv[2].rfind("/in/b.wav,00:00:04,", 0), 0u) << csv[2];
    // JSON has no header line, just one object per find, so two lines for the two inputs with
    // rows.
    const auto json = Lines(batch(OutputFormat::Json));
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0].rfind("{\"input\":\"/in/a,1.wav\",\"time\":\"00:00:04\",", 0), 0u) << json[0];
    EXPECT_EQ(json[1].rfind("{\"input\":\"/in/b.wav\",", 0), 0u) << json[1];
    const std::string tail = ",\"sample\":\"/s/x.wav\",\"rate\":44100}";
    EXPECT_EQ(json[1].substr(json[1].size() - tail.size()), tail) << json[1];

    const std::string tones =
        Written(OutputFormat::Csv, true, [&](CResultWriter& w) { w.WriteTones("/in/t.wav", {Key(0.95, 1.0, '#')}); });
    // The duration is 1.0 - 0.95 = 0.05 s, and the time 00:00:00 comes from the 0.95 s start,
    // truncated.
    EXPECT_EQ(tones,
              "input,type,time,start_s,end_s,duration_s,end_sample,index,code,digit,rate\n"
              "/in/t.wav,digit,00:00:00,0.950000,1.000000,0.050000,0,,,#,8000\n");

    // A single search's output has no input field and keeps its header.
    EXPECT_EQ(Written(OutputFormat::Csv, false, [&](CResultWriter& w) { w.WriteSound("/in/a.wav", {}); }),
              "time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate\n");
}

// Long recordings: positions past 2^32 frames, hours past 24 and past 99
// (still in time order), in every field that carries them.
TEST(ResultWriter, DaysLongInputs) {
    SearchEvent event;
    event.seconds = 104166;
    // 5000000000 is past 2^32 = 4294967296. 5e9 / 48000 = 104166.667 s, and 104166 s = 28 h
    // (100800 s) + 56 min + 6 s.
    event.endSample = 5000000000;  // at 48 kHz: 28:56:06.667
    event.sampleRate = 48000;
    // start_s is the end minus the pattern length: 104166.666667 - 2.0 = 104164.666667.
    event.patternSeconds = 2.0;
    event.samplePath = "/s/x.wav";
    const SoundRow late = SoundRowFromEvent(event);
    // The rows are given out of order. The output is sorted by seconds (104166 < 359999 < 360000),
    // not by text, where "100:00:00" would sort before "28:…".
    const std::vector<SoundRow> rows = {Sound(360000, 0, 0, 0.5f, 0, "/s/b.wav"), late,
                                        Sound(359999, 0, 0, 0.5f, 0, "/s/a.wav")};
    EXPECT_EQ(Written(OutputFormat::Lines, false, [&](CResultWriter& w) { w.WriteSound("/in.flac", rows); }),
              "28:56:06      /s/x.wav\n99:59:59      /s/a.wav\n100:00:00      /s/b.wav\n");
    const auto csv =
        Lines(Written(OutputFormat::Csv, false, [&](CResultWriter& w) { w.WriteSound("/in.flac", {late}); }));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1], "28:56:06,104166,104164.666667,104166.666667,5000000000,0.000000,1.0000,0,/s/x.wav,48000");

    ToneSearchResult found;
    found.sampleRate = 8000;
    ToneDetection code;
    code.codeIndex = 0;
    code.code = "5695";
    // 5e9 / 8000 = 625000 s = 173 h (622800 s) + 2200 s, which is 36 min 40 s.
    code.endSample = 5000000000;  // 173:36:40 at 8 kHz
    found.detections.push_back(code);
    const std::string json = Written(OutputFormat::Json, false,
                                     [&](CResultWriter& w) { w.WriteTones("/in.flac", ToneRowsFromResult(found)); });
    EXPECT_EQ(json,
              "{\"type\":\"code\",\"time\":\"173:36:40\",\"start_s\":625000.000000,"
              "\"end_s\":625000.000000,\"duration_s\":0.000000,"
              "\"end_sample\":5000000000,\"index\":0,\"code\":\"5695\",\"rate\":8000}\n");
}

// A key press spans its press in every format: placed at its start, with
// its end and duration; a code stays a point at the block that completed it.
TEST(ResultWriter, KeyPressesSpanTheirPress) {
    const std::vector<ToneRow> rows = {Key(61.955, 62.005, '7'), Code(62.01, "57")};
    const auto text = [&](OutputFormat f) {
        return Written(f, false, [&](CResultWriter& w) { w.WriteTones("/in.wav", rows); });
    };
    // The key's time 00:01:01 is its 61.955 s start, truncated. 62.005 - 61.955 gives 50 ms, and
    // the code is placed at its own 62.01 s.
    EXPECT_EQ(text(OutputFormat::Lines), "00:01:01      digit 7 61.955-62.005 s (50 ms)\n00:01:02      57\n");
    // Audacity labels are start, tab, end, tab, text. A code's start equals its end.
    EXPECT_EQ(text(OutputFormat::Audacity), "61.955000\t62.005000\tdigit 7\n62.010000\t62.010000\t57\n");
    const auto csv = Lines(text(OutputFormat::Csv));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1], "digit,00:01:01,61.955000,62.005000,0.050000,0,,,7,8000");
    EXPECT_EQ(csv[2], "code,00:01:02,62.010000,62.010000,0.000000,0,0,57,,0");
}

TEST(ResultExport, LabelTrackPathNamesTheInput) {
    struct Case {
        const char* path;
        const char* input;
        int number;
        const char* expected;
    };
    // The input's name without its extension goes before the first dot of the output's file name,
    // so ".labels.txt" stays whole and dots in folders are ignored. Number 1 adds nothing, and
    // number 2 adds "-2".
    const Case cases[] = {
        {"/d/finds.txt", "/x/night.wav", 1, "/d/finds-night.txt"},
        {"/d/finds.labels.txt", "/x/night.flac", 1, "/d/finds-night.labels.txt"},
        {"/d/finds", "night", 1, "/d/finds-night"},
        {"/d.e/finds", "/x.y/night.wav", 2, "/d.e/finds-night-2"},
        {"finds.txt", "rel/night.wav", 1, "finds-night.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelTrackPath(c.path, c.input, c.number), c.expected) << c.path;
}

}  // namespace
