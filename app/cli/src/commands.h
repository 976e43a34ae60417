#pragma once
// The two commands of harkling-cli. Each fills in its kind of search and
// runs it over the inputs as a batch (see batch_command.h for the exit
// statuses).

#include "cli_options.h"

// Exit status when every input was searched but some not to its end (a
// damaged or cut compressed file): the finds before the damage are printed.
constexpr int kExitIncomplete = 4;

int RunSearchCommand(const CliOptions& options, bool showProgress);
int RunTonesCommand(const CliOptions& options, bool showProgress);
// tune: one recording search per input, the table (summed over the
// inputs) on stdout; plot: the plot file. 0 done, 1 the input (every
// input), samples, annotations or an output file failed, 3 some inputs
// refused (the table is of the others), kExitIncomplete done on the part
// of an input read before damage.
int RunTuneCommand(const CliOptions& options, bool showProgress);
int RunPlotCommand(const CliOptions& options, bool showProgress);
