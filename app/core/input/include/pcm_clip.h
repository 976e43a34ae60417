#pragma once
// A stretch of a recording's sound, for listening to a find or a sample and
// for drawing it: frames from..to seconds (held to the recording's ends) of
// the channel a search hears, as the detector would hear them.
//
// The clip is always one channel of 16-bit little-endian PCM at the
// recording's own rate: `sampleRate` is 48000 for a 48 kHz FLAC, 22050 for
// a 22.05 kHz MP3, and so on; nothing is converted. The channel is the one
// chosen for the search (ChannelChoice: an index, or the mean of all); a
// mono recording gives its one channel whatever the choice. Times are in
// the recording's own seconds, as result rows give them.
//
// The recording is read by the road a search takes (search_input.h): a
// 44.1 kHz 16-bit WAV heard on channel 0 by the WAV reader, byte for byte;
// anything else (FLAC, MP3, other rates and encodings, another channel or
// the mix) decoded, with a seek to `from` where the file allows one.
//
//   PcmClip clip;
//   std::string reason;
//   if (ReadPcmClip("/data/in.flac", ChannelChoice::Index(1), 11.5, 14.9, clip, reason)) play(clip);

#include <cstdint>
#include <string>
#include <vector>

#include "channel_choice.h"

struct PcmClip {
    std::vector<unsigned char> bytes;  // 2 bytes a frame per channel
    std::uint32_t sampleRate = 0;      // the recording's own rate
    std::uint16_t channels = 0;        // 1 for every clip read here
    double startSeconds = 0.0;         // where the clip begins in the recording
};

// False with the reason in plain words (a missing file, a channel the file
// does not have, a file no reader takes).
bool ReadPcmClip(const std::string& path, const ChannelChoice& channel, double fromSeconds, double toSeconds,
                 PcmClip& clip, std::string& reason);
