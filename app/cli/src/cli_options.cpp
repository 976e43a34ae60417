/*
 * Parses harkling-cli's arguments into CliOptions or a usage error. The command word fixes which
 * options the loop accepts. Options and operands may be mixed, and each value-taking option
 * consumes the next argument. After the loop, the operands are split into inputs and samples and
 * the combination is checked. tune and plot take search's options minus a few exclusions, and
 * return before the checks and defaults that only search and tones need.
 */
#include "cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "score_plot.h"
#include "tone_search.h"

namespace {

bool ParseNumber(const char* text, float& value) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Rejects empty or trailing text (0.5x), out-of-range values that set errno, and infinities or
    // NaN. errno is cleared first because strtod sets it only on failure.
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    value = float(v);
    return true;
}

ParseResult Fail(std::string error) { return {std::nullopt, std::move(error)}; }

// The libraries number patterns and codes in 16-bit event values and take
// 32767 of each; more could not be told apart, so they are refused here.
constexpr std::size_t kMostSamples = 32767;
constexpr std::size_t kMostCodes = 32767;

bool ParseJobs(const std::string& text, unsigned& jobs) {
    // At most four digits, so stoul cannot overflow and jobs stay at most 9999. Signs and spaces
    // fail the digit test, and 0 fails the final check.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    jobs = unsigned(std::stoul(text));
    return jobs >= 1;
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv) {
    CliOptions options;
    if (argc < 2) return Fail("no command");
    const std::string command = argv[1];
    // Help means default options, whose command is Help, with no error.
    if (command == "--help" || command == "-h" || command == "help") return {options, {}};
    if (command == "--version") {
        if (argc > 2) return Fail("--version takes nothing else");
        options.command = CliOptions::Command::Version;
        return {options, {}};
    }
    if (command == "search")
        options.command = CliOptions::Command::Search;
    else if (command == "tones")
        options.command = CliOptions::Command::Tones;
    else if (command == "tune")
        options.command = CliOptions::Command::Tune;
    else if (command == "plot")
        options.command = CliOptions::Command::Plot;
    else
        return Fail("unknown command '" + command + "'");
    // tune and plot take a search's operands and options, for one input.
    const bool tune = options.command == CliOptions::Command::Tune;
    const bool plot = options.command == CliOptions::Command::Plot;
    // From here on, search covers tune and plot too, so !search means tones.
    const bool search = options.command == CliOptions::Command::Search || tune || plot;

    std::vector<std::string> operands;
    std::optional<std::size_t> samplesFrom;  // --samples: operands from here on are samples
    bool optionsEnded = false;
    bool thresholdGiven = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Anything not starting with '-', a lone - (standard input) and everything after -- are
        // operands.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --help anywhere discards what was parsed and returns help.
        if (arg == "--help" || arg == "-h") return {CliOptions{}, {}};
        if (arg == "--progress") {
            options.progress = true;
            continue;
        }
        if (arg == "--no-progress") {
            options.progress = false;
            continue;
        }
        // --digits is only for tones; for the other commands it reaches takesValue, is false
        // there, and fails as an unknown option.
        if (arg == "--digits" && !search) {
            options.digits = true;
            continue;
        }
        if (arg == "--resume") {
            options.resume = true;
            continue;
        }
        if (arg == "--keep-overlaps" && search) {
            options.keepOverlaps = true;
            continue;
        }
        // Records how many operands precede it, so a.wav b.wav --samples s.wav sets 2. A second
        // --samples is an unknown option.
        if (arg == "--samples" && search && !samplesFrom) {
            samplesFrom = operands.size();
            continue;
        }
        const bool ownThresholds = (search && !tune) && (arg == "--threshold-for" || arg == "--thresholds");
        const bool tuning = (tune && (arg == "--truth" || arg == "--write-thresholds" || arg == "--plot")) ||
                            (plot && arg == "--truth");
        // Every remaining option is accepted only if it takes a value for this command: -c and
        // --profile for tones alone, --coarse and --matcher for the search kinds.
        const bool takesValue = arg == "-t" || arg == "-f" || arg == "--channel" || (search && arg == "--coarse") ||
                                (search && arg == "--matcher") || (!search && (arg == "-c" || arg == "--profile")) ||
                                arg == "--inputs" || arg == "-o" || arg == "-j" || ownThresholds || tuning;
        if (!takesValue) return Fail("unknown option '" + arg + "'");
        if (i + 1 >= argc) return Fail("option '" + arg + "' needs a value");
        const std::string value = argv[++i];
        // tune and plot refuse these only after the value is read, with a message naming the
        // command.
        if (tune || plot) {
            if ((plot && arg == "--inputs") || arg == "-j" || (tune && (arg == "-o" || arg == "-t")))
                return Fail("option '" + arg + "' is not for " + command);
            if (plot && arg == "-f") return Fail("option '-f' is not for plot");
        }
        if (arg == "--threshold-for") {
            SampleThreshold entry;
            std::string error;
            if (!ParseSampleThreshold(value, entry, error)) return Fail(error);
            options.thresholdFor.push_back(entry);
        } else if (arg == "--truth") {
            if (value.empty()) return Fail("option '--truth' needs a path");
            options.truth.push_back(value);
        } else if (ownThresholds || tuning || (plot && arg == "-o")) {
            if (value.empty()) return Fail("option '" + arg + "' needs a path");
            // --thresholds and --write-thresholds have their own fields; the rest that reach here,
            // tune --plot and plot -o, share plotPath.
            std::string& path = arg == "--thresholds"         ? options.thresholdsFile
                                : arg == "--write-thresholds" ? options.writeThresholds
                                                              : options.plotPath;
            path = value;
        } else if (arg == "--channel") {
            if (!ParseChannelChoice(value, options.channel))
                return Fail("'" + value + "' is not a channel (0, 1, ... or mix)");
        } else if (arg == "-t" || arg == "--coarse") {
            float number = 0.0f;
            if (!ParseNumber(value.c_str(), number) || number < 0.0f || number > 1.0f)
                return Fail("'" + value + "' is not a threshold between 0 and 1");
            (arg == "-t" ? options.threshold : options.coarse) = number;
            if (arg == "-t") thresholdGiven = true;
        } else if (arg == "--profile") {
            if (!ParseToneProfile(value, options.profile))
                return Fail("unknown profile '" + value + "' (exact or telephone)");
        } else if (arg == "--matcher" && tune && value == "all") {
            options.allMatchers = true;
        } else if (arg == "--matcher") {
            const std::optional<SoundMatcherKind> kind = MatcherKindNamed(value);
            if (!kind) return Fail("unknown matcher '" + value + "' (" + MatcherNames() + ")");
            options.matcher = *kind;
        } else if (arg == "-f") {
            if (!ParseOutputFormat(value, options.format)) return Fail("unknown format '" + value + "'");
        } else if (arg == "--inputs" || arg == "-o") {
            if (value.empty()) return Fail("option '" + arg + "' needs a path");
            (arg == "-o" ? options.outputDir : options.inputList) = value;
        } else if (arg == "-j") {
            if (!ParseJobs(value, options.jobs)) return Fail("'" + value + "' is not a number of jobs from 1");
        } else {
            const std::string problem = ToneCodeProblem(value);
            if (!problem.empty()) return Fail("code '" + value + "': " + problem);
            if (options.codes.size() >= kMostCodes) return Fail("at most 32767 codes");
            options.codes.push_back(value);
        }
    }
    // Inputs: before --samples; none with --inputs; else the first (search)
    // or all (tones). The rest of a search's operands are its samples.
    const bool listed = !options.inputList.empty();
    // Example: search a b c gives input a and samples b c; tones a b gives inputs a and b; search
    // --inputs L s1 gives no input and sample s1. With --samples, its recorded position wins.
    const std::size_t inputCount = samplesFrom ? *samplesFrom
                                   : listed    ? 0
                                   : search    ? std::min<std::size_t>(1, operands.size())
                                               : operands.size();
    options.inputs.assign(operands.begin(), operands.begin() + std::ptrdiff_t(inputCount));
    options.samples.assign(operands.begin() + std::ptrdiff_t(inputCount), operands.end());
    // So --inputs with --samples still fails when any operand precedes --samples.
    if (listed && !options.inputs.empty()) return Fail("give inputs either as operands or with --inputs");
    if (!listed && options.inputs.empty()) return Fail("no input file");
    if (search && options.samples.empty()) return Fail("no sample file");
    if (options.samples.size() > kMostSamples)
        return Fail(std::to_string(options.samples.size()) + " sample files, at most 32767");
    // Catches tones --inputs L x.wav, where the operand was left over as a sample.
    if (!search && !options.samples.empty()) return Fail("tones takes no sample files");
    if (options.resume && options.outputDir.empty()) return Fail("--resume needs -o DIR");
    if (tune || plot) {
        // plot refuses --samples even with a single input before it.
        if (plot && (samplesFrom || options.inputs.size() != 1)) return Fail("plot takes one input file");
        if (plot && options.truth.size() > 1) return Fail("plot takes one --truth");
        if (options.resume) return Fail("option '--resume' is not for " + command);
        if (tune && listed && !options.truth.empty())
            return Fail("with --inputs, the list names each input's annotation file (no --truth)");
        if (tune && !listed && options.truth.empty()) return Fail("tune needs --truth ANNOTATIONS");
        // One --truth per input is required, so two inputs with one --truth fail.
        if (tune && !listed && options.truth.size() != options.inputs.size())
            return Fail(std::to_string(options.inputs.size()) + " input(s) and " +
                        std::to_string(options.truth.size()) + " --truth file(s): give one per input, in order");
        if (tune && options.format != OutputFormat::Lines && options.format != OutputFormat::Csv &&
            options.format != OutputFormat::Json)
            return Fail("tune writes lines, csv or json");
        if (plot && options.plotPath.empty()) return Fail("plot needs -o FILE.svg or FILE.png");
        if (!options.plotPath.empty() && !PlotFileKind(options.plotPath))
            return Fail("'" + options.plotPath + "': a plot file ends in .svg or .png");
        // tune and plot end here, so no default code or batch flag is set for them.
        return {options, {}};
    }
    // Only tones can set the telephone profile, so search's -t is unaffected.
    if (thresholdGiven && options.profile == ToneProfile::Telephone)
        return Fail("-t sets the exact profile's threshold; the telephone profile's limits are fixed");
    // Several inputs, an input list or an output directory make a batch; search a.wav s.wav -o out
    // is one.
    options.batch = listed || options.inputs.size() > 1 || !options.outputDir.empty();
    // The default code is added only when no -c was given, so any given codes replace it.
    if (options.codes.empty()) options.codes.push_back(kDefaultToneCode);
    return {options, {}};
}
