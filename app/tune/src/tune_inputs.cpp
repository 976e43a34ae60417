/*
 * Reads a tune list of INPUT<TAB>ANNOTATIONS lines from a file, or from standard input when the
 * path is "-", and appends one entry per non-blank line.
 */
#include "tune_inputs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "text_input.h"

bool ParseTuneList(const std::string& text, const std::string& name, std::vector<TuneInput>& inputs,
                   std::string& error) {
    std::istringstream in(text);
    std::size_t number = 0;
    // Blank lines are counted too, so error numbers point at the real line.
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The split is at the last tab, so an input may contain tabs but annotations may not; both
        // parts must be non-empty.
        const std::size_t tab = line.find_last_of('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            error = name + ":" + std::to_string(number) + ": expected INPUT<TAB>ANNOTATIONS, found '" +
                    LineExcerpt(line) + "'";
            return false;
        }
        // On a later error, entries already parsed stay in inputs.
        inputs.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return true;
}

bool ReadTuneList(const std::string& list, std::vector<TuneInput>& inputs, std::string& error) {
    std::string text;
    if (!ReadTextInput(list, true, text, error)) return false;
    return ParseTuneList(text, list, inputs, error);
}
