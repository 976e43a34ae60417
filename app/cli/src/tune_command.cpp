#include <cstdio>

#include "abandon_on_signal.h"
#include "commands.h"
#include "plot_data.h"
#include "recording.h"
#include "result_files.h"
#include "sample_thresholds.h"
#include "score_plot.h"
#include "tune_inputs.h"
#include "tune_report.h"

namespace {

// The inputs with their annotation files, from --inputs or the operands.
bool TuneInputsOf(const CliOptions& options, std::vector<TuneInput>& inputs) {
    if (options.inputList.empty()) {
        for (std::size_t i = 0; i < options.inputs.size(); ++i) inputs.push_back({options.inputs[i], options.truth[i]});
        return true;
    }
    std::string error;
    if (!ReadTuneList(options.inputList, inputs, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (inputs.empty()) std::fprintf(stderr, "%s: no inputs\n", options.inputList.c_str());
    return !inputs.empty();
}

bool WritePlotOf(const CliOptions& options, PlotData data, const std::string& title, CResultFiles& files) {
    data.title = title + MatcherNote(options);
    std::string error;
    if (WritePlot(options.plotPath, data, files, error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// Every file tune writes, checked before the first search: a bad name
// wastes no hours.
bool OutputsWritable(const CliOptions& options, std::size_t inputs) {
    std::string error;
    const bool ok = (options.writeThresholds.empty() || CheckOutputPath(options.writeThresholds, "", false, error)) &&
                    (options.plotPath.empty() || CheckOutputPath(options.plotPath, "", false, error)) &&
                    (options.plotPath.empty() || inputs > 1 || PlotFits(options.samples.size(), options.plotPath, error));
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

}  // namespace

int RunTuneCommand(const CliOptions& options, bool showProgress) {
    std::vector<TuneInput> inputs;
    if (!TuneInputsOf(options, inputs)) return 1;
    if (!OutputsWritable(options, inputs.size())) return 1;
    WarnAboutSampleMemory(options);
    // Every annotation file before any search: a bad one wastes no hours.
    std::vector<AnnotationFile> truths;
    for (const TuneInput& in : inputs) {
        truths.push_back(ReadAnnotations(in.annotations));
        if (!truths.back().ok) {
            std::fprintf(stderr, "%s\n", truths.back().error.c_str());
            return 1;
        }
    }

    TuneTable pooled;
    std::size_t tuned = 0, incomplete = 0;
    std::set<std::string> warned;
    CScoreRecord record(TuneThresholds());  // the last input's, for a plot of one
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        record = CScoreRecord(TuneThresholds());
        const int recorded = RunRecording(options, inputs[i].input, record, showProgress, warned);
        if (recorded != 0 && recorded != kExitIncomplete) continue;
        const TuneTable table = Tune(record, truths[i].annotations);
        for (const std::string& label : table.unknownLabels)
            std::fprintf(stderr, "warning: %s: label '%s' names no learnt sample\n", inputs[i].annotations.c_str(),
                         label.c_str());
        if (!PoolTuneTable(pooled, table)) {
            std::fprintf(stderr, "%s: the samples learnt differ from the first input's\n", inputs[i].input.c_str());
            continue;
        }
        ++tuned;
        if (recorded == kExitIncomplete) ++incomplete;
    }
    if (inputs.size() > 1)
        std::fprintf(stderr, "summary: inputs %zu, tuned %zu, refused %zu\n", inputs.size(), tuned,
                     inputs.size() - tuned);
    if (tuned == 0) return 1;
    if (!HasScoredAnnotations(pooled)) {
        const std::string files = inputs.size() == 1 ? inputs.front().annotations : "the annotation files";
        std::fprintf(stderr, "%s: no annotation names one of the samples; nothing to tune against\n", files.c_str());
        return 1;
    }

    // The table first: a file that cannot be written costs no results.
    WriteTuneReport(stdout, options.format, pooled);
    std::fflush(stdout);
    CResultFiles files(false);
    CAbandonOnSignal guard([&files] { files.Abandon(); });
    std::string error;
    if (!options.writeThresholds.empty()) {
        std::vector<SampleThreshold> best;
        for (const TuneRow& r : pooled.bestPerSample) best.push_back({pooled.samples[std::size_t(r.sample)], r.threshold});
        if (!WriteSampleThresholds(options.writeThresholds, best, files, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!options.plotPath.empty()) {
        PlotData data;
        std::string title = "precision, recall and F1 of the counts summed over " +
                            (tuned < inputs.size() ? std::to_string(tuned) + " of " : std::string()) +
                            std::to_string(inputs.size()) + " inputs";
        if (inputs.size() == 1) {
            std::vector<float> thresholds;
            for (const TuneRow& r : pooled.bestPerSample) thresholds.push_back(r.threshold);
            data = MakePlotData(record, thresholds, truths.front().annotations, &pooled);
            title = inputs.front().input + " - each sample at its best threshold";
        } else {
            data.tuning = TuningCurves(pooled);
        }
        if (!WritePlotOf(options, std::move(data), title, files)) return 1;
    }
    if (tuned < inputs.size()) return 3;
    return incomplete ? kExitIncomplete : 0;
}
