#pragma once
// The body of one sound search, run on its worker thread: open the input,
// learn the samples, read the blocks, post what it finds. Posts SearchDone
// exactly once, as its last message, on every path.

#include <memory>

#include "run_state.h"
#include "search_messages.h"

void SearchThreadProc(std::shared_ptr<CSoundSearch::RunState> run, ISearchSink& sink);
