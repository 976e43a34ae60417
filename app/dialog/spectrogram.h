#pragma once
// A spectrogram of a PCM clip for the eye: Hann-windowed frames of
// `window` samples every `hop` samples, channels mixed, each frame's power
// per frequency bin in decibels (10 log10, floored at -120 dB). Plain C++,
// no toolkit: the view only paints what this computes.
//
//   Spectrogram s = ComputeSpectrogram(clip);
//   float db = s.At(frame, bin);  // bin * s.hzPerBin Hz, frame * s.secondsPerFrame s

#include "pcm_clip.h"

#include <cstddef>
#include <vector>

struct Spectrogram {
    int frames = 0;
    int bins = 0;  // window / 2 + 1, from 0 Hz to half the rate
    double hzPerBin = 0.0;
    double secondsPerFrame = 0.0;  // the hop
    double startSeconds = 0.0;     // the clip's start in its recording
    std::vector<float> db;         // frames * bins, frame by frame

    float At(int frame, int bin) const { return db[std::size_t(frame) * std::size_t(bins) + std::size_t(bin)]; }
};

// `window` a power of two. An empty or unusable clip gives no frames.
Spectrogram ComputeSpectrogram(const PcmClip& clip, int window = 512, int hop = 256);
