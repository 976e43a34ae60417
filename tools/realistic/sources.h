#pragma once
// The real recordings a realistic set is made of, as Debian packages ship
// them: short effects and alerts (sound themes, game sounds) for samples
// and distractors, music and recorded voice prompts for the background.
// Everything is read through libsndfile, mixed to mono and converted to
// 44.1 kHz by libsoxr, in float at full scale +-1.

#include <string>
#include <vector>

#include "harkling_testdata/synth.h"

namespace realistic {

constexpr double kRate = 44100.0;
using Signal = testdata::Signal;

// One effect file: its name in the set ("deepin-camera-shutter") and its
// kind for look-alikes ("camera-shutter": the same event by two themes).
struct EffectFile {
    std::string name;
    std::string kind;  // empty when no other source has the same kind
    std::string path;
};

// Every effect file of the installed packages, sorted by name (the same
// list on every machine with the same packages).
std::vector<EffectFile> ListEffects();
// The music tracks and the voice prompts, sorted by path.
std::vector<std::string> ListMusic();
std::vector<std::string> ListSpeech();
// The packages these come from, for messages when they are missing.
const char* SourcePackages();

// The whole file as mono at kRate; false with the reason.
bool ReadMono(const std::string& path, Signal& out, std::string& reason);
// Frames [start, start + count) of the file (at its own rate) as mono at
// kRate; for long music tracks of which a piece is wanted.
bool ReadMonoPiece(const std::string& path, double startSeconds, double seconds, Signal& out, std::string& reason);
// The file's length in seconds; 0 when it cannot be opened.
double FileSeconds(const std::string& path);

// `in` played `factor` times faster (1.015: 1.5 % faster and shorter,
// pitch up as on a tape), at kRate.
Signal ChangeSpeed(const Signal& in, double factor);

// Trims leading and trailing stretches quieter than `db` below full scale.
Signal TrimQuiet(const Signal& in, double db);

double Rms(const float* x, std::size_t n);

// Whether two trimmed effects are the same sound (themes ship one file
// under several names, or copies that differ in level or encoding): their
// lengths within 1 % and their waveforms correlating at least 0.98 at a lag
// within +-32 samples (trimming aligned their onsets). A set keeps one of
// them: the two could never be told apart, each would be a false find
// wherever the other is inserted.
bool SameSound(const Signal& a, const Signal& b);

}  // namespace realistic
