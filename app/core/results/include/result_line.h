#pragma once
// The dialog's result line: "HH:MM:SS", six spaces, the sample path.
// H = seconds / 3600 (past 24 as it is: a 25-hour recording shows
// "25:03:07"), M = (seconds / 60) mod 60, S = seconds mod 60, at least two
// digits each. Below 100 hours, sorting these lines as plain byte strings
// orders them by time, then by path.
//
// FormatResultTime is the one clock every face and message spells times
// with; the other styles serve where a line is short (a progress meter, a
// plot's axis) or a place in the input must be exact (a reading error).

#include <cstdint>
#include <string>

enum class TimeStyle {
    Line,          // "HH:MM:SS", as above
    Milliseconds,  // "HH:MM:SS.mmm"
    Hours,         // "H:MM:SS": hours without a leading zero
    Minutes,       // "M:SS": minutes as they are (90 minutes: "90:00")
};

// `seconds`, with `milliseconds` (0..999) shown only in that style.
std::string FormatResultTime(std::uint64_t seconds, TimeStyle style = TimeStyle::Line, unsigned milliseconds = 0);
std::string FormatResultLine(std::uint32_t seconds, const std::string& samplePath);
