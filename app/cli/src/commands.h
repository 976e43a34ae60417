#pragma once
// The two commands of harkling-cli. Each returns the exit status:
// 0 done, 1 the input (or every sample) could not be used.

#include "cli_options.h"

int RunSearchCommand(const CliOptions& options, bool showProgress);
int RunTonesCommand(const CliOptions& options, bool showProgress);
