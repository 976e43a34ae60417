#include "result_line.h"

#include <cstdio>

std::string FormatResultTime(std::uint64_t seconds, TimeStyle style, unsigned milliseconds) {
    const auto h = static_cast<unsigned long long>(seconds / 3600);
    const auto m = static_cast<unsigned long long>(seconds / 60 % 60);
    const auto s = static_cast<unsigned long long>(seconds % 60);
    char text[48];
    switch (style) {
    case TimeStyle::Line: std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", h, m, s); break;
    case TimeStyle::Milliseconds:
        std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03u", h, m, s, milliseconds % 1000);
        break;
    case TimeStyle::Hours: std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", h, m, s); break;
    case TimeStyle::Minutes:
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60), s);
        break;
    }
    return text;
}

std::string FormatResultLine(std::uint32_t seconds, const std::string& samplePath) {
    return FormatResultTime(seconds) + "      " + samplePath;
}
