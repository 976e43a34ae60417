#pragma once
// A realistic quality set: real effects inserted into a background of
// music and recorded speech, deterministic from a seed (given the same
// installed packages).
//
// Samples are effects of 0.15 to `maxSampleSeconds` s (quiet ends below
// -50 dBFS trimmed, then padded with silence to at least 1.1 s, as sample
// files must last a second). Of effects that are the same sound under
// several names (SameSound) only the first by name is used. Some occur once, `repeats` of them twice;
// `absent` never occur. Distractors are effects inserted that are no
// sample. Look-alikes: for `pairsBoth` event kinds that two sound themes
// both have (camera-shutter, message, ...) both themes' sounds are
// samples; for `pairsHalf` kinds one is a sample and the other a
// distractor.
//
// Each insert sits at its own signal-to-background ratio, uniform in
// -3 .. +12 dB, measured as the RMS of the sample over its span against the
// RMS of the background over the same span. Inserts never overlap; the
// gaps between them are random. The background alternates stretches of
// music alone, speech alone and both, over a faint noise floor.
//
// Variants differ only in what happens to the inserts (same places, same
// gains): plain; mp3 (the plain mix encoded at 96 kbps, done by the
// writer); speed (each insert played 1.5 % faster or slower, chosen per
// insert); reverb (every insert in one reverberant room of the seed).

#include <cstdint>
#include <string>
#include <vector>

#include "room.h"
#include "sources.h"

namespace realistic {

struct SetShape {
    double seconds = 600.0;
    int occurring = 30;
    int repeats = 14;
    int absent = 10;
    int distractors = 12;  // including the look-alike partners of pairsHalf
    int pairsBoth = 4;
    int pairsHalf = 3;
    double maxSampleSeconds = 9.0;

    static SetShape Full() { return {}; }
    // For the demo: 75 s, 5 samples (2 twice), 2 absent, 3 distractors.
    static SetShape Small() { return {75.0, 5, 2, 2, 3, 1, 1, 4.0}; }
};

struct Clip {
    std::string name;  // "deepin-camera-shutter"; the sample file is NAME.wav
    Signal sound;      // trimmed and padded, at kRate, full scale +-1
};

struct Insert {
    bool sample = false;    // else a distractor
    int clip = 0;           // into samples or distractors
    std::size_t start = 0;  // input sample where it begins
    double snrDb = 0.0;
    float gain = 1.0f;
    double speed = 1.0;  // the speed variant's factor (> 1 faster)
};

enum class Variant { Plain, Mp3, Speed, Reverb };
const char* VariantName(Variant v);  // "plain", "mp3", "speed", "reverb"
constexpr Variant kVariants[] = {Variant::Plain, Variant::Mp3, Variant::Speed, Variant::Reverb};

struct Label {
    double start = 0.0, end = 0.0;  // seconds
    std::string name;
};

struct RealisticSet {
    std::uint64_t seed = 0;
    std::vector<Clip> samples;  // sorted by name
    std::vector<bool> occurs;   // per sample
    std::vector<Clip> distractors;
    Signal background;
    std::vector<Insert> inserts;  // in time order
    Room room;
};

// False with the reason (a package missing, a file unreadable, too few
// effects for the shape).
bool MakeSet(std::uint64_t seed, const SetShape& shape, RealisticSet& set, std::string& reason);

// The input of a variant (Mp3 gives the plain mix, for the encoder), at
// most 0.98 of full scale, and its truth: one label per sample insert.
Signal MixVariant(const RealisticSet& set, Variant variant, std::vector<Label>& truth);

}  // namespace realistic
