/*
 * Plots the scores of one search over the first input. The plot path and size are checked first,
 * then only the first truth file is read and each sample's own threshold is collected. One
 * recording run keeps the scores at every threshold that will be drawn, and each pattern is then
 * given its threshold before the plot is written. Any failure outside the recording returns 1. A
 * recording status other than 0 or kExitIncomplete is returned as is; otherwise that status is
 * returned after the plot.
 */
#include <cstdio>

#include "abandon_on_signal.h"
#include "commands.h"
#include "plot_data.h"
#include "recording.h"
#include "result_files.h"
#include "score_plot.h"

int RunPlotCommand(const CliOptions& options, bool showProgress) {
    std::string error;
    // The plot's name and size before the search whose scores it draws.
    if (!CheckOutputPath(options.plotPath, "", false, error) ||
        !PlotFits(options.samples.size(), options.plotPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    AnnotationFile truth;
    if (!options.truth.empty()) {
        truth = ReadAnnotations(options.truth.front());
        if (!truth.ok) {
            std::fprintf(stderr, "%s\n", truth.error.c_str());
            return 1;
        }
    }
    WarnAboutSampleMemory(options);
    std::vector<std::optional<float>> own;
    // Any nonzero status from reading the thresholds is returned unchanged.
    if (const int status = SampleThresholdsOf(options, own)) return status;
    // The record follows the thresholds drawn, and the lowest tune takes
    // so that the curves show the scores below them too.
    std::vector<float> tracked{TuneThresholds().front(), options.threshold};
    for (const auto& t : own)
        if (t) tracked.push_back(*t);
    CScoreRecord record(tracked);
    std::set<std::string> warned;
    const int recorded = RunRecording(options, options.inputs.front(), record, showProgress, warned);
    // An incomplete input is still plotted from the part read, and the command then returns
    // kExitIncomplete.
    if (recorded != 0 && recorded != kExitIncomplete) return recorded;

    std::vector<float> thresholds;
    for (const RecordedPattern& p : record.Patterns()) {
        const std::size_t entry = std::size_t(p.entry);
        // A pattern uses its own entry's threshold when that is set; an entry with none, or one
        // beyond the list, uses the global threshold.
        thresholds.push_back(entry < own.size() && own[entry] ? *own[entry] : options.threshold);
    }
    PlotData data = MakePlotData(record, thresholds, truth.annotations, nullptr);
    data.title = options.inputs.front() + MatcherNote(options);
    CResultFiles files(false);
    CAbandonOnSignal guard([&files] { files.Abandon(); });
    if (!WritePlot(options.plotPath, data, files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return recorded;
}
