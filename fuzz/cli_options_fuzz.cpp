// libFuzzer target: the command line's option parser on any argument
// vector (the input split at NUL bytes). A parse that succeeds must say
// what was asked for; one that fails must say why.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = {"harkling-cli"};
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const ParseResult parsed = ParseCommandLine(int(argv.size()), argv.data());
    if (parsed.options.has_value() == !parsed.error.empty()) std::abort();
    if (parsed.options && parsed.options->command == CliOptions::Command::Search && parsed.options->samples.empty())
        std::abort();
    return 0;
}
