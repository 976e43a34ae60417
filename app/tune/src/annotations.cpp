#include "annotations.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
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

class CReader {
public:
    explicit CReader(const std::string& name) : m_name(name) {}

    AnnotationFile Read(std::string_view text) {
        // "CSV UTF-8" from spreadsheets starts with a byte-order mark.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // Views into `text`: no second copy of a large file.
        std::vector<std::string_view> lines;
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            begin = end + 1;
        }
        std::size_t first = 0;
        while (first < lines.size() && Trim(lines[first]).empty()) ++first;
        if (first < lines.size()) {
            const std::string_view head = lines[first];
            if (head.find('\t') != std::string_view::npos && head.find("Begin Time (s)") != std::string_view::npos)
                Raven(lines, first);
            else if (head.find('\t') != std::string_view::npos)
                Audacity(lines);
            else
                Csv(lines, first);
        }
        if (!m_error.empty()) return {false, m_error, {}};
        return {true, {}, std::move(m_annotations)};
    }

private:
    bool Fail(std::size_t line, const std::string& reason) {
        if (m_error.empty()) m_error = m_name + ':' + std::to_string(line + 1) + ": " + reason;
        return false;
    }

    bool Add(std::size_t line, const std::vector<std::string>& fields, int start, int end, int label) {
        const int need = std::max(start, std::max(end, label));
        if (int(fields.size()) <= need)
            return Fail(line,
                        "expected " + std::to_string(need + 1) + " fields, found " + std::to_string(fields.size()));
        Annotation a;
        if (!ParseSeconds(fields[std::size_t(start)], a.start) || !ParseSeconds(fields[std::size_t(end)], a.end))
            return Fail(line, "start and end must be seconds (numbers, not negative)");
        if (a.end < a.start) return Fail(line, "end before start");
        a.label = Trim(fields[std::size_t(label)]);
        if (a.label.empty()) return Fail(line, "no label");
        m_annotations.push_back(std::move(a));
        return true;
    }

    void Audacity(const std::vector<std::string_view>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (Trim(lines[i]).empty() || lines[i][0] == '\\') continue;  // spectral selection lines
            if (!Add(i, SplitTabs(lines[i]), 0, 1, 2)) return;
        }
    }

    void Raven(const std::vector<std::string_view>& lines, std::size_t headerLine) {
        const std::vector<std::string> header = SplitTabs(lines[headerLine]);
        const int begin = FindColumn(header, "Begin Time (s)");
        const int end = FindColumn(header, "End Time (s)");
        int label = FindColumn(header, "Sample");
        if (label < 0) label = FindColumn(header, "Annotation");
        if (label < 0) label = int(header.size()) - 1;
        if (begin < 0 || end < 0) {
            Fail(headerLine, "a Raven table needs the columns Begin Time (s) and End Time (s)");
            return;
        }
        // Raven repeats a selection once per view (Spectrogram 1, Waveform 1)
        // with the same number, times, channel and annotation. Two tables
        // joined both number from 1: a number alone is no selection.
        const int selection = FindColumn(header, "Selection");
        const int channel = FindColumn(header, "Channel");
        std::set<std::string> seen;
        const auto field = [](const std::vector<std::string>& fields, int column) {
            return column >= 0 && std::size_t(column) < fields.size() ? Trim(fields[std::size_t(column)])
                                                                      : std::string();
        };
        for (std::size_t i = headerLine + 1; i < lines.size(); ++i) {
            if (Trim(lines[i]).empty()) continue;
            const std::vector<std::string> fields = SplitTabs(lines[i]);
            if (selection >= 0 && std::size_t(selection) < fields.size()) {
                const std::string same = field(fields, selection) + '\t' + field(fields, begin) + '\t' +
                                         field(fields, end) + '\t' + field(fields, channel) + '\t' +
                                         field(fields, label);
                if (!seen.insert(same).second) continue;  // the same selection in another view
            }
            if (!Add(i, fields, begin, end, label)) return;
        }
    }

    void Csv(const std::vector<std::string_view>& lines, std::size_t first) {
        std::vector<std::string> fields;
        int start = 0, end = 1, label = 2;
        if (!SplitCsv(lines[first], fields)) {
            Fail(first, "unterminated quote");
            return;
        }
        std::size_t from = first;
        if (!IsNumber(fields[0])) {  // a header line
            start = FindColumn(fields, "start");
            end = FindColumn(fields, "end");
            label = FindColumn(fields, "label");
            if (start < 0 || end < 0 || label < 0) {
                Fail(first, "a CSV header needs the columns start, end and label");
                return;
            }
            ++from;
        }
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (Trim(lines[i]).empty()) continue;
            if (!SplitCsv(lines[i], fields)) {
                Fail(i, "unterminated quote");
                return;
            }
            if (!Add(i, fields, start, end, label)) return;
        }
    }

    std::string m_name;
    std::string m_error;
    std::vector<Annotation> m_annotations;
};

}  // namespace

AnnotationFile ParseAnnotations(const std::string& text, const std::string& name) { return CReader(name).Read(text); }

AnnotationFile ReadAnnotations(const std::string& path) {
    std::string text, error;
    if (!ReadTextInput(path, false, text, error)) return {false, error, {}};
    return ParseAnnotations(text, path);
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
