/*
 * Reads, writes and matches per-sample thresholds kept as PATH=T lines. ReadSampleThresholds
 * splits the text into lines and parses each with ParseSampleThreshold, stopping at the first bad
 * one. WriteSampleThresholds writes the same form back through CResultFiles, under a '#' line that
 * the reader skips. ThresholdsForSamples then gives each sample the threshold of any entry naming
 * it, by equal text or by the file system finding both to be the same file.
 */
#include "sample_thresholds.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sstream>

#include "result_files.h"
#include "text_input.h"

bool ParseSampleThreshold(const std::string& text, SampleThreshold& parsed, std::string& error) {
    // The last '=' splits, so a path may hold '=': "a=b=0.5" gives path "a=b" and 0.5. An empty
    // path (eq 0) is refused.
    const std::size_t eq = text.find_last_of('=');
    if (eq == std::string::npos || eq == 0) {
        error = "'" + LineExcerpt(text) + "' is not PATH=T";
        return false;
    }
    const std::string number = text.substr(eq + 1);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);  // as -t reads a threshold
    // The whole rest must be one number: an empty rest, trailing text, a range error or NaN (which
    // fails both comparisons) is refused, as is any value outside 0 to 1.
    if (number.empty() || *end != '\0' || errno != 0 || !(v >= 0.0 && v <= 1.0)) {
        error = "'" + LineExcerpt(number) + "' is not a threshold between 0 and 1";
        return false;
    }
    parsed = {text.substr(0, eq), float(v)};
    return true;
}

bool ReadSampleThresholds(const std::string& path, std::vector<SampleThreshold>& entries, std::string& error) {
    std::string text;
    if (!ReadTextInput(path, false, text, error)) return false;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Drops a CR so CRLF files parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        SampleThreshold entry;
        std::string reason;
        if (!ParseSampleThreshold(line, entry, reason)) {
            error = path + ':' + std::to_string(number) + ": " + reason;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool WriteSampleThresholds(const std::string& path, const std::vector<SampleThreshold>& entries, CResultFiles& files,
                           std::string& error) {
    std::string text = "# match threshold of each sample: PATH=T (harkling-cli search --thresholds)\n";
    for (const SampleThreshold& e : entries) {
        // A line break would split the entry into lines the reader could not parse back.
        if (e.first.find_first_of("\r\n") != std::string::npos) {
            error = path + ": a sample path with a line break cannot be written";
            return false;
        }
        char number[32];
        // Two decimals only: 0.456 is written as 0.46.
        std::snprintf(number, sizeof number, "%.2f", double(e.second));
        text += e.first + '=' + number + '\n';
    }
    std::string reason;
    if (files.WriteWhole(path, text, reason)) return true;
    error = reason;
    return false;
}

bool WriteSampleThresholds(const std::string& path, const std::vector<SampleThreshold>& entries, std::string& error) {
    CResultFiles files(false);
    return WriteSampleThresholds(path, entries, files, error);
}

std::vector<std::optional<float>> ThresholdsForSamples(const std::vector<std::string>& samples,
                                                       const std::vector<SampleThreshold>& given,
                                                       std::vector<std::string>* unused) {
    std::vector<std::optional<float>> thresholds(samples.size());
    for (const SampleThreshold& g : given) {
        bool named = false;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::error_code ec;
            // The error_code overload reports a missing file in ec instead of throwing, and then
            // only equal text matches. A later entry for the same sample overwrites an earlier
            // one.
            if (samples[i] != g.first && !std::filesystem::equivalent(samples[i], g.first, ec)) continue;
            thresholds[i] = g.second;
            named = true;
        }
        if (!named && unused) unused->push_back(g.first);
    }
    return thresholds;
}
