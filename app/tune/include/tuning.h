#pragma once
// Tuning: how well the finds at each threshold agree with annotations.
//
// Scoring rule. A find (start_s to end_s) matches an annotation of its own
// sample when the two intervals overlap by at least half of the shorter
// one. Finds are taken from the highest score down; each takes, of the
// annotations it matches that no find has taken yet, the one it overlaps
// most (the earlier on a tie). A find that takes one is a true find (tp),
// every other find a false find (fp); an annotation left untaken is a miss
// (fn). precision = tp / (tp + fp), recall = tp / (tp + fn),
// f1 = 2 tp / (2 tp + fp + fn); a ratio 0/0 counts as 1 (nothing found,
// nothing to find).
//
// The best threshold of a row set has the highest f1; where several share
// it, the middle of the longest run of consecutive thresholds with that f1
// (the lower middle; the first such run), so that it sits well inside a
// plateau.
//
// A sample's own best threshold is the one at which all samples together
// score the best F1 while the others stay at their common best threshold:
// a sample does not buy one true find with a hundred false ones. Where the
// common threshold is among the best it stays (a sample the annotations
// say nothing about keeps it); otherwise it is the best threshold nearest
// the common one (the higher of two as near): a sample departs only as far
// as its annotations ask (one found only below the common threshold drops
// just to it; one with false finds above it rises just past them), and a
// sample without annotations rises only to the lowest threshold above its
// false finds, as nothing speaks for more.

#include <string>
#include <vector>

#include "annotations.h"
#include "score_record.h"

struct TuneCounts {
    int tp = 0, fp = 0, fn = 0;
    double Precision() const;
    double Recall() const;
    double F1() const;
};

// A find as the scoring rule sees it.
struct ScoredFind {
    double start = 0.0, end = 0.0;
    float score = 0.0f;
};

// The scoring rule for one sample's finds and annotations.
TuneCounts ScoreFinds(std::vector<ScoredFind> finds, const std::vector<Annotation>& annotations);

struct TuneRow {
    float threshold = 0.0f;
    int sample = -1;  // index into TuneTable::samples; -1: all samples together
    TuneCounts counts;
};

struct TuneTable {
    std::vector<std::string> samples;  // the learnt samples' paths, learning order
    std::vector<TuneRow> rows;         // per threshold (ascending): all, then each sample
    TuneRow best;                      // all samples
    std::vector<TuneRow> bestPerSample;
    std::vector<std::string> unknownLabels;  // labels that name no learnt sample
};

// Scores the record's finds at each of its thresholds against `annotations`.
TuneTable Tune(const CScoreRecord& record, const std::vector<Annotation>& annotations);

// Tuning over several inputs, each against its own annotations: adds
// `one` (another input's table, of the same samples and thresholds) into
// `pooled`: tp, fp and fn summed row by row, labels naming no sample
// joined, and the best rows chosen again over the sums. An empty `pooled`
// takes `one` as it is. False, `pooled` unchanged, when the samples or the
// thresholds differ.
bool PoolTuneTable(TuneTable& pooled, const TuneTable& one);

// True when at least one annotation names a learnt sample. Without one,
// every threshold scores a perfect F1 over nothing: callers refuse to tune.
bool HasScoredAnnotations(const TuneTable& table);

// The best row among `rows` (one sample's, ascending thresholds).
TuneRow BestRow(const std::vector<TuneRow>& rows);

// The best row of one sample among its `rows` (ascending thresholds),
// by the rule above, given `overall`, the best row of all samples together
// (its threshold one of those of `rows`).
TuneRow BestSampleRow(const std::vector<TuneRow>& rows, const TuneRow& overall);
