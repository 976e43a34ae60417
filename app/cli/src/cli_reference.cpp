/*
 * Holds the tables behind --help, the usage text, the man pages and the completions. These are
 * commands with their operand forms, summaries and help; options with the commands that take them;
 * and titled text sections for harkling-cli and the dialog. Each table is a function-local static
 * built on its first call and returned by reference, so every consumer reads the same rows in the
 * same order. OptionTakenBy ties an option row to a command, and CliHelp lays the tables out in
 * fixed columns, adding only the exit-status section.
 */
#include "cli_reference.h"

#include <cstring>

#include "harkling_version.h"

// Each entry holds the name, one operand form per synopsis line, a one-line summary used as the
// zsh description, and help whose newlines CliHelp indents and the man page joins into one
// paragraph.
const std::vector<CliCommandDoc>& CliCommandDocs() {
    // A function-local static is initialised once, on the first call, and the returned reference
    // stays valid for the rest of the program.
    static const std::vector<CliCommandDoc> commands = {
        {"search",
         {"INPUT SAMPLE...", "INPUT... --samples SAMPLE...", "--inputs LIST SAMPLE..."},
         "find the sample sounds in recordings",
         "finds the SAMPLE sounds in INPUT. A 44100 Hz 16-bit PCM WAV (1 s to 2 h, 1 to 64\n"
         "channels, the first is searched) is read as it is; each such SAMPLE 44220 to 440263\n"
         "frames (1.00272 to 9.98329 s); up to 32767 samples. Other recordings (FLAC, Ogg, MP3,\n"
         "other rates, widths and channels, as libsndfile reads them; any length) are decoded\n"
         "to 44100 Hz 16-bit mono; times and end_sample stay in the input's own frames and rate."},
        {"tones",
         {"INPUT...", "--inputs LIST"},
         "find DTMF key codes in recordings",
         "finds DTMF key codes in INPUT, decoded to 8000 Hz when it is not at that rate (the\n"
         "telephone profile decodes a 44100 Hz WAV too)."},
        {"tune",
         {"--truth ANNOTATIONS INPUT SAMPLE...", "--truth ANNOTATIONS... INPUT... --samples SAMPLE...",
          "--inputs LIST SAMPLE..."},
         "score every threshold against annotations",
         "scores the finds at every threshold 0.05, 0.06 ... 1.00 against ANNOTATIONS, in one pass:\n"
         "an Audacity label track (start end label), a Raven selection table (label from the\n"
         "Sample, else Annotation, else last column) or CSV start,end,label. A label names a\n"
         "sample by its file name, with or without extension, or by its path as given. A find\n"
         "matches an annotation of its sample when they overlap by at least half of the shorter;\n"
         "finds take annotations from the highest score down, each at most one (the one it\n"
         "overlaps most) and each annotation taken once; other finds are false (fp), untaken\n"
         "annotations missed (fn); annotations that name no sample are an error when none does.\n"
         "precision tp/(tp+fp), recall tp/(tp+fn), f1 2tp/(2tp+fp+fn), 0/0 counting as 1.\n"
         "-f lines: the rows near the best f1 and each sample's best; csv, json: every row, then\n"
         "the best rows again (best 1 / \"best\": true). Ties of f1: the middle of the widest range.\n"
         "Several inputs, each with its own annotations: one --truth per INPUT, in order, or\n"
         "--inputs LIST of INPUT<TAB>ANNOTATIONS lines (- for stdin); tp, fp, fn are summed over\n"
         "the inputs and the best thresholds are those of the sums (--plot: the panel alone);\n"
         "a refused input is left out of the sums (exit status 3)."},
        {"plot",
         {"-o FILE INPUT SAMPLE..."},
         "draw each sample's score over the input",
         "draws each sample's score over the input with its threshold, finds and annotations."},
    };
    return commands;
}

// Each row holds the option name, a value placeholder (empty for a flag), the commands that take
// it separated by spaces, what to complete after it (file, dir, nothing or a word list) and its
// help.
const std::vector<CliOptionDoc>& CliOptionDocs() {
    // One name may have several rows for different commands, as -t, -f and -o do, each with its
    // own value and help. A command should appear in only one row per name: help and the man page
    // print every matching row, while only bash completion drops repeats.
    static const std::vector<CliOptionDoc> options = {
        {"-t", "T", "search plot", "", "match threshold, 0..1 (default 0.7)"},
        {"-t", "T", "tones", "", "tone threshold of the exact profile, 0..1 (default 0.7)"},
        {"--profile", "P", "tones", "exact telephone",
         "exact (default: the detector as designed, lenient with\n"
         "short and off-frequency tones) or telephone (the receiver\n"
         "norms: +-1.5 % heard, +-3.5 % not; twist +8/-4 dB; tones\n"
         "and pauses of 40 ms, under 23 ms not heard; down to\n"
         "-36 dBFS per tone; speech and music rejected)"},
        {"--coarse", "C", "search tune plot", "",
         "coarse pre-test threshold, 0..1 (default 0.2;\n"
         "envelope matcher only)"},
        {"--matcher", "M", "search tune plot", "envelope spectral landmark",
         "envelope (default: band envelopes), spectral\n"
         "(spectrogram templates; tells look-alike sounds such as\n"
         "sweeps apart) or landmark (spectral peak pairs checked by\n"
         "correlation: real recordings, speed changes up to 1.5 %,\n"
         "many samples); tune and plot replay its own rule for finds;\n"
         "tune --matcher all tunes each matcher and names the best"},
        {"--keep-overlaps", "", "search tune plot", "",
         "spectral and landmark: keep the finds of different samples\n"
         "that overlap by half the shorter (by default the higher\n"
         "score stays)"},
        {"--channel", "N|mix", "search tones tune plot", "0 1 mix",
         "the channel heard in INPUT and every SAMPLE: N counts\n"
         "from 0 (default 0), mix the mean of all channels"},
        {"-c", "CODE", "tones", "",
         "a code of 1-255 keys 0-9 * # A-D (repeatable up to\n"
         "32767 times; default 5695)"},
        {"--digits", "", "tones", "", "also list every key press with its start, end and duration"},
        {"-f", "FORMAT", "search tones", "lines csv json audacity raven",
         "lines (default), csv, json (one object per line),\n"
         "audacity (labels) or raven (Raven selection table)"},
        {"-f", "FORMAT", "tune", "lines csv json",
         "lines (default: the rows near the best), csv or json\n"
         "(every row)"},
        {"--threshold-for", "PATH=T", "search plot", "",
         "sample PATH's own match threshold (repeatable; the\n"
         "last '=' separates)"},
        {"--thresholds", "FILE", "search plot", "file", "PATH=T lines from a file (tune writes them)"},
        {"--truth", "ANNOTATIONS", "tune plot", "file",
         "annotations of the input (tune: one per INPUT, in\n"
         "order; plot: shaded on the plot)"},
        {"--write-thresholds", "FILE", "tune", "file", "each sample's best threshold, for search --thresholds"},
        {"--plot", "FILE", "tune", "file", "score plot (.svg or .png) with a precision/recall panel"},
        {"-o", "FILE", "plot", "file", "the plot to write, .svg or .png"},
        {"--samples", "", "search tune", "", "the operands after it are samples, those before inputs"},
        {"--inputs", "LIST", "search tones tune", "file",
         "inputs one a line, - for stdin (tune:\n"
         "INPUT<TAB>ANNOTATIONS lines)"},
        {"-o", "DIR", "search tones", "dir",
         "one result file per input:\n"
         "DIR/<absolute input path>.<format extension>, with a\n"
         ".done record beside it"},
        {"--resume", "", "search tones", "",
         "with -o: skip inputs whose complete result was made\n"
         "with the same options and results generation"},
        {"-j", "N", "search tones", "",
         "search N inputs at once (default: the number of\n"
         "cores); spare jobs share the matching of one input"},
        {"--progress", "", "search tones tune plot", "", "progress on stderr (default: when stderr is a terminal)"},
        {"--no-progress", "", "search tones tune plot", "", "no progress line"},
    };
    return options;
}

// Section text follows the layout RoffSection reads. Two leading spaces, a tag and two spaces
// begin an item; five spaces continue it; a line beginning with $ and a space is a command; and a
// blank line ends a paragraph.
const std::vector<CliSectionDoc>& CliSectionDocs() {
    static const std::vector<CliSectionDoc> sections = {
        {"EXIT STATUS",
         "  0  every input searched (or skipped by --resume) to its end\n"
         "  1  the input (or every sample) unusable, no input searched, or the\n"
         "     results cannot be written\n"
         "  2  a usage error\n"
         "  3  some inputs refused, the others searched or skipped\n"
         "  4  none refused, but some input or sample not read to its end: it is\n"
         "     cut (shorter than its header declares) or decoding stopped at damage\n"
         "     (the finds before it are printed, a warning names the place)\n"
         "  128+N  ended by signal N while writing result files (-o)\n"
         "1 and 3 outrank 4."},
        {"FILES",
         "  DIR/PATH.EXT  with -o, the result of input PATH (its real path, links\n"
         "     resolved) in the format's extension: .txt, .csv, .jsonl, .labels.txt,\n"
         "     .selections.txt\n"
         "  DIR/PATH.EXT.done  what made that result: version, results generation,\n"
         "     the input (real path, device and inode, size, time, a hash of its\n"
         "     ends), command, options, each sample's size and time, and the result's\n"
         "     size and hash; \"refused REASON\" when the input was refused; --resume\n"
         "     compares it\n"
         "  NAME.XXXXXX.part  a file being written beside NAME, renamed over it when\n"
         "     complete; a device or FIFO is written directly, a symbolic link's\n"
         "     target is written and the link kept\n"
         "  THRESHOLDS  PATH=T lines, written by tune --write-thresholds, read by\n"
         "     --thresholds"},
        {"EXAMPLES",
         "Find three samples in a recording, as a CSV table:\n"
         "$ harkling-cli search -f csv input.wav sample-chime.wav sample-sweep.wav sample-warble.wav\n"
         "\n"
         "Find DTMF code 5695 and list every key press:\n"
         "$ harkling-cli tones -c 5695 --digits input.wav\n"
         "\n"
         "The same in a call recording, by the telephone receiver norms:\n"
         "$ harkling-cli tones --profile telephone -c 5695 --digits call.flac\n"
         "\n"
         "Search a season of recordings, one result file per input; run it again to\n"
         "go on where it stopped:\n"
         "$ find /data/2024 -name '*.flac' | harkling-cli search --inputs - -o results --resume bell.wav\n"
         "\n"
         "Choose each sample's threshold from marked finds, then search with them:\n"
         "$ harkling-cli tune --truth labels.txt --write-thresholds thresholds.txt input.wav sample-*.wav\n"
         "$ harkling-cli search --thresholds thresholds.txt input.wav sample-*.wav"},
    };
    return sections;
}

// Sections of the dialog's man page, written in the same layout as CliSectionDocs.
const std::vector<CliSectionDoc>& DialogSectionDocs() {
    static const std::vector<CliSectionDoc> sections = {
        {"DESCRIPTION",
         "The desktop program: add sample recordings, choose an input, set the match\n"
         "threshold and search; every find is a row in the table and a mark on the\n"
         "input's timeline, to listen to, sort, copy and export. Tone Search finds DTMF\n"
         "code 5695; Tune... scores every threshold against an annotation file. It reads\n"
         "what harkling-cli reads. A file given on its command line becomes the input,\n"
         "further files are added as samples (a file manager's Open With does so). Qt's\n"
         "own options (-platform, -style, ...) are taken too.\n"
         "\n"
         "Right-click the window's background for the about box; F1 shows a short help.\n"
         "Without a display, QT_QPA_PLATFORM=offscreen runs it headless."},
        {"FILES",
         "  ~/.config/Harkling/Harkling.conf  the folders, samples, input,\n"
         "     threshold, matcher, channel and window size, remembered between runs"},
    };
    return sections;
}

// The commands string is padded with spaces at both ends and searched for the command between
// spaces, so only whole words match: search plot takes plot, but a command named plo would not
// match.
bool OptionTakenBy(const CliOptionDoc& option, const std::string& command) {
    const std::string commands = std::string(" ") + option.commands + " ";
    return commands.find(" " + command + " ") != std::string::npos;
}

namespace {

// `text` with every line after a line break indented by `indent` spaces.
std::string Indented(const char* text, std::size_t indent) {
    // Each newline is followed by indent spaces, so later lines line up with the first, which the
    // caller has already placed; a trailing newline would leave a line of spaces.
    std::string out;
    for (const char* c = text; *c; ++c) {
        out += *c;
        if (*c == '\n') out.append(indent, ' ');
    }
    return out;
}

// The first line begins with usage: and the rest with seven spaces to align under it. Search's
// three operand forms give three lines, and the final --help | --version line uses the same lead.
std::string Synopses() {
    std::string out;
    const char* lead = "usage: ";
    for (const CliCommandDoc& command : CliCommandDocs()) {
        for (const char* operands : command.operands) {
            // Each line reads harkling-cli, the command, [OPTIONS] and one operand form, for
            // example usage: harkling-cli tones [OPTIONS] --inputs LIST.
            out += lead + std::string("harkling-cli ") + command.name + " [OPTIONS] " + operands + "\n";
            lead = "       ";
        }
    }
    out += std::string(lead) + "harkling-cli --help | --version\n";
    return out;
}

}  // namespace

// A header with the version comes first, then the synopses, then each command's help and options,
// then the exit status.
std::string CliHelp() {
    std::string out = std::string("harkling-cli ") + kHarklingVersion +
                      ": finds known short sounds and DTMF codes in long recordings\n\n" + Synopses();
    // Command names start at column 0 with their help from column 8; option names start at column
    // 8 and their help at column 34.
    constexpr std::size_t kOptionColumn = 8, kHelpColumn = 34;
    for (const CliCommandDoc& command : CliCommandDocs()) {
        // A blank line before each command's block separates it from the previous one.
        out += "\n" + std::string(command.name);
        // Pads the name to column 8; every command name in the table is shorter than 8 characters,
        // which this subtraction needs.
        out.append(kOptionColumn - std::strlen(command.name), ' ');
        out += Indented(command.help, kOptionColumn) + "\n";
        for (const CliOptionDoc& option : CliOptionDocs()) {
            if (!OptionTakenBy(option, command.name)) continue;
            // The head is eight spaces, the option name and its value if any, such as eight spaces
            // then --channel N|mix.
            std::string head = std::string(kOptionColumn, ' ') + option.name;
            if (*option.value) head += std::string(" ") + option.value;
            // At least two spaces must separate head and help. -t T gives a 12-character head
            // padded by 22 spaces; a head longer than 32 moves the help to the next line at column
            // 34.
            head += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                                   : "\n" + std::string(kHelpColumn, ' ');
            // Indented aligns the help's later lines under its first at column 34.
            out += head + Indented(option.help, kHelpColumn) + "\n";
        }
    }
    for (const CliSectionDoc& section : CliSectionDocs()) {
        // Only the exit-status section goes into --help; the other sections appear in the man
        // page.
        if (std::strcmp(section.title, "EXIT STATUS") != 0) continue;
        // Printed as written, since its layout is already indented for a terminal.
        out += "\nExit status:\n" + std::string(section.text) + "\n";
    }
    return out;
}

// The synopses plus one line pointing to --help for the options.
std::string CliUsage() { return Synopses() + "harkling-cli --help lists the options of each command.\n"; }
