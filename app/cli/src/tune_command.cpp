#include <cstdio>

#include "commands.h"
#include "plot_data.h"
#include "recording.h"
#include "tune_report.h"

int RunTuneCommand(const CliOptions& options, bool showProgress) {
    const AnnotationFile truth = ReadAnnotations(options.truth);
    if (!truth.ok) {
        std::fprintf(stderr, "%s\n", truth.error.c_str());
        return 1;
    }
    CScoreRecord record(TuneThresholds());
    const int recorded = RunRecording(options, record, showProgress);
    if (recorded != 0 && recorded != kExitIncomplete) return recorded;

    const TuneTable table = Tune(record, truth.annotations);
    for (const std::string& label : table.unknownLabels)
        std::fprintf(stderr, "warning: %s: label '%s' names no learnt sample\n", options.truth.c_str(),
                     label.c_str());
    std::string error;
    if (!options.writeThresholds.empty()) {
        std::vector<SampleThreshold> best;
        for (const TuneRow& r : table.bestPerSample) best.push_back({table.samples[std::size_t(r.sample)], r.threshold});
        if (!WriteSampleThresholds(options.writeThresholds, best, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!options.plotPath.empty()) {
        std::vector<float> thresholds;
        for (const TuneRow& r : table.bestPerSample) thresholds.push_back(r.threshold);
        PlotData data = MakePlotData(record, thresholds, truth.annotations, &table);
        data.title = options.inputs.front() + " - each sample at its best threshold" + MatcherNote(options);
        if (!WritePlot(options.plotPath, data, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    WriteTuneReport(stdout, options.format, table);
    return recorded;
}
