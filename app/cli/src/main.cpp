// harkling-cli: the command line face of the search core.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cli_options.h"
#include "cli_reference.h"
#include "commands.h"
#include "harkling_version.h"

namespace {

// Everything on stdout must have reached its file (a full disk, a closed
// pipe) before success is claimed.
int AfterStdout(int status, const char* what) {
    // fflush reports a failure of buffered output, and ferror also catches failures of earlier
    // writes that nobody checked.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno is taken at once, because the fprintf that follows may change it.
        const int error = errno;
        std::fprintf(stderr, "harkling-cli: writing %s: %s\n", what, std::strerror(error));
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const ParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        // A parse error prints the message and then the short usage, and exits with status 2.
        std::fprintf(stderr, "harkling-cli: %s\n%s", parsed.error.c_str(), CliUsage().c_str());
        return 2;
    }
    const CliOptions& options = *parsed.options;
    if (options.command == CliOptions::Command::Version) {
        std::printf("harkling-cli %s\n", kHarklingVersion);
        return AfterStdout(0, "the version");
    }
    if (options.command == CliOptions::Command::Help) {
        std::fputs(CliHelp().c_str(), stdout);
        return AfterStdout(0, "the help");
    }
    // An explicit progress option wins; otherwise progress is shown only when stderr is a
    // terminal.
    const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    int status = 0;
    switch (options.command) {
    case CliOptions::Command::Search: status = RunSearchCommand(options, showProgress); break;
    case CliOptions::Command::Tune: status = RunTuneCommand(options, showProgress); break;
    case CliOptions::Command::Plot: status = RunPlotCommand(options, showProgress); break;
    // Version and Help have already returned, so every remaining command that is not Search, Tune
    // or Plot runs the tones command.
    default: status = RunTonesCommand(options, showProgress); break;
    }
    // A failure writing stdout turns any status, even a command's own failure, into 1.
    return AfterStdout(status, "results");
}
