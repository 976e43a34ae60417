/*
 * Tunes detection thresholds against annotated inputs. Each input is searched into a score record
 * and compared with its annotation file, and the per-input tables are pooled into one.
 * RunTuneCommand checks the inputs, output paths and every annotation file before any search. It
 * then tunes one matcher through TuneMatcher, or, with --matcher all, every matcher through
 * ChooseMatcher, which keeps the best pooled F1 and builds a comparison table. The report reaches
 * stdout before any file is written; the thresholds file and plot then go through CResultFiles,
 * which is abandoned on a signal. One `warned` set spans every search, so each sample is warned
 * about once.
 */
#include <cstdio>
#include <set>
#include <string>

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
    // Without a list, operands pair with options.truth index by index, which relies on truth
    // having an entry for each operand.
    if (options.inputList.empty()) {
        for (std::size_t i = 0; i < options.inputs.size(); ++i) inputs.push_back({options.inputs[i], options.truth[i]});
        return true;
    }
    std::string error;
    if (!ReadTuneList(options.inputList, inputs, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // A readable but empty list is also an error; a read error was already printed above.
    if (inputs.empty()) std::fprintf(stderr, "%s: no inputs\n", options.inputList.c_str());
    return !inputs.empty();
}

// `data` is taken by value so its title can be set here. The matcher note is appended, e.g. "title
// (spectral matcher)" when not the standard one.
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
    // The checks share one `error` and && stops at the first failure, so the message printed is
    // that failure's.
    const bool ok =
        (options.writeThresholds.empty() || CheckOutputPath(options.writeThresholds, "", false, error)) &&
        (options.plotPath.empty() || CheckOutputPath(options.plotPath, "", false, error)) &&
        (options.plotPath.empty() || inputs > 1 || PlotFits(options.samples.size(), options.plotPath, error));
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

// One matcher's tuning over every input, the counts pooled.
struct MatcherTuning {
    TuneTable pooled;
    // Reset before each input in TuneMatcher, so after the loop it holds the last input's attempt.
    CScoreRecord record{TuneThresholds()};  // the last input's, for a plot of one
    // `tuned` counts inputs pooled into the table; `incomplete` counts those among them that were
    // recorded only up to damage.
    std::size_t tuned = 0, incomplete = 0;
};

// False (the reason printed) when no input could be tuned or no
// annotation names a sample. Warnings about samples and labels once.
bool TuneMatcher(const CliOptions& options, const std::vector<TuneInput>& inputs,
                 const std::vector<AnnotationFile>& truths, bool showProgress, bool warnLabels,
                 std::set<std::string>& warned, MatcherTuning& out) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        out.record = CScoreRecord(TuneThresholds());
        const int recorded = RunRecording(options, inputs[i].input, out.record, showProgress, warned);
        // Any status other than 0 or kExitIncomplete skips the input; RunRecording already printed
        // why. Damaged recordings are still tuned.
        if (recorded != 0 && recorded != kExitIncomplete) continue;
        const TuneTable table = Tune(out.record, truths[i].annotations);
        // Under --matcher all this is false once a matcher has tuned, so label warnings are not
        // repeated for every matcher.
        if (warnLabels)
            for (const std::string& label : table.unknownLabels)
                std::fprintf(stderr, "warning: %s: label '%s' names no learnt sample\n", inputs[i].annotations.c_str(),
                             label.c_str());
        // An input whose learnt samples differ from the first pooled input's cannot be summed in,
        // so it is not counted as tuned.
        if (!PoolTuneTable(out.pooled, table)) {
            std::fprintf(stderr, "%s: the samples learnt differ from the first input's\n", inputs[i].input.c_str());
            continue;
        }
        ++out.tuned;
        if (recorded == kExitIncomplete) ++out.incomplete;
    }
    // Here "refused" is every input not pooled. For example, 5 inputs with 4 tuned prints "tuned
    // 4, refused 1".
    if (inputs.size() > 1 && warnLabels)
        std::fprintf(stderr, "summary: inputs %zu, tuned %zu, refused %zu\n", inputs.size(), out.tuned,
                     inputs.size() - out.tuned);
    if (out.tuned == 0) return false;
    if (!HasScoredAnnotations(out.pooled)) {
        const std::string files = inputs.size() == 1 ? inputs.front().annotations : "the annotation files";
        std::fprintf(stderr, "%s: no annotation names one of the samples; nothing to tune against\n", files.c_str());
        return false;
    }
    return true;
}

// --matcher all: each matcher tuned in turn; the one whose best threshold
// for all samples has the highest f1 (the standard one on a tie) is
// chosen, and a line per matcher says how each did.
bool ChooseMatcher(CliOptions& options, const std::vector<TuneInput>& inputs, const std::vector<AnnotationFile>& truths,
                   bool showProgress, std::set<std::string>& warned, MatcherTuning& chosen, std::string& table) {
    // Passed as !any to TuneMatcher: warnings are printed until the first matcher that tunes, even
    // if earlier matchers failed.
    bool any = false;
    // Starting below any real F1 ensures the first matcher that tunes is kept, even with an F1 of
    // 0.
    double bestF1 = -1.0;
    SoundMatcherKind best = MatcherKinds().front();
    // Table lines go through this 256-byte buffer; snprintf cuts any longer line short.
    char line[256];
    std::snprintf(line, sizeof line, "%-10s %9s %5s %5s %5s %9s %6s %6s\n", "matcher", "threshold", "tp", "fp", "fn",
                  "precision", "recall", "f1");
    table = line;
    for (SoundMatcherKind kind : MatcherKinds()) {
        // TuneMatcher's searches read the matcher from the options, so it is switched for each
        // kind; the winner is set again afterwards.
        options.matcher = kind;
        MatcherTuning t;
        if (!TuneMatcher(options, inputs, truths, showProgress, !any, warned, t)) continue;
        const TuneRow& r = t.pooled.best;
        std::snprintf(line, sizeof line, "%-10s %9.2f %5d %5d %5d %9.3f %6.3f %6.3f\n", MatcherName(kind), r.threshold,
                      r.counts.tp, r.counts.fp, r.counts.fn, r.counts.Precision(), r.counts.Recall(), r.counts.F1());
        table += line;
        // The comparison is strict, so on a tie the earlier kind in MatcherKinds stays chosen,
        // with the standard one first.
        if (r.counts.F1() > bestF1) {
            bestF1 = r.counts.F1();
            best = kind;
            chosen = std::move(t);
        }
        any = true;
    }
    if (!any) return false;
    options.matcher = best;
    const TuneRow& r = chosen.pooled.best;
    std::snprintf(line, sizeof line, "best matcher: %s, threshold %.2f for all samples (f1 %.3f)\n", MatcherName(best),
                  r.threshold, r.counts.F1());
    table += line;
    return true;
}

}  // namespace

int RunTuneCommand(const CliOptions& given, bool showProgress) {
    // A copy, because ChooseMatcher rewrites the matcher field.
    CliOptions options = given;
    std::vector<TuneInput> inputs;
    if (!TuneInputsOf(options, inputs)) return 1;
    if (!OutputsWritable(options, inputs.size())) return 1;
    WarnAboutSampleMemory(options);
    // Every annotation file before any search: a bad one wastes no hours.
    std::vector<AnnotationFile> truths;
    for (const TuneInput& in : inputs) {
        // `truths` stays index-aligned with `inputs`; the first unreadable file ends the run with
        // 1 before any search.
        truths.push_back(ReadAnnotations(in.annotations));
        if (!truths.back().ok) {
            std::fprintf(stderr, "%s\n", truths.back().error.c_str());
            return 1;
        }
    }

    MatcherTuning tuning;
    std::set<std::string> warned;
    std::string comparison;
    if (options.allMatchers) {
        if (!ChooseMatcher(options, inputs, truths, showProgress, warned, tuning, comparison)) return 1;
    } else if (!TuneMatcher(options, inputs, truths, showProgress, true, warned, tuning)) {
        return 1;
    }
    const TuneTable& pooled = tuning.pooled;
    const CScoreRecord& record = tuning.record;
    const std::size_t tuned = tuning.tuned, incomplete = tuning.incomplete;

    // The table first: a file that cannot be written costs no results. The
    // comparison heads a readable report; beside csv or json it goes to
    // stderr, so that stdout stays one table.
    if (!comparison.empty()) {
        // With lines output the comparison heads stdout, followed by a blank line; otherwise it
        // goes to stderr.
        std::fputs(comparison.c_str(), options.format == OutputFormat::Lines ? stdout : stderr);
        if (options.format == OutputFormat::Lines) std::fputs("\n", stdout);
    }
    WriteTuneReport(stdout, options.format, pooled);
    // Flushed before any file is written, so the report is out even if a signal then ends the run.
    std::fflush(stdout);
    CResultFiles files(false);
    // On a signal, `files` is abandoned, so a file being written is given up rather than left
    // half-written in place.
    CAbandonOnSignal guard([&files] { files.Abandon(); });
    std::string error;
    if (!options.writeThresholds.empty()) {
        std::vector<SampleThreshold> best;
        for (const TuneRow& r : pooled.bestPerSample)
            best.push_back({pooled.samples[std::size_t(r.sample)], r.threshold});
        if (!WriteSampleThresholds(options.writeThresholds, best, files, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!options.plotPath.empty()) {
        PlotData data;
        // For example, 5 inputs with 4 tuned gives "summed over 4 of 5 inputs"; when all are
        // tuned, the count appears once.
        std::string title = "precision, recall and F1 of the counts summed over " +
                            (tuned < inputs.size() ? std::to_string(tuned) + " of " : std::string()) +
                            std::to_string(inputs.size()) + " inputs";
        // With one input, the plot shows that input's record, annotations and each sample's best
        // threshold, and the title is replaced.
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
    // Some input not tuned gives 3, which takes precedence over a damaged but tuned input.
    if (tuned < inputs.size()) return 3;
    return incomplete ? kExitIncomplete : 0;
}
