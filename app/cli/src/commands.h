#pragma once
// The two commands of harkling-cli. Each fills in its kind of search and
// runs it over the inputs as a batch (see batch_command.h for the exit
// statuses).

#include "cli_options.h"

int RunSearchCommand(const CliOptions& options, bool showProgress);
int RunTonesCommand(const CliOptions& options, bool showProgress);
