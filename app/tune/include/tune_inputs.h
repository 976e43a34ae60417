#pragma once
// The inputs of a tune over several recordings, each with the annotation
// file that marks its sounds, as a list: one "INPUT<TAB>ANNOTATIONS" a line
// (the last tab separates; a trailing CR is dropped, empty lines are
// skipped). Paths as written: relative ones count from the current
// directory, as in the batch's input lists.

#include <string>
#include <vector>

struct TuneInput {
    std::string input;
    std::string annotations;
};

// From text already read; `name` stands for the list in errors
// ("NAME:LINE: reason"). False at the first bad line.
bool ParseTuneList(const std::string& text, const std::string& name, std::vector<TuneInput>& inputs,
                   std::string& error);

// From the file `list`, or stdin for "-". False with "LIST: reason" or a
// bad line's error.
bool ReadTuneList(const std::string& list, std::vector<TuneInput>& inputs, std::string& error);
