#pragma once
// Runs a filled-in search over the command line's inputs and reports on
// stderr. Exit status:
//   0  every input was searched (or skipped: its result is complete)
//   1  nothing was searched: every input refused, no sample learnt, or the
//      input list unreadable
//   3  some inputs were refused, the others searched or skipped
//   4  none refused, but some input or sample holds less than its header
//      declares (cut) or decoding stopped at damage: its finds before that
//      place are kept and the warning names it; 3 and 1 take precedence
//   128 + N  ended by signal N (SIGINT, SIGTERM, SIGHUP) while writing to
//      -o DIR: temporary files removed, complete results kept
// (2, a usage error, comes from the parser.) A single INPUT without -o
// reports as it always has: a refusal is one line "PATH: reason"; a batch
// prints refusals and a summary line after the last input.

#include "batch_search.h"
#include "cli_options.h"

int RunBatchCommand(const CliOptions& options, BatchRequest request, bool showProgress);
