#pragma once
// The tone codes box: the codes a tone search reports, typed as keys
// separated by blanks or commas ("5695, *12#"), a-d read as A-D. An empty
// box searches for the core's default code. Each code is checked as the
// tone search checks it (ToneCodeProblem); a repeated code counts once.

#include <QString>

#include <string>
#include <vector>

struct ToneCodesEntry {
    std::vector<std::string> codes;  // in the order typed
    QString problem;                 // "" when every code can be searched for
};

ToneCodesEntry ParseToneCodes(const QString& text);

// The characters the box lets through: keys, blanks and commas.
constexpr const char* kToneCodesPattern = "[0-9A-Da-d*#, ]*";
