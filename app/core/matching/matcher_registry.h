#pragma once
// How the core makes each kind of matcher: its matcher for one search and
// an empty set of learnt samples of its own kind. One row per kind, in
// matcher_registry.cpp; the search, the batch and the learnt samples look
// a kind up here and switch on it nowhere else.

#include <memory>

#include "matcher_kind.h"

class ISoundMatcher;  // sound_matcher.h
class CLearntSet;     // learnt_set.h

struct MatcherEntry {
    SoundMatcherKind kind;
    const char* name;         // MatcherName
    const char* label;        // MatcherLabel
    const char* description;  // MatcherDescription
    // `threads` > 1: the matcher may work on that many threads.
    std::unique_ptr<ISoundMatcher> (*makeMatcher)(unsigned threads);
    std::unique_ptr<CLearntSet> (*makeSet)();
};

const MatcherEntry& MatcherEntryFor(SoundMatcherKind kind);
