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
// tune: one recording search, the table on stdout; plot: the plot file.
// 0 done, 1 the input, samples, annotations or an output file failed,
// kExitIncomplete done on the part of the input read before damage.
int RunTuneCommand(const CliOptions& options, bool showProgress);
int RunPlotCommand(const CliOptions& options, bool showProgress);
