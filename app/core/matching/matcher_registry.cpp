/*
 * Answers every lookup of matcher kinds from the single kMatchers table: by kind, by name, and in
 * table order for whole lists, with the first row as the default.
 */
#include "matcher_registry.h"

#include <algorithm>
#include <iterator>

#include "envelope_matcher.h"
#include "landmark_matcher.h"
#include "spectral_matcher.h"

namespace {

// The one list of matchers; the first is the standard one.
const MatcherEntry kMatchers[] = {
    {SoundMatcherKind::Envelope, "envelope", "Envelope matcher", "band loudness over time, the fastest.",
     MakeEnvelopeMatcher, MakeEnvelopeSet},
    {SoundMatcherKind::Spectral, "spectral", "Spectral matcher",
     "spectrogram templates, tells look-alike sounds such as sweeps apart.", MakeSpectralMatcher, MakeSpectralSet},
    {SoundMatcherKind::Landmark, "landmark", "Landmark matcher",
     "spectral peak pairs checked by correlation: real recordings, sounds played up to 1.5 % faster or slower, "
     "many samples.",
     MakeLandmarkMatcher, MakeLandmarkSet},
};

}  // namespace

// A linear scan; a kind not in the table falls back to the first row, so callers always get an
// entry.
const MatcherEntry& MatcherEntryFor(SoundMatcherKind kind) {
    for (const MatcherEntry& entry : kMatchers)
        if (entry.kind == kind) return entry;
    return kMatchers[0];
}

const std::vector<SoundMatcherKind>& MatcherKinds() {
    // Built once, on first use, in table order; initialising a function-local static is
    // thread-safe in C++11.
    static const std::vector<SoundMatcherKind> kinds = [] {
        std::vector<SoundMatcherKind> all;
        for (const MatcherEntry& entry : kMatchers) all.push_back(entry.kind);
        return all;
    }();
    return kinds;
}

const char* MatcherName(SoundMatcherKind kind) { return MatcherEntryFor(kind).name; }

const char* MatcherLabel(SoundMatcherKind kind) { return MatcherEntryFor(kind).label; }

const char* MatcherDescription(SoundMatcherKind kind) { return MatcherEntryFor(kind).description; }

// An exact, case-sensitive match on the name; unknown names give nullopt, with no fallback.
std::optional<SoundMatcherKind> MatcherKindNamed(const std::string& name) {
    const auto found = std::find_if(std::begin(kMatchers), std::end(kMatchers),
                                    [&](const MatcherEntry& entry) { return name == entry.name; });
    if (found == std::end(kMatchers)) return std::nullopt;
    return found->kind;
}

std::string MatcherNames() {
    std::string names;
    // Comma-separated in table order, e.g. "envelope, spectral, landmark".
    for (const MatcherEntry& entry : kMatchers) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}
