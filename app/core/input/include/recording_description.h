#pragma once
// What a recording is, in a few words for tooltips and messages, as
// libsndfile reads its header: format and encoding, rate, channels and
// length, e.g. "FLAC Signed 24 bit PCM, 48000 Hz, 2 channels, 3.00 s" or
// "WAV Signed 16 bit PCM, 4000 Hz, 1 channel, 01:00:00". Said also of a
// file a search refuses (a rate outside what is read, no audio), so the
// refusal can be read beside it. Empty when libsndfile does not know the
// file at all (not a recording, missing, unreadable).

#include <string>

std::string DescribeRecording(const std::string& path);
