#pragma once
// Writes the results of several searches (sound and tone, one or more
// inputs) into one file, through the same writers as the command line's -f
// (result_writers.h): no second copy of any format. The file appears whole
// or not at all (written under a temporary name and renamed). With more
// than one input every row names its input (the writers' input field).
// CSV keeps one table per file: when both kinds are exported, the tone rows
// go to a second file beside the first, NAME-tones.csv (ToneTablePath).
// An Audacity label track belongs to one recording: with more than one
// input, each input's labels go to a file of their own beside the chosen
// one, named after the input (LabelTrackPath), and none to the chosen name.
//
//   std::vector<ExportGroup> groups(1);
//   groups[0].input = "/data/in.wav";
//   groups[0].sounds = ...;  groups[0].tones = ...;
//   std::string reason;
//   if (!ExportResults("/tmp/finds.csv", OutputFormat::Csv, groups, reason)) show(reason);

#include <string>
#include <vector>

#include "result_writers.h"

struct ExportGroup {
    std::string input;
    std::vector<SoundRow> sounds;  // written in the dialog's order (time, then path)
    std::vector<ToneRow> tones;    // written in the order given
};

// False with the reason in plain words ("cannot write /x/y.csv: Permission denied").
// `written`, when given, receives the paths of the files written.
bool ExportResults(const std::string& path, OutputFormat format, const std::vector<ExportGroup>& groups,
                   std::string& reason, std::vector<std::string>* written = nullptr);

// "/d/finds.csv" -> "/d/finds-tones.csv" (any other name gets "-tones.csv" added).
std::string ToneTablePath(const std::string& path);

// "/d/finds.txt" and input "/x/night.wav" -> "/d/finds-night.txt"
// ("finds.labels.txt" -> "finds-night.labels.txt"); a `number` above 1 is
// added for a second input of the same name: "/d/finds-night-2.txt".
std::string LabelTrackPath(const std::string& path, const std::string& input, int number = 1);
