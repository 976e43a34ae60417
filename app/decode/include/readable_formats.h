#pragma once
// The recording formats libsndfile reads here, for file choosers: one
// entry per major format with its usual file name extensions.

#include <string>
#include <vector>

struct ReadableFormat {
    std::string name;                     // "FLAC (Free Lossless Audio Codec)"
    std::vector<std::string> extensions;  // "flac", ... without the dot
};

std::vector<ReadableFormat> ReadableFormats();
