#pragma once
// What harkling-cli takes, written once: --help, the man pages and the bash
// and zsh completions are all made from these tables, so they cannot tell
// different stories. A new option is one row of CliOptionDocs() (and its
// parsing in cli_options.cpp; a test checks that the two agree).

#include <string>
#include <vector>

struct CliCommandDoc {
    const char* name;
    std::vector<const char*> operands;  // each a synopsis: harkling-cli NAME [OPTIONS] OPERANDS
    const char* summary;                // a few words, for completion menus and the man page
    const char* help;                   // lines of at most 90 columns
};

struct CliOptionDoc {
    const char* name;      // "-t", "--coarse"
    const char* value;     // its value's name, "" for a switch
    const char* commands;  // the commands that take it, separated by spaces
    // What the value completes to: "file", "dir", the words it takes
    // separated by spaces, or "" (anything; nothing is offered).
    const char* complete;
    const char* help;  // lines of at most 62 columns; the first line alone is its summary
};

struct CliSectionDoc {
    const char* title;  // "EXIT STATUS", "FILES", "EXAMPLES"
    // Lines: "  TEXT" an indented item line, "$ COMMAND" an example command,
    // others paragraph text; an empty line separates paragraphs.
    const char* text;
};

const std::vector<CliCommandDoc>& CliCommandDocs();
const std::vector<CliOptionDoc>& CliOptionDocs();
// Exit status, files and examples of harkling-cli, for its help and man page.
const std::vector<CliSectionDoc>& CliSectionDocs();
// The dialog's man page: what it is and the files it reads and keeps.
const std::vector<CliSectionDoc>& DialogSectionDocs();

// True when `option` is taken by `command` (as CliOptionDoc::commands says).
bool OptionTakenBy(const CliOptionDoc& option, const std::string& command);

// The whole --help text, the version on its first line.
std::string CliHelp();
// The short usage a usage error shows: the synopses and where to read on.
std::string CliUsage();
