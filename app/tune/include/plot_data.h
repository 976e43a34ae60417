#pragma once
// The data of a score plot (score_plot.h) from a recording search: each
// learnt sample's score curve, its finds at its threshold, the annotations
// that name it and, with a tuning table, the precision/recall panel.

#include <vector>

#include "annotations.h"
#include "score_plot.h"
#include "score_record.h"
#include "tuning.h"

// `thresholds`: one per learnt pattern, each tracked by the record.
PlotData MakePlotData(const CScoreRecord& record, const std::vector<float>& thresholds,
                      const std::vector<Annotation>& annotations, const TuneTable* tuning);

// The precision/recall panel of a table (all samples together).
PlotTuning TuningCurves(const TuneTable& tuning);
