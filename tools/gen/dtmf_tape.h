#pragma once
// The DTMF test tape: the 16 keys under one condition of the telephony norms
// (frequency deviation, twist, tone and pause durations, level, noise), and
// the score of what a receiver heard on it.
//
// Each condition sweeps one variable away from the reference (each tone at
// -16 dBFS, 50 ms tone, 50 ms pause, on frequency, no twist, no noise).
// Levels are a sine's peak against full scale; twist is the column tone's
// level minus the row tone's, split evenly around the level. Everything
// random (tone phases, each key's start within 10 ms, the noise) comes from
// the seed, so a tape is reproducible from (condition, rate, seed).
//
//   for (const dtmftape::Condition& c : dtmftape::Conditions()) {
//       dtmftape::Tape tape = dtmftape::MakeTape(c, 8000, 1);
//       ... run a receiver over tape.samples, collect HeardKey entries ...
//       dtmftape::Score s = dtmftape::ScoreTape(tape, heard);
//   }

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "harkling_testdata/synth.h"

namespace dtmftape {

constexpr char kKeys[] = "123A456B789C*0#D";

struct Condition {
    std::string name;        // "frequency +1.5 %"
    bool mustAccept = true;  // false: every key must be rejected
    double offset = 0;       // relative deviation of both tones (0.015: +1.5 %)
    double twistDb = 0;      // column level minus row level
    double levelDbfs = -16;  // each tone, before the twist
    double toneMs = 50;
    double pauseMs = 50;
    int presses = 1;                                         // presses of each key in a row, `pauseMs` apart
    double snrDb = std::numeric_limits<double>::infinity();  // the keys' power over white noise
};

// The tape's rows, in the order of the report.
std::vector<Condition> Conditions();

struct Press {
    char key = 0;
    double start = 0;  // seconds
    double end = 0;
};

struct Tape {
    std::uint32_t rate = 0;
    testdata::Signal samples;    // mono, sample units
    std::vector<Press> presses;  // in time order; a key's presses follow each other
};

Tape MakeTape(const Condition& condition, std::uint32_t rate, std::uint64_t seed);

// One key press a receiver reported, in seconds.
struct HeardKey {
    char key = 0;
    double start = 0;
    double end = 0;
};

struct Score {
    int keys = 16;
    int accepted = 0;  // keys whose every press was heard once, as that key
    int heardAny = 0;  // keys of which at least one press was heard
    int extra = 0;     // reports that match no press (wrong key, split or doubled presses, noise)
};

// A report matches a press when it names the press's key and overlaps the
// press widened by 20 ms on each side.
Score ScoreTape(const Tape& tape, const std::vector<HeardKey>& heard);

}  // namespace dtmftape
