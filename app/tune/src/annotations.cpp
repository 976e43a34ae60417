#include "annotations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "text_input.h"

namespace {

std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r") - first + 1));
}

std::vector<std::string> SplitTabs(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return fields;
        from = tab + 1;
    }
}

// One CSV line (RFC 4180 quotes, no line breaks inside a field); false when
// a quote is left open.
bool SplitCsv(std::string_view line, std::vector<std::string>& fields) {
    fields.assign(1, std::string());
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += '"', ++i;
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether `field` reads as a number at all (negative, nan, inf too): a
// line starting so is a row, never a header.
bool IsNumber(const std::string& field) {
    const std::string text = Trim(field);
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool ParseSeconds(const std::string& field, double& value) {
    const std::string text = Trim(field);
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(value) && value >= 0.0;
}

int FindColumn(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (Lower(Trim(header[i])) == Lower(name)) return int(i);
    return -1;
}

// The selections of a Raven table kept so far, to tell a view Raven
// repeats from a new selection without a copy of every row's text: an
// open-addressed table of row numbers, and per kept row a hash of its
// selection number and channel. A row repeats a kept one when both agree
// and so do its times and label.
class CSeenSelections {
public:
    // Room for `rows` kept rows without growing (the table at most three
    // quarters full).
    void Reserve(std::size_t rows) {
        m_ids.reserve(rows);
        const std::size_t size = rows + rows / 3 + 2;  // 4 * rows <= 3 * size
        if (size > m_slots.size()) Rehash(size, {});
    }

    // True when `a` repeats a kept row; otherwise it is remembered as kept
    // row `index` (the caller keeps it) and false.
    bool Repeats(std::string_view selectionAndChannel, const Annotation& a, const std::vector<Annotation>& kept,
                 std::size_t index) {
        const std::uint32_t id = std::uint32_t(std::hash<std::string_view>{}(selectionAndChannel));
        if (4 * (m_count + 1) > 3 * m_slots.size()) Rehash(std::max<std::size_t>(1024, 2 * m_slots.size()), kept);
        for (std::size_t at = Slot(id, a);; at = at + 1 == m_slots.size() ? 0 : at + 1) {
            const std::uint32_t row = m_slots[at];
            if (row == 0) {
                m_slots[at] = std::uint32_t(index + 1);
                if (m_ids.size() <= index) m_ids.resize(index + 1);
                m_ids[index] = id;
                ++m_count;
                return false;
            }
            const Annotation& k = kept[row - 1];
            if (m_ids[row - 1] == id && k.start == a.start && k.end == a.end && k.label == a.label) return true;
        }
    }

private:
    std::size_t Slot(std::uint32_t id, const Annotation& a) const {
        std::uint64_t start = 0, end = 0;
        std::memcpy(&start, &a.start, sizeof start);
        std::memcpy(&end, &a.end, sizeof end);
        const std::uint64_t h = std::hash<std::string>{}(a.label) ^ (start * 0x9E3779B97F4A7C15ull) ^
                                (end * 0xC2B2AE3D27D4EB4Full) ^ (std::uint64_t(id) << 17);
        return std::size_t((h ^ (h >> 29)) % m_slots.size());
    }
    void Rehash(std::size_t size, const std::vector<Annotation>& kept) {
        std::vector<std::uint32_t> old(size, 0);
        old.swap(m_slots);
        for (std::uint32_t row : old) {
            if (row == 0) continue;
            std::size_t at = Slot(m_ids[row - 1], kept[row - 1]);
            while (m_slots[at] != 0) at = at + 1 == m_slots.size() ? 0 : at + 1;
            m_slots[at] = row;
        }
    }

    std::vector<std::uint32_t> m_slots;  // kept row + 1; 0 free
    std::vector<std::uint32_t> m_ids;    // by kept row
    std::size_t m_count = 0;
};

// Takes a file a line at a time: the first line that is not blank tells
// the format, the rest are its rows.
class CReader {
public:
    CReader(const std::string& name, std::size_t rows) : m_name(name), m_rows(rows) { m_annotations.reserve(rows); }

    // False once a line was refused.
    bool Line(std::string_view line) {
        const std::size_t number = m_lines++;
        // "CSV UTF-8" from spreadsheets starts with a byte-order mark.
        if (number == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        switch (m_kind) {
        case Kind::Unknown: return First(number, line);
        case Kind::Audacity: return Audacity(number, line);
        case Kind::Raven: return Raven(number, line);
        case Kind::Csv: return Csv(number, line);
        }
        return false;
    }

    AnnotationFile Finish() {
        if (!m_error.empty()) return {false, m_error, {}};
        return {true, {}, std::move(m_annotations)};
    }

private:
    enum class Kind { Unknown, Audacity, Raven, Csv };

    bool Fail(std::size_t line, const std::string& reason) {
        if (m_error.empty()) m_error = m_name + ':' + std::to_string(line + 1) + ": " + reason;
        return false;
    }

    bool First(std::size_t number, std::string_view line) {
        if (Trim(line).empty()) return true;
        if (line.find('\t') != std::string_view::npos && line.find("Begin Time (s)") != std::string_view::npos)
            return RavenHeader(number, line);
        if (line.find('\t') != std::string_view::npos) {
            m_kind = Kind::Audacity;
            return Audacity(number, line);
        }
        m_kind = Kind::Csv;
        std::vector<std::string> fields;
        if (!SplitCsv(line, fields)) return Fail(number, "unterminated quote");
        if (IsNumber(fields[0])) return Keep(number, fields, m_start, m_end, m_label);
        // A header line.
        m_start = FindColumn(fields, "start");
        m_end = FindColumn(fields, "end");
        m_label = FindColumn(fields, "label");
        if (m_start < 0 || m_end < 0 || m_label < 0)
            return Fail(number, "a CSV header needs the columns start, end and label");
        return true;
    }

    bool Parse(std::size_t line, const std::vector<std::string>& fields, int start, int end, int label, Annotation& a) {
        const int need = std::max(start, std::max(end, label));
        if (int(fields.size()) <= need)
            return Fail(line,
                        "expected " + std::to_string(need + 1) + " fields, found " + std::to_string(fields.size()));
        if (!ParseSeconds(fields[std::size_t(start)], a.start) || !ParseSeconds(fields[std::size_t(end)], a.end))
            return Fail(line, "start and end must be seconds (numbers, not negative)");
        if (a.end < a.start) return Fail(line, "end before start");
        a.label = Trim(fields[std::size_t(label)]);
        if (a.label.empty()) return Fail(line, "no label");
        return true;
    }

    bool Keep(std::size_t line, const std::vector<std::string>& fields, int start, int end, int label) {
        Annotation a;
        if (!Parse(line, fields, start, end, label, a)) return false;
        m_annotations.push_back(std::move(a));
        return true;
    }

    bool Audacity(std::size_t number, std::string_view line) {
        if (Trim(line).empty() || line[0] == '\\') return true;  // spectral selection lines
        return Keep(number, SplitTabs(line), 0, 1, 2);
    }

    bool RavenHeader(std::size_t number, std::string_view line) {
        m_kind = Kind::Raven;
        const std::vector<std::string> header = SplitTabs(line);
        m_start = FindColumn(header, "Begin Time (s)");
        m_end = FindColumn(header, "End Time (s)");
        m_label = FindColumn(header, "Sample");
        if (m_label < 0) m_label = FindColumn(header, "Annotation");
        if (m_label < 0) m_label = int(header.size()) - 1;
        if (m_start < 0 || m_end < 0)
            return Fail(number, "a Raven table needs the columns Begin Time (s) and End Time (s)");
        m_selection = FindColumn(header, "Selection");
        m_channel = FindColumn(header, "Channel");
        if (m_selection >= 0) m_seen.Reserve(m_rows);
        return true;
    }

    // Raven repeats a selection once per view (Spectrogram 1, Waveform 1)
    // with the same number, times, channel and annotation. Two tables
    // joined both number from 1: a number alone is no selection.
    bool Raven(std::size_t number, std::string_view line) {
        if (Trim(line).empty()) return true;
        const std::vector<std::string> fields = SplitTabs(line);
        Annotation a;
        if (!Parse(number, fields, m_start, m_end, m_label, a)) return false;
        if (m_selection >= 0 && std::size_t(m_selection) < fields.size()) {
            const std::string channel =
                m_channel >= 0 && std::size_t(m_channel) < fields.size() ? Trim(fields[std::size_t(m_channel)]) : "";
            const std::string key = Trim(fields[std::size_t(m_selection)]) + '\t' + channel;
            if (m_seen.Repeats(key, a, m_annotations, m_annotations.size())) return true;
        }
        m_annotations.push_back(std::move(a));
        return true;
    }

    bool Csv(std::size_t number, std::string_view line) {
        if (Trim(line).empty()) return true;
        if (!SplitCsv(line, m_fields)) return Fail(number, "unterminated quote");
        return Keep(number, m_fields, m_start, m_end, m_label);
    }

    std::string m_name;
    std::string m_error;
    std::vector<Annotation> m_annotations;
    std::size_t m_rows;  // at most, as far as known
    Kind m_kind = Kind::Unknown;
    std::size_t m_lines = 0;
    int m_start = 0, m_end = 1, m_label = 2;  // columns (CSV without a header: the first three)
    int m_selection = -1, m_channel = -1;
    CSeenSelections m_seen;
    std::vector<std::string> m_fields;  // reused: one CSV line's
};

}  // namespace

AnnotationFile ParseAnnotations(const std::string& text, const std::string& name) {
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    CReader reader(name, lines);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (!reader.Line(rest.substr(0, end))) break;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return reader.Finish();
}

AnnotationFile ReadAnnotations(const std::string& path) {
    // A regular file's lines are counted first, so that its rows are held
    // once rather than copied as the list of them grows (a million rows
    // take 46 MiB).
    std::size_t lines = 0;
    std::string error;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !ReadTextLines(
            path, false,
            [&lines](std::string_view) {
                ++lines;
                return true;
            },
            error))
        return {false, error, {}};
    CReader reader(path, lines);
    if (!ReadTextLines(
            path, false, [&reader](std::string_view line) { return reader.Line(line); }, error))
        return {false, error, {}};
    return reader.Finish();
}

bool LabelNamesSample(const std::string& label, const std::string& samplePath) {
    const std::size_t slash = samplePath.find_last_of('/');
    const std::string base = slash == std::string::npos ? samplePath : samplePath.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    // The path as given too: the sample column of this program's own audacity
    // and raven output, read back after correcting it.
    return label == base || label == stem || label == samplePath;
}
