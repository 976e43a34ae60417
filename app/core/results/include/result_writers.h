#pragma once
// Writes search results in the output formats both faces offer (the command
// line's -f, the dialog's Export):
//   lines     the dialog's result lines: "HH:MM:SS", six spaces, the sample
//             path (tones: the code, or "digit D 12.340-12.390 s (50 ms)"
//             with the key press's start, end and duration, the time
//             being its start); sound rows sorted as the
//             dialog's sorted list sorts them, as plain byte strings. A path
//             with a line break, or starting with '"', is written quoted
//             with \" \\ \n \r escapes (LineField) so a row stays one line.
//   csv       a header line, then one row per detection (RFC 4180 quoting;
//             the path's bytes as they are). `stretch` is the find's span
//             over the sample's (four decimals; 1.0000 but for the landmark
//             matcher, which finds sounds played up to 1.5 % slower or
//             faster). The last column, `rate`, is the input's own rate,
//             the unit of `end_sample`.
//   json      one JSON object per line, valid UTF-8: bytes of a path that
//             are no UTF-8 become U+FFFD each; the csv columns as fields,
//             in the same order.
//   audacity  a label track: start TAB end TAB label, seconds with six
//             decimals (code labels are points at the deciding block's end,
//             key presses span the press).
//   raven     a Raven selection table, tab-separated: Selection, View,
//             Channel, Begin Time (s), End Time (s), Low Freq (Hz),
//             High Freq (Hz), Begin File, Sample, Score; one row per
//             detection, View "Spectrogram 1", Channel the input's channel
//             heard (1-based; 1 for a mix or a mono file), the frequencies
//             spanning the analysis bands (sounds: the two band-pass bands'
//             half-power edges; tones: the DTMF rows and columns, 697 to
//             1633 Hz). Begin File is the input's base name; Sample is the
//             sample path, or "tone code 5695" / "tone key 5" with an empty
//             Score. Selections are numbered from 1 through the whole table.
// Every format lists the rows in the same order.
//
// One writer serves one output: headers (csv, raven) go out once, before the
// first rows, even when there are none. With `inputField` every row also
// names its input: csv and json get an `input` field first, raven's Begin
// File holds the whole path, and lines get the input path as a heading
// line before each input's rows. Audacity labels have no fields and stay as
// they are.
//
//   CResultWriter writer(stdout, OutputFormat::Csv);
//   writer.WriteSound("/data/in.wav", rows);

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "result_rows.h"

enum class OutputFormat { Lines, Csv, Json, Audacity, Raven };

// "lines", "csv", "json", "audacity", "raven"; false for anything else.
bool ParseOutputFormat(const std::string& text, OutputFormat& format);
// The name ParseOutputFormat reads, and the file name extension of each:
// "txt", "csv", "jsonl", "labels.txt", "selections.txt".
const char* OutputFormatName(OutputFormat format);
const char* OutputExtension(OutputFormat format);

class CResultWriter {
public:
    CResultWriter(std::FILE* out, OutputFormat format, bool inputField = false)
        : m_out(out), m_format(format), m_inputField(inputField) {}

    // Sorts `rows` into the dialog's order, then writes them.
    void WriteSound(const std::string& input, std::vector<SoundRow> rows);
    // Writes `rows` in the order given (the order they were found).
    void WriteTones(const std::string& input, const std::vector<ToneRow>& rows);

private:
    void Begin(const std::string& input, const char* csvHeader);
    void Put(const std::string& line);
    void PutSelection(int channel, double begin, double end, double lowHz, double highHz, const std::string& file,
                      const std::string& sample, const std::string& score);
    std::string InputFieldFor(const std::string& input) const;

    std::FILE* m_out;
    OutputFormat m_format;
    bool m_inputField;
    bool m_headerDone = false;
    unsigned long long m_selection = 0;  // raven: last selection number written
};

// Quoting helpers, exposed for tests.
std::string CsvField(const std::string& text);
std::string JsonString(const std::string& text);
std::string LineField(const std::string& text);
// `text` for showing where only UTF-8 is taken (plots): U+FFFD for each
// byte that is no UTF-8 and for each control character.
std::string ShownText(const std::string& text);
