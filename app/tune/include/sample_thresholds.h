#pragma once
// Match thresholds of single samples, as the command line takes them
// (--threshold-for PATH=T) and as tune writes them for search to read back
// (--write-thresholds FILE, --thresholds FILE): one "PATH=T" a line, the
// last "=" separating, T between 0 and 1; blank lines and lines starting
// with "#" are skipped.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result_files.h"

using SampleThreshold = std::pair<std::string, float>;

// "PATH=T"; false with the reason in `error`.
bool ParseSampleThreshold(const std::string& text, SampleThreshold& parsed, std::string& error);

// A whole file; false with "FILE:LINE: reason" or "FILE: reason".
bool ReadSampleThresholds(const std::string& path, std::vector<SampleThreshold>& entries, std::string& error);

// Writes a comment line, then `entries`, through `files` (a temporary name
// renamed into place, see result_files.h); nothing is left behind on
// failure. False with the reason.
bool WriteSampleThresholds(const std::string& path, const std::vector<SampleThreshold>& entries, CResultFiles& files,
                           std::string& error);
bool WriteSampleThresholds(const std::string& path, const std::vector<SampleThreshold>& entries, std::string& error);

// The threshold of each sample (by index), from `given` in order (a later
// entry wins): an entry names a sample by the same path text or the same
// file. Entries naming no sample are listed in `unused`.
std::vector<std::optional<float>> ThresholdsForSamples(const std::vector<std::string>& samples,
                                                       const std::vector<SampleThreshold>& given,
                                                       std::vector<std::string>* unused = nullptr);
