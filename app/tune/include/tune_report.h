#pragma once
// Writes a tuning table (tuning.h) in one of three formats:
//   lines  a readable table: the all-samples rows of the thresholds within
//          0.05 of the best, then each sample's best row, then one line
//          "best: T for all samples (f1 F); SAMPLE T, ..."
//   csv    a header, then every row: threshold, sample (empty for all
//          samples together), tp, fp, fn, precision, recall, f1, best (0);
//          then the best rows again (all samples, then each sample) with
//          best 1.
//   json   one object per line with the same fields, every row; then the
//          best rows again, each with "best": true.
// Formats other than these three are written as lines.

#include <cstdio>

#include "result_writers.h"
#include "tuning.h"

void WriteTuneReport(std::FILE* out, OutputFormat format, const TuneTable& table);
