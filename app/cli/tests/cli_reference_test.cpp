// The option table that --help, the man pages and the completions are made
// from against the parser, the built program and the generated files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cli_docs.h"
#include "cli_options.h"
#include "cli_reference.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a shell command prints on stdout.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Operands and options that make a valid command line of `command`.
std::vector<std::string> ValidRest(const std::string& command) {
    if (command == "tones") return {"in.wav"};
    if (command == "tune") return {"--truth", "t.txt", "in.wav", "s.wav"};
    if (command == "plot") return {"-o", "p.svg", "in.wav", "s.wav"};
    return {"in.wav", "s.wav"};
}

std::string ValueFor(const CliOptionDoc& option, const std::string& command) {
    const std::string name = option.name, complete = option.complete;
    if (!*option.value) return "";
    if (name == "-t" || name == "--coarse") return "0.5";
    if (name == "-c") return "5695";
    if (name == "-j") return "2";
    if (name == "--threshold-for") return "s.wav=0.5";
    if (command == "plot" && name == "-o") return "p.svg";
    if (name == "--plot") return "p.png";
    if (!complete.empty() && complete != "file" && complete != "dir") return complete.substr(0, complete.find(' '));
    return "x";
}

ParseResult Parse(const std::string& command, const CliOptionDoc& option) {
    std::vector<std::string> words = {"harkling-cli", command, option.name};
    const std::string value = ValueFor(option, command);
    if (*option.value) words.push_back(value);
    for (const std::string& w : ValidRest(command)) words.push_back(w);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    return ParseCommandLine(int(argv.size()), argv.data());
}

bool Refused(const ParseResult& parsed, const std::string& option) {
    return !parsed.options && (parsed.error.find("unknown option '" + option + "'") != std::string::npos ||
                               parsed.error.find("option '" + option + "' is not for") != std::string::npos);
}

}  // namespace

// Each row of the table is an option its commands take and the others
// refuse; a row naming the wrong commands, or a value word the parser does
// not know, turns this red.
TEST(CliReference, TableAgreesWithTheParser) {
    std::set<std::string> commands;
    for (const CliCommandDoc& command : CliCommandDocs()) {
        commands.insert(command.name);
        std::vector<std::string> words = {"harkling-cli", command.name};
        for (const std::string& w : ValidRest(command.name)) words.push_back(w);
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        const ParseResult plain = ParseCommandLine(int(argv.size()), argv.data());
        ASSERT_TRUE(plain.options.has_value()) << command.name << ": " << plain.error;
    }
    for (const CliOptionDoc& option : CliOptionDocs()) {
        bool takenSomewhere = false;
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + " " + option.name);
            // Another row may document the same name for this command.
            bool documented = false;
            for (const CliOptionDoc& other : CliOptionDocs())
                documented |= std::string(other.name) == option.name && OptionTakenBy(other, command);
            // Some options need others (--resume needs -o): a taken one is
            // one the parser does not call unknown or not for the command;
            // an untaken one spoils a command line that is valid without it.
            const ParseResult parsed = Parse(command, option);
            if (OptionTakenBy(option, command)) {
                takenSomewhere = true;
                EXPECT_FALSE(Refused(parsed, option.name)) << parsed.error;
            } else if (!documented) {
                EXPECT_FALSE(parsed.options.has_value());
            }
        }
        EXPECT_TRUE(takenSomewhere) << option.name;
        // Every word a completion offers is a value the parser takes.
        const std::string complete = option.complete;
        if (complete.empty() || complete == "file" || complete == "dir") continue;
        std::istringstream words(complete);
        for (std::string word; words >> word;) {
            const std::string command = std::string(option.commands).substr(0, std::string(option.commands).find(' '));
            std::vector<std::string> args = {"harkling-cli", command, option.name, word};
            for (const std::string& w : ValidRest(command)) args.push_back(w);
            std::vector<const char*> argv;
            for (const std::string& w : args) argv.push_back(w.c_str());
            const ParseResult parsed = ParseCommandLine(int(argv.size()), argv.data());
            EXPECT_TRUE(parsed.options.has_value() || parsed.error.find("'" + word + "'") == std::string::npos)
                << option.name << " " << word << ": " << parsed.error;
        }
    }
}

// Every option the parser compares an argument with has a row: an option
// added to the parser alone would be missing from --help, man page and
// completion.
TEST(CliReference, EveryParsedOptionHasARow) {
    const std::string source = ReadAll(HARKLING_CLI_OPTIONS_SOURCE);
    ASSERT_FALSE(source.empty());
    std::set<std::string> documented = {"--", "-h", "--help", "--version"};
    for (const CliOptionDoc& option : CliOptionDocs()) documented.insert(option.name);
    const std::regex compared(R"(arg == "(-[-a-z]*)\")");
    std::size_t seen = 0;
    for (std::sregex_iterator it(source.begin(), source.end(), compared), end; it != end; ++it, ++seen)
        EXPECT_EQ(documented.count((*it)[1]), 1u) << (*it)[1] << " is parsed but has no row in cli_reference.cpp";
    EXPECT_GT(seen, 10u);
}

// The files the build installs are those the table makes now, and the man
// page names every option and synopsis --help prints.
TEST(CliReference, ManPageAndCompletionsMatchHelp) {
    EXPECT_EQ(ReadAll(HARKLING_DOCS_DIR "/harkling-cli.1"), CliManPage());
    EXPECT_EQ(ReadAll(HARKLING_DOCS_DIR "/harkling.1"), DialogManPage());
    EXPECT_EQ(ReadAll(HARKLING_DOCS_DIR "/harkling-cli.bash"), BashCompletion());
    EXPECT_EQ(ReadAll(HARKLING_DOCS_DIR "/_harkling-cli"), ZshCompletion());

    const std::string help = Output("'" HARKLING_CLI "' --help");
    ASSERT_NE(help.find("usage:"), std::string::npos);
    std::string man = CliManPage();
    for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
    for (const std::string font : {"\\fB", "\\fI", "\\fR"})
        for (std::size_t at; (at = man.find(font)) != std::string::npos;) man.erase(at, font.size());
    const std::regex option(R"((^|[\s\[|])(--?[a-z][-a-z]*))");
    std::size_t seen = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it, ++seen)
        EXPECT_NE(man.find((*it)[2]), std::string::npos) << (*it)[2] << " is in --help but not in the man page";
    EXPECT_GT(seen, 40u);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("harkling-cli ");
        if (line.rfind("usage: ", 0) == 0 || line.rfind("       harkling-cli", 0) == 0)
            EXPECT_NE(man.find(line.substr(at) + "\n"), std::string::npos) << line;
    }
}

// The bash completion, run in bash: commands, each command's options,
// value words, folders for -o and files for operands.
TEST(CliReference, BashCompletesFromTheTable) {
    const std::string script = HARKLING_DOCS_DIR "/harkling-cli.bash";
    const auto complete = [&](const std::string& line) {
        return Output("bash -c 'source \"" + script + "\"; COMP_WORDS=(" + line +
                      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _harkling_cli; "
                      "(( ${#COMPREPLY[@]} )) && printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' 2>&1");
    };
    EXPECT_EQ(complete("harkling-cli \"\""), "--help\n--version\nplot\nsearch\ntones\ntune\n");
    EXPECT_EQ(complete("harkling-cli search --mat"), "--matcher\n");
    EXPECT_EQ(complete("harkling-cli search --matcher \"\""), "envelope\nlandmark\nspectral\n");
    EXPECT_EQ(complete("harkling-cli tune -f \"\""), "csv\njson\nlines\n");
    EXPECT_EQ(complete("harkling-cli tones --di"), "--digits\n");
    EXPECT_EQ(complete("harkling-cli search --di"), "");
    EXPECT_EQ(complete("harkling-cli search -t \"\""), "");
    for (const CliCommandDoc& command : CliCommandDocs()) {
        std::set<std::string> expected = {"--help"};
        for (const CliOptionDoc& option : CliOptionDocs())
            if (OptionTakenBy(option, command.name)) expected.insert(option.name);
        // sort(1) and std::set may order "-o" and "--x" differently: compare as sets.
        std::set<std::string> got;
        std::istringstream words(complete("harkling-cli " + std::string(command.name) + " -"));
        for (std::string word; words >> word;) got.insert(word);
        EXPECT_EQ(got, expected) << command.name;
    }
    std::string folder = ::testing::TempDir();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder += "/harkling-completion";
    std::system(("mkdir -p '" + folder + "/sub' && touch '" + folder + "/rec.wav'").c_str());
    EXPECT_EQ(complete("harkling-cli search -o " + folder + "/"), folder + "/sub\n");
    EXPECT_EQ(complete("harkling-cli search " + folder + "/r"), folder + "/rec.wav\n");
}

TEST(CliReference, ZshCompletionParses) {
    if (std::system("command -v zsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "zsh not installed";
    EXPECT_EQ(std::system("zsh -n '" HARKLING_DOCS_DIR "/_harkling-cli'"), 0);
}
