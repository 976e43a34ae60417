#pragma once
// The matchers a sound search can compare samples with, and the names every
// face uses for them (--matcher, the dialog's choice and settings, a batch's
// .done record). The list, its order and the names live in one table
// (matcher_registry.cpp); faces offer MatcherKinds() rather than naming kinds.
//
//   for (SoundMatcherKind kind : MatcherKinds()) combo.add(MatcherLabel(kind));
//   std::optional<SoundMatcherKind> kind = MatcherKindNamed("spectral");

#include <optional>
#include <string>
#include <vector>

// The envelope matcher (band envelope changes, the standard one), the
// spectral matcher (log-mel spectrogram templates; better with look-alike
// sounds) and the landmark matcher (hashed spectral peaks checked by
// correlation; for real recordings, speed changes and many samples).
enum class SoundMatcherKind { Envelope, Spectral, Landmark };

// Every kind, the standard one first.
const std::vector<SoundMatcherKind>& MatcherKinds();
// "envelope", "spectral": the word --matcher takes and settings store.
const char* MatcherName(SoundMatcherKind kind);
// "Envelope matcher": how a window names it.
const char* MatcherLabel(SoundMatcherKind kind);
// What it listens to and what it is good at, in one line.
const char* MatcherDescription(SoundMatcherKind kind);
// The kind a name names, if any.
std::optional<SoundMatcherKind> MatcherKindNamed(const std::string& name);
// The names joined for a message: "envelope, spectral".
std::string MatcherNames();
