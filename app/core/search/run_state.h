#pragma once
// State one sound search shares between its worker and its owner: the
// request snapshot, the stop request and whether it still runs.

#include <atomic>

#include "sound_search.h"

struct CSoundSearch::RunState {
    SearchTag tag = 0;
    SoundSearchRequest request;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
};
