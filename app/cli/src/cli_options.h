#pragma once
// The command line of harkling-cli:
//   harkling-cli search [OPTIONS] INPUT SAMPLE...
//   harkling-cli search [OPTIONS] INPUT... --samples SAMPLE...
//   harkling-cli search [OPTIONS] --inputs LIST SAMPLE...
//   harkling-cli tones [OPTIONS] INPUT... | --inputs LIST
//   harkling-cli tune --truth ANNOTATIONS [OPTIONS] INPUT SAMPLE...
//   harkling-cli tune --truth ANNOTATIONS... [OPTIONS] INPUT... --samples SAMPLE...
//   harkling-cli tune --inputs LIST [OPTIONS] SAMPLE...
//   harkling-cli plot -o FILE.svg|FILE.png [OPTIONS] INPUT SAMPLE...
//   harkling-cli --help | --version
// cli_reference.h describes the options (--help, man page, completion).

#include <optional>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "result_writers.h"
#include "sample_thresholds.h"
#include "sound_search.h"

struct CliOptions {
    enum class Command { Help, Version, Search, Tones, Tune, Plot } command = Command::Help;
    float threshold = 0.7f;
    float coarse = 0.2f;
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    bool allMatchers = false;   // tune --matcher all
    bool keepOverlaps = false;  // --keep-overlaps
    ChannelChoice channel;      // --channel N|mix
    OutputFormat format = OutputFormat::Lines;
    std::optional<bool> progress;  // unset: when stderr is a terminal
    bool digits = false;
    ToneProfile profile = ToneProfile::Exact;  // tones --profile
    std::vector<std::string> codes;            // kDefaultToneCode when no -c is given
    std::vector<std::string> inputs;           // the INPUT operands, in order
    std::string inputList;  // --inputs: a file of paths, one a line (tune: INPUT<TAB>ANNOTATIONS); "-" stdin
    std::vector<std::string> samples;
    std::string outputDir;  // -o: one result file per input
    bool resume = false;    // skip inputs whose result is complete and current
    unsigned jobs = 0;      // -j: inputs at once; 0 the number of cores
    // Several INPUTs, --inputs or -o: a run over an archive, with a summary
    // at the end and the input named in every result row on stdout.
    bool batch = false;
    // Thresholds of single samples (search, plot): --thresholds FILE, then
    // each --threshold-for PATH=T in order; a later one wins.
    std::string thresholdsFile;
    std::vector<SampleThreshold> thresholdFor;
    std::vector<std::string> truth;  // --truth ANNOTATIONS: tune one per INPUT, in order; plot at most one
    std::string writeThresholds;     // tune: --write-thresholds FILE
    std::string plotPath;            // tune --plot FILE, plot -o FILE
};

struct ParseResult {
    std::optional<CliOptions> options;  // unset: usage error
    std::string error;                  // what was wrong
};

ParseResult ParseCommandLine(int argc, const char* const* argv);
