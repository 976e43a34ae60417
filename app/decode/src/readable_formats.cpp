#include "readable_formats.h"

#include <algorithm>

#include <sndfile.h>

namespace {

// libsndfile names one extension per major format; these are the others
// people use for the same files.
void AddAliases(const std::string& ext, std::vector<std::string>& out) {
    static const char* const kAliases[][3] = {
        {"aiff", "aif", "aifc"},
        {"oga", "ogg", "opus"},
        {"m1a", "mp3", "mp2"},
        {"wav", "wave", ""},
    };
    for (const auto& row : kAliases) {
        if (std::find(std::begin(row), std::end(row), ext) == std::end(row)) continue;
        for (const char* alias : row)
            if (*alias && std::find(out.begin(), out.end(), alias) == out.end()) out.push_back(alias);
    }
}

}  // namespace

std::vector<ReadableFormat> ReadableFormats() {
    std::vector<ReadableFormat> formats;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.name == nullptr) continue;
        // Header-less raw audio opens only with its layout given; not here.
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;
        ReadableFormat format;
        format.name = info.name;
        if (info.extension) format.extensions.push_back(info.extension);
        if (info.extension) AddAliases(info.extension, format.extensions);
        formats.push_back(std::move(format));
    }
    return formats;
}
