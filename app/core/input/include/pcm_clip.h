#pragma once
// A stretch of a recording's sound as 16-bit PCM bytes, for listening to a
// find or to a sample: frames from..to seconds of the data chunk (held to
// the recording's ends), whole frames, as the file stores them. The file is
// opened as an input would be (WAV, 44100 Hz, 16 bit).
//
//   PcmClip clip;
//   std::string reason;
//   if (ReadPcmClip("/data/in.wav", 11.5, 14.9, clip, reason)) play(clip);

#include <cstdint>
#include <string>
#include <vector>

struct PcmClip {
    std::vector<unsigned char> bytes;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    double startSeconds = 0.0;  // where the clip begins in the recording
};

// False with the reason in plain words.
bool ReadPcmClip(const std::string& path, double fromSeconds, double toSeconds, PcmClip& clip, std::string& reason);
