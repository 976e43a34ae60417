#pragma once
// Writes detections to stdout in one of the output formats:
//   lines     the dialog's result lines: "HH:MM:SS", six spaces, the sample
//             path (tones: the code, or "digit D"); sound rows sorted as the
//             dialog's sorted list sorts them, as plain byte strings. A path
//             with a line break, or starting with '"', is written quoted
//             with \" \\ \n \r escapes (LineField) so a row stays one line.
//   csv       a header line, then one row per detection (RFC 4180 quoting;
//             the path's bytes as they are).
//   json      one JSON object per line, valid UTF-8: bytes of a path that
//             are no UTF-8 become U+FFFD each.
//   audacity  a label track: start TAB end TAB label, seconds with six
//             decimals (tone labels are points at the deciding block's end).
// Every format lists the rows in the same order.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"

struct SoundRow {
    std::uint32_t seconds = 0;    // block end, whole seconds (the dialog's time)
    double startSeconds = 0.0;    // endSeconds - the pattern's span, at least 0
    double endSeconds = 0.0;      // endSample / rate
    std::uint64_t endSample = 0;
    float score = 0.0f;
    int index = 0;                // pattern index, learning order
    std::string sample;           // path as given
};

struct ToneRow {
    bool digit = false;
    double endSeconds = 0.0;
    std::uint64_t endSample = 0;
    int index = -1;               // code index (codes only)
    std::string code;             // codes only
    char key = 0;                 // digits only
};

// Sorts `rows` into the dialog's order, then writes them.
void WriteSoundRows(std::FILE* out, OutputFormat format, std::vector<SoundRow> rows);
// Writes `rows` in the order given (the order they were found).
void WriteToneRows(std::FILE* out, OutputFormat format, const std::vector<ToneRow>& rows);

// Quoting helpers, exposed for tests.
std::string CsvField(const std::string& text);
std::string JsonString(const std::string& text);
std::string LineField(const std::string& text);
