#pragma once
// The dialog's result line: "HH:MM:SS", six spaces, the sample path.
// H = (seconds / 3600) mod 24, M = (seconds / 60) mod 60, S = seconds mod 60,
// two digits each. Result lists sort these lines as plain byte strings,
// which orders them by time, then by path.

#include <cstdint>
#include <string>

std::string FormatResultTime(std::uint32_t seconds);
std::string FormatResultLine(std::uint32_t seconds, const std::string& samplePath);
