/*
 * Builds a one-line description of a recording from libsndfile's header: format text, rate,
 * channel count and length.
 */
#include "recording_description.h"

#include <cstdio>

#include "sound_file.h"

namespace {

// Seconds with hundredths under a minute, else HH:MM:SS (hours past 24 as
// they are).
std::string Length(std::int64_t frames, std::uint32_t rate) {
    // A negative frame count or a zero rate means no length is known.
    if (frames < 0 || rate == 0) return "length not known";
    char text[48];
    const double seconds = double(frames) / rate;
    if (seconds < 60.0) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else {
        // From a minute on, whole seconds are split into HH:MM:SS, so 3725 s reads "01:02:05".
        const auto whole = static_cast<unsigned long long>(frames / rate);
        std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string DescribeRecording(const std::string& path) {
    CSoundFile file;
    std::string reason;
    // The open result is not checked; Recognised alone decides whether there is a description.
    file.Open(path, reason);
    if (!file.Recognised()) return {};
    const int channels = file.Channels();
    return file.Description() + ", " + std::to_string(file.Rate()) + " Hz, " + std::to_string(channels) +
           (channels == 1 ? " channel, " : " channels, ") + Length(file.Frames(), file.Rate());
}
