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

// The input's real path (links and ".." resolved by the file system), or
// AbsoluteByName for a path that does not resolve.
std::string ResolvedInput(const std::string& path);

// What produced a result: a few "key value" lines over the input (its real
// path, device and inode, size and time, a hash of its first and last
// 64 KiB), the command and its options, and each sample with size and
// modification time, so another file, a changed input or sample, threshold
// or format makes the record differ.
std::string BatchRecord(const BatchRequest& request, const std::string& input);

// The line a record gets after the result is written: "result SIZE HASH".
std::string ResultStamp(const std::string& result);

// The record of an input now refused: its last line "refused REASON". It
// vouches for no result (the old result file may stay; it is not current).
std::string RefusedRecord(const std::string& record, const std::string& reason);

std::string RecordPath(const std::string& resultPath);  // resultPath + ".done"

// `record` for a result whose input was not read to its end: a last line
// "incomplete REASON".
std::string IncompleteRecord(const std::string& record, const std::string& reason);

// True when `resultPath`'s record holds exactly `record` and the stamp of
// the result file as it is now (ResultStamp), then perhaps the incomplete
// line; then `incomplete` gets that reason (empty for a complete one).
bool ResultIsCurrent(const std::string& resultPath, const std::string& record, std::string& incomplete);
