#pragma once
// The command line of harkling-cli:
//   harkling-cli search [-t T] [--coarse C] [--matcher M] [-f FORMAT] [--progress|--no-progress] INPUT SAMPLE...
//   harkling-cli tones [-c CODE]... [-t T] [--digits] [-f FORMAT] [--progress|--no-progress] INPUT
//   harkling-cli --help

#include <optional>
#include <string>
#include <vector>

#include "result_writers.h"
#include "sound_search.h"

struct CliOptions {
    enum class Command { Help, Search, Tones } command = Command::Help;
    float threshold = 0.7f;
    float coarse = 0.2f;
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    OutputFormat format = OutputFormat::Lines;
    std::optional<bool> progress;       // unset: when stderr is a terminal
    bool digits = false;
    std::vector<std::string> codes;     // "5695" when no -c is given
    std::string input;
    std::vector<std::string> samples;
};

struct ParseResult {
    std::optional<CliOptions> options;  // unset: usage error
    std::string error;                  // what was wrong
};

ParseResult ParseCommandLine(int argc, const char* const* argv);

extern const char* const kUsage;
