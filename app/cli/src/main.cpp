// harkling-cli: the command line face of the search core.
#include <cstdio>
#include <unistd.h>

#include "cli_options.h"
#include "commands.h"

int main(int argc, char** argv) {
    const ParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "harkling-cli: %s\n%s", parsed.error.c_str(), kUsage);
        return 2;
    }
    const CliOptions& options = *parsed.options;
    if (options.command == CliOptions::Command::Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    int status = 0;
    switch (options.command) {
    case CliOptions::Command::Search: status = RunSearchCommand(options, showProgress); break;
    case CliOptions::Command::Tune: status = RunTuneCommand(options, showProgress); break;
    case CliOptions::Command::Plot: status = RunPlotCommand(options, showProgress); break;
    default: status = RunTonesCommand(options, showProgress); break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("harkling-cli: writing results");
        return 1;
    }
    return status;
}
