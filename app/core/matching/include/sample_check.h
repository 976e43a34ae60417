#pragma once
// Checks a sample recording the way a search will learn it: opened as a
// sample (a 44100 Hz 16-bit WAV as it is, any other recording decoded; 1 to
// 10 seconds), heard on `channel` as the search will hear it, and learnt by
// a detector with the standard configuration. So a sample that cannot be used is found
// out when it is chosen, not after a whole search. Takes about as long as
// learning it (milliseconds); runs on the calling thread.
//
//   SampleCheck c = CheckSample("/data/bark.wav");
//   if (!c.usable) show(c.reason);   // "too short to learn: keeps 495 ms, needs 1000"

#include <string>

#include "channel_choice.h"

struct SampleCheck {
    bool usable = false;
    std::string reason;    // "OK", or why it cannot be used, in plain words
    double seconds = 0.0;  // length of its sound when it could be opened
};

SampleCheck CheckSample(const std::string& path, const ChannelChoice& channel = {});
