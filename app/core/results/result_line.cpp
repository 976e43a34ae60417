/*
 * Formats whole seconds as zero-padded hours, minutes and seconds, and prefixes that time to a
 * result line.
 */
#include "result_line.h"

#include <cstdio>

std::string FormatResultTime(std::uint32_t seconds) {
    char text[24];
    // Hours do not wrap, so 360000 s gives "100:00:00".
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(seconds / 3600),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60));
    return text;
}

std::string FormatResultLine(std::uint32_t seconds, const std::string& samplePath) {
    return FormatResultTime(seconds) + "      " + samplePath;
}
