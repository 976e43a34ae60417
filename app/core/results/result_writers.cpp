/*
 * Turns sound-search events and tone-search detections into rows and writes them as plain lines,
 * CSV, JSON lines, Audacity labels or Raven selection tables. SoundRowFromEvent and
 * ToneRowsFromResult derive start and end seconds from sample counts and rates. CResultWriter's
 * WriteSound and WriteTones each call Begin first, which writes a format's header only on the
 * writer's first call and, for Lines with input fields, a line naming the input. The escaping
 * helpers keep each field from breaking its format's line or field structure. The header flag and
 * the Raven selection counter persist across calls, so several inputs share one header and one
 * numbering.
 */
#include "result_writers.h"

#include <algorithm>
#include <cmath>

#include "result_line.h"
#include "standard_detector.h"

namespace {

// The DTMF rows and columns span 697 to 1633 Hz.
constexpr double kDtmfLowHz = 697.0;
constexpr double kDtmfHighHz = 1633.0;

// Renders exactly `decimals` digits after the point, e.g. Fixed(1.23456, 3) gives "1.235".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Fixed6(double value) { return Fixed(value, 6); }

// Truncates toward zero, so 59.999 s becomes second 59.
std::uint32_t WholeSeconds(double seconds) { return std::uint32_t(seconds); }

// A code is shown by its code text alone; a key press gets its key, start and end to the
// millisecond and its rounded length, e.g. key '5' from 1.2 to 1.28 s gives "digit 5 1.200-1.280 s
// (80 ms)".
std::string ToneLabel(const ToneRow& row) {
    if (!row.digit) return row.code;
    const long ms = std::lround((row.endSeconds - row.startSeconds) * 1000.0);
    return std::string("digit ") + row.key + ' ' + Fixed(row.startSeconds, 3) + '-' + Fixed(row.endSeconds, 3) +
           " s (" + std::to_string(ms) + " ms)";
}

// A label is one field of a tab-separated line.
std::string LabelText(std::string text) {
    // Tabs and line breaks become spaces, so a label cannot split an Audacity or Raven row into
    // extra fields or lines.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Only '/' counts as a separator: "a/b/c.wav" gives "c.wav", and a path without one is returned
// whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Ten tab-separated columns, in the order PutSelection writes them.
const char* const kRavenHeader =
    "Selection\tView\tChannel\tBegin Time (s)\tEnd Time (s)\tLow Freq (Hz)\tHigh Freq (Hz)\t"
    "Begin File\tSample\tScore";

}  // namespace

// Accepts only the exact lowercase names OutputFormatName returns; an unknown name returns false
// and leaves `format` unchanged.
bool ParseOutputFormat(const std::string& text, OutputFormat& format) {
    if (text == "lines")
        format = OutputFormat::Lines;
    else if (text == "csv")
        format = OutputFormat::Csv;
    else if (text == "json")
        format = OutputFormat::Json;
    else if (text == "audacity")
        format = OutputFormat::Audacity;
    else if (text == "raven")
        format = OutputFormat::Raven;
    else
        return false;
    return true;
}

// The inverse of ParseOutputFormat; the empty string is reached only by a value outside the enum.
const char* OutputFormatName(OutputFormat format) {
    switch (format) {
    case OutputFormat::Lines: return "lines";
    case OutputFormat::Csv: return "csv";
    case OutputFormat::Json: return "json";
    case OutputFormat::Audacity: return "audacity";
    case OutputFormat::Raven: return "raven";
    }
    return "";
}

// Extensions without a leading dot; the Audacity and Raven ones have two parts, so their files
// still end in .txt.
const char* OutputExtension(OutputFormat format) {
    switch (format) {
    case OutputFormat::Lines: return "txt";
    case OutputFormat::Csv: return "csv";
    case OutputFormat::Json: return "jsonl";
    case OutputFormat::Audacity: return "labels.txt";
    case OutputFormat::Raven: return "selections.txt";
    }
    return "";
}

// A field holding a comma, quote, CR or LF is wrapped in quotes with each inner quote doubled,
// e.g. say "hi" becomes "say ""hi"""; any other field is returned unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: shortest
// form, no surrogates, at most U+10FFFF), or 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    // Reads past the end yield 0, which never passes the continuation test, so a sequence cut off
    // by the end of the text gives 0 instead of reading out of range.
    const auto byte = [&](std::size_t k) { return k < text.size() ? std::uint8_t(text[k]) : 0; };
    const std::uint8_t b = byte(i);
    const auto tail = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (b < 0x80) return 1;
    // C0 and C1 could only start overlong two-byte forms, so valid lead bytes begin at C2.
    if (b >= 0xC2 && b <= 0xDF) return tail(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // After E0 the second byte must be A0..BF, which rules out overlong forms; after ED it
        // must be 80..9F, which rules out the surrogates.
        const std::uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return byte(i + 1) >= lo && byte(i + 1) <= hi && tail(i + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After F0 the second byte must be 90..BF (no overlong form), after F4 80..8F (nothing
        // above U+10FFFF); F5..FF and lone continuation bytes fall through to 0.
        const std::uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return byte(i + 1) >= lo && byte(i + 1) <= hi && tail(i + 2) && tail(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

// Used for the Lines format: a field is quoted only when it holds a line break or starts with a
// quote, with backslash escapes inside, e.g. a path with a newline between a and b becomes "a\nb"
// on one line.
std::string LineField(const std::string& text) {
    // A plain field that began with '"' would read like a quoted one, so such a field is quoted
    // too.
    const bool plain = text.find_first_of("\r\n") == std::string::npos && (text.empty() || text[0] != '"');
    if (plain) return text;
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default: quoted += c;
        }
    }
    return quoted + '"';
}

// Keeps well-formed UTF-8 but replaces each invalid byte, each control byte below 0x20 and DEL
// with the replacement character, one per byte, e.g. a, tab, b gives a, replacement, b.
std::string ShownText(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0 || std::uint8_t(text[i]) < 0x20 || text[i] == 0x7F) {
            shown += "\xEF\xBF\xBD";
            continue;
        }
        shown.append(text, i, length);
        // Skips the sequence's continuation bytes; the loop's ++i then moves past the last one.
        i += length - 1;
    }
    return shown;
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";  // U+FFFD for each byte that is no UTF-8
            continue;
        }
        if (length > 1) {
            quoted.append(text, i, length);
            i += length - 1;
            continue;
        }
        const unsigned char c = std::uint8_t(text[i]);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                quoted += escape;
            } else {
                quoted += char(c);
            }
        }
    }
    return quoted + '"';
}

// The end comes from endSample over the rate, the start is the end minus the pattern's span
// clamped at 0, e.g. endSample 88200 at 44100 Hz with patternSeconds 1.5 gives end 2.0 and start
// 0.5. A zero rate gives 0.0 rather than dividing by zero.
SoundRow SoundRowFromEvent(const SearchEvent& e, const std::string& input) {
    SoundRow row;
    row.input = input;
    row.entry = e.sampleEntry;
    row.seconds = e.seconds;
    row.endSample = e.endSample;
    row.rate = e.sampleRate;
    row.channel = e.channel;
    row.endSeconds = e.sampleRate ? double(e.endSample) / e.sampleRate : 0.0;
    row.startSeconds = row.endSeconds > e.patternSeconds ? row.endSeconds - e.patternSeconds : 0.0;
    row.score = e.score;
    row.stretch = e.stretch;
    row.index = e.patternIndex;
    row.sample = e.samplePath;
    return row;
}

// One row per detection, in the result's order; the result's rate and channel apply to every row,
// and a zero rate makes both times 0.0.
std::vector<ToneRow> ToneRowsFromResult(const ToneSearchResult& result, const std::string& input) {
    std::vector<ToneRow> rows;
    rows.reserve(result.detections.size());
    for (const ToneDetection& d : result.detections) {
        ToneRow row;
        row.input = input;
        // Every kind other than Digit becomes a code row; ToneLabel and the writers branch only on
        // this flag.
        row.digit = d.kind == ToneDetection::Kind::Digit;
        row.endSample = d.endSample;
        row.rate = result.sampleRate;
        row.channel = result.channel;
        row.endSeconds = result.sampleRate ? double(d.endSample) / result.sampleRate : 0.0;
        row.startSeconds = result.sampleRate ? double(d.startSample) / result.sampleRate : 0.0;
        row.index = d.codeIndex;
        row.code = d.code;
        row.key = d.digit;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes exactly line.size() bytes, so embedded NUL bytes are kept, then one newline.
void CResultWriter::Put(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fputc('\n', m_out);
}

// The input's own field, ready to lead a row ("" without input fields).
std::string CResultWriter::InputFieldFor(const std::string& input) const {
    // CSV gets the escaped path and a comma, e.g. a,b.wav becomes "a,b.wav",; JSON gets an "input"
    // member ready to lead the object. Lines and Raven name the input elsewhere (Begin's line, the
    // Begin File column), and Audacity not at all.
    if (!m_inputField) return {};
    switch (m_format) {
    case OutputFormat::Csv: return CsvField(input) + ',';
    case OutputFormat::Json: return "\"input\":" + JsonString(input) + ',';
    default: return {};
    }
}

// The header goes out once per writer, so a CSV or Raven file holding many inputs has one header;
// JSON and Audacity have none. With input fields, Lines prints the input's name before its rows on
// every call, even when it has no rows.
void CResultWriter::Begin(const std::string& input, const char* csvHeader) {
    if (!m_headerDone) {
        m_headerDone = true;
        const std::string lead = m_inputField ? "input," : "";
        if (m_format == OutputFormat::Csv) Put(lead + csvHeader);
        if (m_format == OutputFormat::Raven) Put(kRavenHeader);
    }
    if (m_inputField && m_format == OutputFormat::Lines) Put(LineField(input));
}

// Selections are numbered from 1 across all calls of the writer, so they stay unique in a file
// with many inputs; times get 6 decimals and frequencies 1.
void CResultWriter::PutSelection(int channel, double begin, double end, double lowHz, double highHz,
                                 const std::string& file, const std::string& sample, const std::string& score) {
    Put(std::to_string(++m_selection) + "\tSpectrogram 1\t" + std::to_string(channel) + '\t' + Fixed6(begin) + '\t' +
        Fixed6(end) + '\t' + Fixed(lowHz, 1) + '\t' + Fixed(highHz, 1) + '\t' + file + '\t' + sample + '\t' + score);
}

// Rows are taken by value because they are sorted in place.
void CResultWriter::WriteSound(const std::string& input, std::vector<SoundRow> rows) {
    Begin(input, "time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate");
    // By time, then path as bytes: the order of the dialog's sorted lines,
    // also past 99 hours where "100:00:00" would sort before "99:59:59".
    // Equal rows keep the order found.
    std::stable_sort(rows.begin(), rows.end(), [](const SoundRow& a, const SoundRow& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.sample < b.sample;
    });
    const std::string lead = InputFieldFor(input);
    // Every Raven selection of a sound spans the same band, the detector's analysis bands.
    const standard_detector::BandSpan bands = standard_detector::AnalysisBands();
    // The Raven Begin File column holds the whole input path when input fields are on, otherwise
    // its base name.
    const std::string file = LabelText(m_inputField ? input : BaseName(input));
    for (const SoundRow& r : rows) {
        const std::string time = FormatResultTime(r.seconds);
        switch (m_format) {
        // The sample path goes through LineField, so a path with a line break still fills one
        // line.
        case OutputFormat::Lines: Put(FormatResultLine(r.seconds, LineField(r.sample))); break;
        case OutputFormat::Csv:
            // Columns in the header's order; `seconds` appears both as the formatted time and as
            // an integer.
            Put(lead + time + ',' + std::to_string(r.seconds) + ',' + Fixed6(r.startSeconds) + ',' +
                Fixed6(r.endSeconds) + ',' + std::to_string(r.endSample) + ',' + Fixed6(r.score) + ',' +
                Fixed(r.stretch, 4) + ',' + std::to_string(r.index) + ',' + CsvField(r.sample) + ',' +
                std::to_string(r.rate));
            break;
        case OutputFormat::Json:
            Put("{" + lead + "\"time\":\"" + time + "\",\"seconds\":" + std::to_string(r.seconds) +
                ",\"start_s\":" + Fixed6(r.startSeconds) + ",\"end_s\":" + Fixed6(r.endSeconds) +
                ",\"end_sample\":" + std::to_string(r.endSample) + ",\"score\":" + Fixed6(r.score) +
                ",\"stretch\":" + Fixed(r.stretch, 4) + ",\"index\":" + std::to_string(r.index) +
                ",\"sample\":" + JsonString(r.sample) + ",\"rate\":" + std::to_string(r.rate) + "}");
            break;
        case OutputFormat::Audacity:
            // Audacity labels are start, end and label with no header.
            Put(Fixed6(r.startSeconds) + '\t' + Fixed6(r.endSeconds) + '\t' + LabelText(r.sample));
            break;
        case OutputFormat::Raven:
            PutSelection(r.channel, r.startSeconds, r.endSeconds, bands.lowHz, bands.highHz, file, LabelText(r.sample),
                         Fixed6(r.score));
            break;
        }
    }
}

void CResultWriter::WriteTones(const std::string& input, const std::vector<ToneRow>& rows) {
    Begin(input, "type,time,start_s,end_s,duration_s,end_sample,index,code,digit,rate");
    const std::string lead = InputFieldFor(input);
    const std::string file = LabelText(m_inputField ? input : BaseName(input));
    for (const ToneRow& r : rows) {
        // A key press is placed at its start, a code at its end.
        const std::uint32_t seconds = WholeSeconds(r.digit ? r.startSeconds : r.endSeconds);
        const std::string time = FormatResultTime(seconds);
        const std::string type = r.digit ? "digit" : "code";
        // Empty for a code and one character for a key press, so a code's CSV digit column is
        // empty.
        const std::string key(r.digit ? 1 : 0, r.key);
        // For a code the start shown is its end, so its start_s equals end_s and its duration is
        // 0: a code is reported as an instant at its end.
        const std::string start = Fixed6(r.digit ? r.startSeconds : r.endSeconds);
        const std::string duration = Fixed6(r.digit ? r.endSeconds - r.startSeconds : 0.0);
        switch (m_format) {
        case OutputFormat::Lines: Put(FormatResultLine(seconds, ToneLabel(r))); break;
        case OutputFormat::Csv:
            // The index column is left empty for key presses.
            Put(lead + type + ',' + time + ',' + start + ',' + Fixed6(r.endSeconds) + ',' + duration + ',' +
                std::to_string(r.endSample) + ',' + (r.digit ? "" : std::to_string(r.index)) + ',' + CsvField(r.code) +
                ',' + CsvField(key) + ',' + std::to_string(r.rate));
            break;
        case OutputFormat::Json:
            // A key press carries "digit", a code "index" and "code", never both.
            Put("{" + lead + "\"type\":\"" + type + "\",\"time\":\"" + time + "\",\"start_s\":" + start +
                ",\"end_s\":" + Fixed6(r.endSeconds) + ",\"duration_s\":" + duration +
                ",\"end_sample\":" + std::to_string(r.endSample) +
                (r.digit ? ",\"digit\":" + JsonString(key)
                         : ",\"index\":" + std::to_string(r.index) + ",\"code\":" + JsonString(r.code)) +
                ",\"rate\":" + std::to_string(r.rate) + "}");
            break;
        case OutputFormat::Audacity:
            Put(start + '\t' + Fixed6(r.endSeconds) + '\t' + LabelText(r.digit ? "digit " + key : r.code));
            break;
        case OutputFormat::Raven:
            // A code becomes a zero-length selection at its end; every tone selection spans the
            // DTMF band and has no score.
            PutSelection(r.channel, r.digit ? r.startSeconds : r.endSeconds, r.endSeconds, kDtmfLowHz, kDtmfHighHz,
                         file, r.digit ? "tone key " + key : "tone code " + LabelText(r.code), "");
            break;
        }
    }
}
