#pragma once
// Where a batch puts an input's result and how it knows a result is
// complete and current: the ".done" record beside the result file.

#include <string>

#include "batch_search.h"

// `path` made absolute (against the working folder) with "." and ".."
// resolved by name, without touching the file system: two spellings of one
// input give one name, two inputs with one base name in different folders
// two names.
std::string AbsoluteByName(const std::string& path);

// What produced a result: a few "key value" lines over the input, the
// command and its options, and each sample with size and modification time,
// so a changed sample, threshold or format makes the record differ.
std::string BatchRecord(const BatchRequest& request, const std::string& input);

std::string RecordPath(const std::string& resultPath);  // resultPath + ".done"

// `record` for a result whose input was not read to its end: a last line
// "incomplete REASON".
std::string IncompleteRecord(const std::string& record, const std::string& reason);

// True when `resultPath` exists and its record holds exactly `record`, or
// IncompleteRecord(record, reason); then `incomplete` gets that reason
// (empty for a complete one).
bool ResultIsCurrent(const std::string& resultPath, const std::string& record, std::string& incomplete);
