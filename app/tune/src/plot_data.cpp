/*
 * Turns a score record into what a plot draws: one PlotSample for each pattern that
 * VisitSearchFinds reports, holding its curve, threshold, finds as time spans and the annotations
 * whose label names its path. When a tuning table is given, TuningCurves adds the precision,
 * recall and F1 curves over threshold.
 */
#include "plot_data.h"

#include <cmath>

PlotData MakePlotData(const CScoreRecord& record, const std::vector<float>& thresholds,
                      const std::vector<Annotation>& annotations, const TuneTable* tuning) {
    PlotData data;
    data.seconds = record.Seconds();
    if (*record.Rule().scoreName) data.scoreName = std::string("score (") + record.Rule().scoreName + ")";
    const std::vector<RecordedPattern>& patterns = record.Patterns();
    // A zero sample rate would divide by zero below, so 1.0 stands in for it.
    const double rate = record.SampleRate() ? double(record.SampleRate()) : 1.0;
    record.VisitSearchFinds(thresholds, [&](unsigned short i, const std::vector<RecordedFind>& found) {
        PlotSample s;
        const std::string& path = patterns[i].path;
        const std::size_t slash = path.find_last_of('/');
        s.name = slash == std::string::npos ? path : path.substr(slash + 1);
        s.curve = record.Curve(i);
        s.curveSeconds = record.CurveSeconds();
        s.threshold = thresholds[i];
        for (const RecordedFind& f : found) {
            const double end = double(f.endSample) / rate;
            // A find spans back from its end by the pattern's length, clamped at 0: a 2 s pattern
            // ending at 1.5 s gives 0 to 1.5.
            s.finds.push_back({end > patterns[i].seconds ? end - patterns[i].seconds : 0.0, end});
        }
        for (const Annotation& a : annotations)
            if (LabelNamesSample(a.label, path)) s.annotations.push_back({a.start, a.end});
        data.samples.push_back(std::move(s));
    });
    if (tuning) data.tuning = TuningCurves(*tuning);
    return data;
}

PlotTuning TuningCurves(const TuneTable& tuning) {
    PlotTuning t;
    for (const TuneRow& r : tuning.rows) {
        // Rows with a sample of 0 or more are skipped, so the curves hold only rows with a
        // negative sample.
        if (r.sample >= 0) continue;
        t.thresholds.push_back(r.threshold);
        t.precision.push_back(r.counts.Precision());
        t.recall.push_back(r.counts.Recall());
        t.f1.push_back(r.counts.F1());
    }
    t.best = tuning.best.threshold;
    return t;
}
