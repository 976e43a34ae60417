#pragma once
// The text files the program reads besides recordings: annotations,
// thresholds, input lists. Read whole or a line at a time, but only what is
// plainly text and of a sane size, so a recording or /dev/zero named by
// mistake is refused at once with a clear reason instead of filling memory
// first.
//
//   refused: a folder, a device, a socket ("not a text file: a character
//            device"); a NUL byte anywhere ("not a text file: binary data
//            at byte 12"); more than kMostTextBytes.
//   taken:   a regular file, a pipe (--inputs <(find ...)), stdin for "-"
//            where allowed. A UTF-8 byte-order mark at the start is dropped.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// 64 MiB: a million short annotation rows take about half of it.
constexpr std::size_t kMostTextBytes = std::size_t(64) << 20;

// False with "PATH: reason". `allowStdin`: "-" reads stdin.
bool ReadTextInput(const std::string& path, bool allowStdin, std::string& text, std::string& error,
                   std::size_t most = kMostTextBytes);
// The same a line at a time (each without its "\n"), holding no more than a
// line and one read: for files whose rows are kept in another form.
// `line` returns false to stop reading; true is returned all the same.
bool ReadTextLines(const std::string& path, bool allowStdin, const std::function<bool(std::string_view)>& line,
                   std::string& error, std::size_t most = kMostTextBytes);

// A bad line as echoed in a message: at most 60 bytes (then "..."), every
// byte that is no UTF-8 or a control character shown as U+FFFD.
std::string LineExcerpt(const std::string& line);

// The paths of an input list, one a line (a trailing CR dropped, empty
// lines skipped).
std::vector<std::string> ParseInputList(const std::string& text);
