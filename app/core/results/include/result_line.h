#pragma once
// The dialog's result line: "HH:MM:SS", six spaces, the sample path.
// H = seconds / 3600 (past 24 as it is: a 25-hour recording shows
// "25:03:07"), M = (seconds / 60) mod 60, S = seconds mod 60, at least two
// digits each. Below 100 hours, sorting these lines as plain byte strings
// orders them by time, then by path.

#include <cstdint>
#include <string>

std::string FormatResultTime(std::uint32_t seconds);
std::string FormatResultLine(std::uint32_t seconds, const std::string& samplePath);
