/*
 * Turns sound and tone detections into output lines in four formats, and holds the quoting helpers
 * each format needs. WriteSoundRows sorts its own copy of the rows by the dialog's result line
 * before writing, while WriteToneRows keeps the order it is given. Every line goes out through
 * Put, which adds the newline, and only CSV starts with a header line. Tone times shown as a clock
 * are the whole seconds of the row's end time.
 */
#include "detection_writer.h"

#include <algorithm>

#include "result_line.h"

namespace {

// Six decimals, used for every seconds value and score in the CSV, JSON and Audacity formats.
std::string Fixed6(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Drops the fraction, so 12.9 s becomes 12, the whole-second time the dialog shows.
std::uint32_t WholeSeconds(double seconds) { return std::uint32_t(seconds); }

// A digit reads "digit 5"; a code reads as its code string.
std::string ToneLabel(const ToneRow& row) {
    return row.digit ? std::string("digit ") + row.key : row.code;
}

// A label is one field of a tab-separated line.
std::string LabelText(std::string text) {
    // Each tab, CR and LF becomes a space; every other byte is kept.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Write errors are not checked here; main checks the error state of stdout once the command has
// finished.
void Put(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

}  // namespace

// Returned as is unless it holds a comma, quote, CR or LF; otherwise it is wrapped in quotes with
// each quote doubled, so a"b,c becomes "a""b,c".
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
    // Past the end byte() gives 0, which fails the continuation test, so a sequence cut short by
    // the string's end yields 0.
    const auto byte = [&](std::size_t k) { return k < text.size() ? std::uint8_t(text[k]) : 0; };
    const std::uint8_t b = byte(i);
    const auto tail = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and stray continuation bytes 0x80 to 0xBF
    // reach the final return 0.
    if (b >= 0xC2 && b <= 0xDF) return tail(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // After 0xE0 the second byte must be 0xA0 to 0xBF (no overlong form); after 0xED it must
        // be 0x80 to 0x9F (no surrogates).
        const std::uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return byte(i + 1) >= lo && byte(i + 1) <= hi && tail(i + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 the second byte must be 0x90 or more (no overlong form); after 0xF4 it must
        // be at most 0x8F (no code above U+10FFFF). Lead bytes 0xF5 and up return 0.
        const std::uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return byte(i + 1) >= lo && byte(i + 1) <= hi && tail(i + 2) && tail(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string LineField(const std::string& text) {
    // A quote or backslash inside the text leaves it plain; only a line break or a leading quote
    // forces quoting. Plain output therefore never starts with '"', and an empty text stays empty.
    const bool plain = text.find_first_of("\r\n") == std::string::npos && (text.empty() || text[0] != '"');
    if (plain) return text;
    // For example, a path a, LF, b is written as "a\nb", with a backslash and n in place of the
    // LF.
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

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = Utf8Length(text, i);
        // Only one byte is skipped, so the byte after a bad one is tried as a fresh start.
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";  // U+FFFD for each byte that is no UTF-8
            continue;
        }
        if (length > 1) {
            quoted.append(text, i, length);
            // Together with the loop's ++i, this moves past the whole sequence.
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

void WriteSoundRows(std::FILE* out, OutputFormat format, std::vector<SoundRow> rows) {
    // The dialog's list sorts whole lines; equal lines keep the order found.
    std::stable_sort(rows.begin(), rows.end(), [](const SoundRow& a, const SoundRow& b) {
        return FormatResultLine(a.seconds, a.sample) < FormatResultLine(b.seconds, b.sample);
    });
    if (format == OutputFormat::Csv) Put(out, "time,seconds,start_s,end_s,end_sample,score,index,sample");
    for (const SoundRow& r : rows) {
        const std::string time = FormatResultTime(r.seconds);
        switch (format) {
        // The sort used the raw sample, but the written line uses the LineField form of the path.
        case OutputFormat::Lines: Put(out, FormatResultLine(r.seconds, LineField(r.sample))); break;
        case OutputFormat::Csv:
            Put(out, time + ',' + std::to_string(r.seconds) + ',' + Fixed6(r.startSeconds) + ',' +
                         Fixed6(r.endSeconds) + ',' + std::to_string(r.endSample) + ',' +
                         Fixed6(r.score) + ',' + std::to_string(r.index) + ',' + CsvField(r.sample));
            break;
        case OutputFormat::Json:
            Put(out, "{\"time\":\"" + time + "\",\"seconds\":" + std::to_string(r.seconds) +
                         ",\"start_s\":" + Fixed6(r.startSeconds) + ",\"end_s\":" + Fixed6(r.endSeconds) +
                         ",\"end_sample\":" + std::to_string(r.endSample) + ",\"score\":" + Fixed6(r.score) +
                         ",\"index\":" + std::to_string(r.index) + ",\"sample\":" + JsonString(r.sample) + "}");
            break;
        case OutputFormat::Audacity:
            Put(out, Fixed6(r.startSeconds) + '\t' + Fixed6(r.endSeconds) + '\t' + LabelText(r.sample));
            break;
        }
    }
}

void WriteToneRows(std::FILE* out, OutputFormat format, const std::vector<ToneRow>& rows) {
    if (format == OutputFormat::Csv) Put(out, "type,time,end_s,end_sample,index,code,digit");
    for (const ToneRow& r : rows) {
        const std::string time = FormatResultTime(WholeSeconds(r.endSeconds));
        const std::string type = r.digit ? "digit" : "code";
        // The key is one character for a digit and empty for a code, so a code's CSV digit column
        // is empty.
        const std::string key(r.digit ? 1 : 0, r.key);
        switch (format) {
        case OutputFormat::Lines: Put(out, FormatResultLine(WholeSeconds(r.endSeconds), ToneLabel(r))); break;
        case OutputFormat::Csv:
            // The index column is left empty for digits.
            Put(out, type + ',' + time + ',' + Fixed6(r.endSeconds) + ',' + std::to_string(r.endSample) + ',' +
                         (r.digit ? "" : std::to_string(r.index)) + ',' + CsvField(r.code) + ',' +
                         CsvField(key));
            break;
        case OutputFormat::Json:
            // A digit's object carries only "digit"; a code's object carries "index" and "code".
            Put(out, "{\"type\":\"" + type + "\",\"time\":\"" + time + "\",\"end_s\":" + Fixed6(r.endSeconds) +
                         ",\"end_sample\":" + std::to_string(r.endSample) +
                         (r.digit ? ",\"digit\":" + JsonString(key)
                                  : ",\"index\":" + std::to_string(r.index) + ",\"code\":" + JsonString(r.code)) +
                         "}");
            break;
        case OutputFormat::Audacity:
            // A tone is a point label: its start and its end are both the deciding block's end.
            Put(out, Fixed6(r.endSeconds) + '\t' + Fixed6(r.endSeconds) + '\t' + LabelText(ToneLabel(r)));
            break;
        }
    }
}
