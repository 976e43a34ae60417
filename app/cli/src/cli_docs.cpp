/*
 * Generates the two roff man pages and the bash and zsh completion scripts from the command,
 * option and section tables. Roff escapes text so that roff prints it literally. RoffSection reads
 * a section's layout from its indentation to choose tagged items, unfilled commands or filled
 * paragraphs. The completions are assembled as script text: bash groups command/option pairs that
 * share a completion action into one case pattern, and zsh emits one _arguments list per command.
 * Options reach a command through OptionTakenBy, so each command sees only its own table rows.
 */
#include "cli_docs.h"

#include <cstring>
#include <set>
#include <vector>

#include "cli_reference.h"
#include "harkling_version.h"

namespace {

// Text as roff reads it literally: backslashes and hyphens escaped, a line
// that would start with a control character guarded.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A '.' or quote at a line start would begin a roff request; the zero-width \& placed
        // before it keeps it as text, so .done becomes \&.done.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // A backslash becomes \e, roff's printable backslash, and a hyphen becomes \-, so option
        // names such as --help print with minus signs.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Only a character right after a newline counts as a line start, plus the very first
        // character, since lineStart begins true.
        lineStart = c == '\n';
    }
    return out;
}

// Lines of help text joined into one paragraph for roff to fill.
std::string Joined(const char* text) {
    std::string out;
    // Newlines become spaces so that roff fills the paragraph itself.
    for (const char* c = text; *c; ++c) out += *c == '\n' ? ' ' : *c;
    return out;
}

// Splits at each newline and keeps empty lines. a, a blank line, then b gives three entries; text
// ending in a newline yields a last empty entry, and empty text yields one empty entry.
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* c = text;; ++c) {
        if (*c == '\n' || *c == '\0') {
            lines.push_back(line);
            line.clear();
            if (!*c) break;
        } else {
            line += *c;
        }
    }
    return lines;
}

// A section of CliSectionDoc lines in roff: items as tagged paragraphs,
// example commands as unfilled indented lines, the rest as paragraphs.
std::string RoffSection(const CliSectionDoc& section) {
    std::string out = ".SH \"" + std::string(section.title) + "\"\n";
    std::string paragraph;
    const auto flush = [&] {
        if (!paragraph.empty()) out += ".PP\n" + Roff(paragraph) + "\n";
        paragraph.clear();
    };
    for (const std::string& line : Lines(section.text)) {
        // Tested before the two-space case, which would also match these lines.
        if (line.compare(0, 5, "     ") == 0) {  // an item's next line
            out += Roff(line.substr(5)) + "\n";
        } else if (line.compare(0, 2, "  ") == 0) {
            flush();
            // The tag runs from column 2 to the next double space, so "  128+N  ended by..." gives
            // the tag 128+N and the text after the spaces. With no double space, the whole rest is
            // the tag and the text is empty.
            const std::size_t gap = line.find("  ", 2);
            out += ".TP\n.B " + Roff(line.substr(2, gap - 2)) + "\n" +
                   Roff(gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap))) + "\n";
        } else if (line.compare(0, 2, "$ ") == 0) {
            flush();
            out += ".PP\n.RS\n.nf\n" + Roff(line.substr(2)) + "\n.fi\n.RE\n";
        } else if (line.empty()) {
            flush();
        } else {
            // Plain lines gather into one paragraph, joined by single spaces, until a blank, item
            // or command line flushes it.
            paragraph += paragraph.empty() ? line : " " + line;
        }
    }
    flush();
    return out;
}

std::string ManHeader(const char* name, const char* what) {
    std::string upper;
    // ASCII upper case for the .TH title, so harkling-cli gives HARKLING-CLI; the empty third
    // field leaves the date out.
    for (const char* c = name; *c; ++c) upper += char(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    return ".TH " + Roff(upper) + " 1 \"\" \"harkling " + kHarklingVersion + "\" \"User Commands\"\n.SH NAME\n" +
           Roff(name) + " \\- " + Roff(what) + "\n";
}

// `text` in single quotes, for the shell.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string FirstLine(const char* text) {
    const char* end = std::strchr(text, '\n');
    return end ? std::string(text, end) : std::string(text);
}

}  // namespace

std::string CliManPage() {
    std::string out = ManHeader("harkling-cli", "find known short sounds and DTMF codes in long recordings");
    out += ".SH SYNOPSIS\n.nf\n";
    // One synopsis line per operand form of each command.
    for (const CliCommandDoc& command : CliCommandDocs())
        for (const char* operands : command.operands)
            out += "\\fBharkling\\-cli " + Roff(command.name) + "\\fR [\\fIOPTIONS\\fR] " + Roff(operands) + "\n";
    out += "\\fBharkling\\-cli \\-\\-help\\fR | \\fB\\-\\-version\\fR\n.fi\n";
    out += ".SH DESCRIPTION\n" +
           Roff(
               "harkling-cli runs Harkling's searches without the dialog. Results go to standard output; "
               "warnings, errors and progress to standard error. --help prints what this page says about "
               "the commands and options; --version the version.") +
           "\n.SH COMMANDS\n";
    for (const CliCommandDoc& command : CliCommandDocs()) {
        out += ".SS " + Roff(command.name) + "\n" + Roff(Joined(command.help)) + "\n";
        for (const CliOptionDoc& option : CliOptionDocs()) {
            // A command lists only the rows that name it, so -t appears under both search and
            // tones, each with its own row's help.
            if (!OptionTakenBy(option, command.name)) continue;
            out += ".TP\n.B " + Roff(option.name);
            // An empty value marks a flag, which is shown without an argument.
            if (*option.value) out += " \\fI" + Roff(option.value) + "\\fR";
            out += "\n" + Roff(Joined(option.help)) + "\n";
        }
    }
    for (const CliSectionDoc& section : CliSectionDocs()) out += RoffSection(section);
    out += ".SH \"SEE ALSO\"\n.BR harkling (1)\n";
    return out;
}

std::string DialogManPage() {
    std::string out = ManHeader("harkling", "find known short sounds in long recordings, in a dialog");
    out += ".SH SYNOPSIS\n\\fBharkling\\fR [\\fIINPUT\\fR [\\fISAMPLE\\fR...]]\n";
    for (const CliSectionDoc& section : DialogSectionDocs()) out += RoffSection(section);
    out += ".SH \"SEE ALSO\"\n.BR harkling\\-cli (1)\n";
    return out;
}

std::string BashCompletion() {
    std::string commands;
    for (const CliCommandDoc& command : CliCommandDocs()) commands += std::string(command.name) + " ";
    std::string out =
        "# bash completion for harkling-cli, made from its option table\n"
        "_harkling_cli()\n{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    COMPREPLY=()\n"
        "    if (( COMP_CWORD == 1 )); then\n"
        "        COMPREPLY=($(compgen -W " +
        Quoted(commands + "--help --version") +
        " -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"${COMP_WORDS[1]} $prev\" in\n";
    // One case per kind of value, each listing every command/option pair.
    struct Kind {
        std::string pattern, action;
    };
    std::vector<Kind> kinds;
    // Pairs whose action matches join an existing case pattern with |, so every file-valued option
    // of every command shares one case.
    const auto add = [&](const std::string& pair, const std::string& action) {
        for (Kind& kind : kinds) {
            if (kind.action == action) {
                kind.pattern += "|" + Quoted(pair);
                return;
            }
        }
        kinds.push_back({Quoted(pair), action});
    };
    for (const CliOptionDoc& option : CliOptionDocs()) {
        // Flags take no value, so nothing is completed after them.
        if (!*option.value) continue;
        const std::string complete = option.complete;
        const std::string action =
            complete == "file"  ? "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))"
            : complete == "dir" ? "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))"
            : complete.empty()  ? ":"
                                : "COMPREPLY=($(compgen -W " + Quoted(complete) + " -- \"$cur\"))";
        for (const CliCommandDoc& command : CliCommandDocs())
            if (OptionTakenBy(option, command.name)) add(std::string(command.name) + " " + option.name, action);
    }
    for (const Kind& kind : kinds) out += "    " + kind.pattern + ")\n        " + kind.action + "\n        return ;;\n";
    out += "    esac\n    if [[ $cur == -* ]]; then\n        local options\n        case ${COMP_WORDS[1]} in\n";
    for (const CliCommandDoc& command : CliCommandDocs()) {
        std::set<std::string> names;
        std::string list;
        for (const CliOptionDoc& option : CliOptionDocs())
            if (OptionTakenBy(option, command.name) && names.insert(option.name).second)
                list += std::string(option.name) + " ";
        out += "        " + std::string(command.name) + ") options=" + Quoted(list + "--help") + " ;;\n";
    }
    out +=
        "        esac\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "}\n"
        "complete -F _harkling_cli harkling-cli\n";
    return out;
}

namespace {

// Text inside a zsh _arguments description: no brackets, colons or quotes.
std::string ZshText(const std::string& text) {
    // Brackets would end an _arguments description and colons would start its next field. Example:
    // a [b]: c's becomes a (b), cs.
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']')
            out += c == '[' ? '(' : ')';
        else if (c == ':')
            out += ',';
        else if (c == '\'' || c == '\\')
            continue;
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string ZshCompletion() {
    std::string out =
        "#compdef harkling-cli\n"
        "# zsh completion for harkling-cli, made from its option table\n"
        "_harkling-cli() {\n"
        "  local -a commands\n"
        "  commands=(\n";
    for (const CliCommandDoc& command : CliCommandDocs())
        out += "    " + Quoted(std::string(command.name) + ":" + ZshText(command.summary)) + "\n";
    out +=
        "    '--help:list the commands and options'\n"
        "    '--version:print the version'\n"
        "  )\n"
        "  if (( CURRENT == 2 )); then\n"
        "    _describe -t commands 'harkling-cli command' commands\n"
        "    return\n"
        "  fi\n"
        "  local command=$words[2]\n"
        "  shift words\n"
        "  (( CURRENT-- ))\n"
        "  case $command in\n";
    for (const CliCommandDoc& command : CliCommandDocs()) {
        out += "  " + std::string(command.name) + ")\n    _arguments \\\n";
        for (const CliOptionDoc& option : CliOptionDocs()) {
            if (!OptionTakenBy(option, command.name)) continue;
            // The leading * lets an option be given more than once, as --threshold-for and -c are;
            // the description is the help's first line.
            std::string argument = std::string("*") + option.name + "[" + ZshText(FirstLine(option.help)) + "]";
            if (*option.value) {
                const std::string complete = option.complete;
                argument += ":" + ZshText(option.value) + ":";
                // file and dir complete paths or folders. An empty complete string gives a space
                // (no action), and a word list becomes a (word ...) choice.
                argument += complete == "file"  ? "_files"
                            : complete == "dir" ? "_files -/"
                            : complete.empty()  ? " "
                                                : "(" + complete + ")";
            }
            out += "      " + Quoted(argument) + " \\\n";
        }
        // Every command also takes --help, and its operands complete as files.
        out += "      '--help[list the commands and options]' \\\n      '*:file:_files'\n    ;;\n";
    }
    out += "  esac\n}\n_harkling-cli \"$@\"\n";
    return out;
}
