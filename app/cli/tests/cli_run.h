#pragma once
// Runs the built harkling-cli (HARKLING_CLI) through the shell, stdin from
// /dev/null, and keeps its exit status and what it wrote.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// stdout goes to `outPath` and is read back unless `discard` names where it
// goes instead (e.g. /dev/full); stderr goes to `errPath`.
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                     const std::string& discard = "") {
    std::string command = Quote(HARKLING_CLI);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >" + Quote(discard.empty() ? outPath : discard) + " 2>" + Quote(errPath) + " </dev/null";
    CliRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = discard.empty() ? Slurp(outPath) : std::string();
    run.err = Slurp(errPath);
    return run;
}
