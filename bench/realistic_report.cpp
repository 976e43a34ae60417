// realistic-report: how well each sound matcher finds the inserts of
// realistic sets (harkling-realistic), per variant. Each input is searched
// once per matcher as a recording search; the record is then scored
// against the truth by tune's rule (tuning.h) three ways:
//
//   best T       one threshold for all samples, the best on the whole input
//                (what tune reports; optimistic: chosen on the data scored)
//   one T, 2nd   one threshold chosen on the first half of the input,
//                scored on the second half
//   per sample   each sample's own threshold chosen on the first half as
//                tune chooses it (a sample without evidence there takes
//                the one T), scored on the second half (honest per-sample
//                tuning)
//
// Halves: a find or an annotation belongs to the half its middle lies in.
// A row "all" per matcher and variant sums the counts over the sets (best
// T: the best threshold of the summed counts). A benchmark of quality, not
// a test: it asserts nothing.
//
//   realistic-report [--matchers envelope,spectral,...] [--variants plain,...] SET_DIR...
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "annotations.h"
#include "matcher_kind.h"
#include "score_record.h"
#include "sound_search.h"
#include "tuning.h"

namespace {

const char* const kVariants[] = {"plain", "mp3", "speed", "reverb"};

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Samples(const std::string& dir) {
    std::vector<std::string> paths;
    if (DIR* d = ::opendir((dir + "/samples").c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
                paths.push_back(dir + "/samples/" + name);
        }
        ::closedir(d);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class Quiet final : public ISearchSink {
public:
    void PostSampleStatus(const SampleStatus& s) override {
        if (!s.learnt) std::fprintf(stderr, "not learnt: %s: %s\n", s.path.c_str(), s.reason.c_str());
    }
    void PostProgress(SearchTag, std::uint64_t) override {}
    void PostEvent(const SearchEvent&) override {}
    void PostDone(const SearchDone& d) override { done = d; }
    SearchDone done;
};

// Counts per threshold (index into TuneThresholds) and sample.
using Grid = std::vector<std::vector<TuneCounts>>;

struct Scored {
    std::vector<TuneCounts> whole;  // per threshold, all samples
    TuneCounts oneT, perSample;     // second half
    float bestT = 0.0f;
    double seconds = 0.0;  // of the recording search
};

TuneCounts Sum(const std::vector<TuneCounts>& counts) {
    TuneCounts s;
    for (const TuneCounts& c : counts) s.tp += c.tp, s.fp += c.fp, s.fn += c.fn;
    return s;
}

TuneRow Best(const std::vector<float>& thresholds, const std::vector<TuneCounts>& counts) {
    std::vector<TuneRow> rows;
    for (std::size_t k = 0; k < thresholds.size(); ++k) rows.push_back({thresholds[k], -1, counts[k]});
    return BestRow(rows);
}

// Per sample, the counts of its finds at `thresholds` (one per sample) in
// each half: half 0 the first, 1 the second, 2 the whole input.
std::vector<TuneCounts> CountHalf(const CScoreRecord& record, const std::vector<float>& thresholds,
                                  const std::vector<std::vector<Annotation>>& marks, int half) {
    const double rate = double(record.SampleRate()), middle = record.Seconds() / 2.0;
    const auto inHalf = [&](double start, double end) {
        return half == 2 || ((start + end) / 2.0 < middle) == (half == 0);
    };
    const std::vector<std::vector<RecordedFind>> found = record.SearchFinds(thresholds);
    std::vector<TuneCounts> counts;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double span = record.Patterns()[i].seconds;
        std::vector<ScoredFind> finds;
        for (const RecordedFind& f : found[i]) {
            const double end = double(f.endSample) / rate, start = end > span ? end - span : 0.0;
            if (inHalf(start, end)) finds.push_back({start, end, f.score});
        }
        std::vector<Annotation> own;
        for (const Annotation& a : marks[i])
            if (inHalf(a.start, a.end)) own.push_back(a);
        counts.push_back(ScoreFinds(std::move(finds), own));
    }
    return counts;
}

bool ScoreOne(SoundMatcherKind kind, const std::string& input, const std::vector<std::string>& samples,
              const std::vector<Annotation>& truth, Scored& out) {
    const std::vector<float> thresholds = TuneThresholds();
    CScoreRecord record(thresholds);
    SoundSearchRequest request(input);
    request.samplePaths = samples;
    request.matcher = kind;
    request.endWhenNothingLearnt = true;
    request.recorder = &record;
    Quiet sink;
    const std::atomic<bool> never{false};
    const auto t0 = std::chrono::steady_clock::now();
    RunSoundSearch(request, sink, never);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sink.done.end != SearchEnd::Finished) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), sink.done.reason.c_str());
        return false;
    }
    const std::size_t n = record.Patterns().size();
    std::vector<std::vector<Annotation>> marks(n);
    for (const Annotation& a : truth)
        for (std::size_t i = 0; i < n; ++i)
            if (LabelNamesSample(a.label, record.Patterns()[i].path)) marks[i].push_back(a);

    Grid first, second;
    out.whole.clear();
    for (float t : thresholds) {
        const std::vector<float> all(n, t);
        first.push_back(CountHalf(record, all, marks, 0));
        second.push_back(CountHalf(record, all, marks, 1));
        out.whole.push_back(Sum(CountHalf(record, all, marks, 2)));
    }
    out.bestT = Best(thresholds, out.whole).threshold;

    std::vector<TuneCounts> firstSums;
    for (const auto& row : first) firstSums.push_back(Sum(row));
    const TuneRow oneRow = Best(thresholds, firstSums);
    const float oneT = oneRow.threshold;
    const auto at = std::size_t(std::find(thresholds.begin(), thresholds.end(), oneT) - thresholds.begin());
    out.oneT = Sum(second[at]);

    // As tune chooses them: a sample the first half says nothing about
    // takes the one T.
    std::vector<float> own(n, oneT);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<TuneRow> column;
        for (std::size_t k = 0; k < thresholds.size(); ++k) column.push_back({thresholds[k], int(i), first[k][i]});
        own[i] = BestSampleRow(column, oneRow).threshold;
    }
    out.perSample = Sum(CountHalf(record, own, marks, 1));
    return true;
}

std::string Cell(const TuneCounts& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%3d/%-3d %4d %5.2f", c.tp, c.tp + c.fn, c.fp, c.F1());
    return text;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        items.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

std::vector<SoundMatcherKind> ParseMatchers(const std::string& list) {
    std::vector<SoundMatcherKind> kinds;
    for (const std::string& name : SplitList(list))
        if (auto kind = MatcherKindNamed(name)) kinds.push_back(*kind);
    return kinds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<SoundMatcherKind> kinds = MatcherKinds();
    std::vector<std::string> variants(std::begin(kVariants), std::end(kVariants)), sets;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--matchers") && i + 1 < argc)
            kinds = ParseMatchers(argv[++i]);
        else if (!std::strcmp(argv[i], "--variants") && i + 1 < argc)
            variants = SplitList(argv[++i]);
        else
            sets.push_back(argv[i]);
    }
    if (sets.empty() || kinds.empty()) {
        std::fprintf(stderr, "usage: realistic-report [--matchers %s] [--variants plain,mp3,speed,reverb] SET_DIR...\n",
                     MatcherNames().c_str());
        return 2;
    }
    const std::vector<float> thresholds = TuneThresholds();
    std::printf("realistic sets: %zu; found = true finds / inserts, false = false finds\n", sets.size());
    std::printf("%-9s %-7s %-12s | %-5s %-21s | %-21s | %-21s | %s\n", "matcher", "variant", "set", "best",
                "at best T (whole)", "one T, 2nd half", "per sample, 2nd half", "search s");
    std::printf("%-9s %-7s %-12s | %-5s %-21s | %-21s | %-21s |\n", "", "", "", "T", "found false F1", "found false F1",
                "found false F1");
    for (SoundMatcherKind kind : kinds) {
        for (const std::string& variant : variants) {
            std::vector<TuneCounts> pooled(thresholds.size());
            TuneCounts oneT, perSample;
            double seconds = 0.0;
            int scored = 0;
            for (const std::string& set : sets) {
                const std::string dir = set + "/" + variant;
                const std::string input = Exists(dir + "/input.wav") ? dir + "/input.wav" : dir + "/input.mp3";
                if (!Exists(input)) continue;
                const AnnotationFile truth = ReadAnnotations(dir + "/truth.txt");
                if (!truth.ok) {
                    std::fprintf(stderr, "%s\n", truth.error.c_str());
                    continue;
                }
                Scored s;
                if (!ScoreOne(kind, input, Samples(set), truth.annotations, s)) continue;
                const auto at =
                    std::size_t(std::find(thresholds.begin(), thresholds.end(), s.bestT) - thresholds.begin());
                const std::string name = set.substr(set.find_last_of('/') + 1);
                std::printf("%-9s %-7s %-12s | %.2f  %s | %s | %s | %.1f\n", MatcherName(kind), variant.c_str(),
                            name.c_str(), s.bestT, Cell(s.whole[at]).c_str(), Cell(s.oneT).c_str(),
                            Cell(s.perSample).c_str(), s.seconds);
                for (std::size_t k = 0; k < thresholds.size(); ++k) {
                    pooled[k].tp += s.whole[k].tp, pooled[k].fp += s.whole[k].fp, pooled[k].fn += s.whole[k].fn;
                }
                oneT.tp += s.oneT.tp, oneT.fp += s.oneT.fp, oneT.fn += s.oneT.fn;
                perSample.tp += s.perSample.tp, perSample.fp += s.perSample.fp, perSample.fn += s.perSample.fn;
                seconds += s.seconds;
                ++scored;
            }
            if (scored > 1) {
                const TuneRow best = Best(thresholds, pooled);
                std::printf("%-9s %-7s %-12s | %.2f  %s | %s | %s | %.1f\n", MatcherName(kind), variant.c_str(), "all",
                            best.threshold, Cell(best.counts).c_str(), Cell(oneT).c_str(), Cell(perSample).c_str(),
                            seconds);
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
