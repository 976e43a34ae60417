#include "recording_description.h"

#include <cstdio>

#include "result_line.h"
#include "sound_file.h"

namespace {

// Seconds with hundredths under a minute, else HH:MM:SS (hours past 24 as
// they are).
std::string Length(std::int64_t frames, std::uint32_t rate) {
    if (frames < 0 || rate == 0) return "length not known";
    const double seconds = double(frames) / rate;
    if (seconds >= 60.0) return FormatResultTime(std::uint64_t(frames) / rate);
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

std::string DescribeRecording(const std::string& path) {
    CSoundFile file;
    std::string reason;
    file.Open(path, reason);
    if (!file.Recognised()) return {};
    const int channels = file.Channels();
    return file.Description() + ", " + std::to_string(file.Rate()) + " Hz, " + std::to_string(channels) +
           (channels == 1 ? " channel, " : " channels, ") + Length(file.Frames(), file.Rate());
}
