#pragma once
// What tune, plot and search share beyond the batch: running one recording
// search of an input and the command line's samples, and the thresholds of
// single samples. Both print their errors as one line and return the exit
// status (0 fine, 1 failed; RunRecording kExitIncomplete when the input was
// recorded only up to damage, which the warning names).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch_search.h"
#include "cli_options.h"
#include "score_record.h"

// The sound search the options ask for: samples, threshold, coarse
// threshold, matcher and channel (not yet the thresholds of single samples).
BatchRequest SoundRequestOf(const CliOptions& options);

// `warned`: samples already warned about, not warned about again (and the
// ones warned about now are added).
int RunRecording(const CliOptions& options, const std::string& input, CScoreRecord& record, bool showProgress,
                 std::set<std::string>& warned);

// A warning on stderr when the samples would hold more memory in the
// chosen matcher than it is meant for (matcher_memory.h).
void WarnAboutSampleMemory(const CliOptions& options);

// " (spectral matcher)" for plot titles when it is not the standard one;
// else empty.
std::string MatcherNote(const CliOptions& options);

// By sample index: --thresholds FILE, then each --threshold-for, a later
// one winning; a warning for a PATH that names no sample.
int SampleThresholdsOf(const CliOptions& options, std::vector<std::optional<float>>& thresholds);
