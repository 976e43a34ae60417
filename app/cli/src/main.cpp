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
    const int status = options.command == CliOptions::Command::Search ? RunSearchCommand(options, showProgress)
                                                                       : RunTonesCommand(options, showProgress);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("harkling-cli: writing results");
        return 1;
    }
    return status;
}
