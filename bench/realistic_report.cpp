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
// --why lists, under each row, what went wrong at its best T: each missed
// insert (no find of its sample near it at any recorded threshold, its
// best find scoring below T, or beaten there by another sample's find) and
// each false find (on another sample's insert, on a distractor, a second
// find of one insert, or on the background alone), from the set's
// inserts.tsv.
//
//   realistic-report [--matchers envelope,spectral,...] [--variants plain,...] [--why] SET_DIR...
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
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
    std::string why;       // --why's lines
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

// An insert of the set, as inserts.tsv lists it.
struct Inserted {
    double start = 0.0, end = 0.0;
    std::string name;
    bool sample = false;
};

std::vector<Inserted> ReadInserts(const std::string& path) {
    std::vector<Inserted> inserts;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return inserts;
    char line[512], name[256], kind[32];
    Inserted i;
    while (std::fgets(line, sizeof line, f))
        if (line[0] != '#' && std::sscanf(line, "%lf %lf %255s %31s", &i.start, &i.end, name, kind) == 4) {
            i.name = name;
            i.sample = !std::strcmp(kind, "sample");
            inserts.push_back(i);
        }
    std::fclose(f);
    return inserts;
}

// tune's rule: at least half of the shorter in common.
bool HalfOverlap(double a0, double a1, double b0, double b1) {
    const double from = std::max(a0, b0), to = std::min(a1, b1);
    return to > from && 2.0 * (to - from) >= std::min(a1 - a0, b1 - b0);
}

struct Placed {
    std::size_t pattern = 0;
    double start = 0.0, end = 0.0;
    float score = 0.0f;
};

std::vector<Placed> Place(const CScoreRecord& record, std::size_t pattern, const std::vector<RecordedFind>& finds) {
    std::vector<Placed> placed;
    for (const RecordedFind& f : finds) {
        const double end = double(f.endSample) / record.SampleRate();
        const double span = f.seconds > 0.0 ? f.seconds : record.Patterns()[pattern].seconds;
        placed.push_back({pattern, std::max(0.0, end - span), end, f.score});
    }
    return placed;
}

std::string Stem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(from, dot == std::string::npos || dot < from ? std::string::npos : dot - from);
}

// Appends a printf-formatted line to `text`.
__attribute__((format(printf, 2, 3))) void Line(std::string& text, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// Why inserts were missed and finds were false at threshold `t`, a line each.
std::string Explain(const CScoreRecord& record, const std::vector<std::vector<Annotation>>& marks,
                    const std::vector<Inserted>& inserts, float t) {
    std::string text;
    const std::size_t n = record.Patterns().size();
    const float lowest = TuneThresholds().front();
    const std::vector<std::vector<RecordedFind>> kept = record.SearchFinds(std::vector<float>(n, t));
    std::vector<Placed> all, unarbitrated;
    for (std::size_t i = 0; i < n; ++i) {
        for (const Placed& p : Place(record, i, kept[i])) all.push_back(p);
        for (const Placed& p : Place(record, i, record.PatternFinds((unsigned short)i, t))) unarbitrated.push_back(p);
    }
    std::sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.score > b.score; });
    for (std::size_t i = 0; i < n; ++i)
        for (const Annotation& a : marks[i]) {
            const auto on = [&](const Placed& p) {
                return p.pattern == i && HalfOverlap(p.start, p.end, a.start, a.end);
            };
            if (std::any_of(all.begin(), all.end(), on)) continue;
            float best = -1.0f;
            for (const Placed& p : Place(record, i, record.PatternFinds((unsigned short)i, lowest)))
                if (on(p)) best = std::max(best, p.score);
            std::string why = "no find at any threshold";
            if (best >= t) {
                why = "beaten";
                for (const Placed& p : unarbitrated)
                    if (p.pattern != i && p.score >= best && HalfOverlap(p.start, p.end, a.start, a.end)) {
                        why = "beaten by " + Stem(record.Patterns()[p.pattern].path);
                        break;
                    }
            } else if (best >= 0.0f) {
                char text[48];
                std::snprintf(text, sizeof text, "scores %.2f", best);
                why = text;
            }
            Line(text, "    miss  %8.2f s  %-36s %s\n", a.start, Stem(record.Patterns()[i].path).c_str(), why.c_str());
        }
    // Each insert takes its sample's best find; the rest are false.
    std::vector<bool> taken(inserts.size(), false);
    for (const Placed& p : all) {
        const std::string name = Stem(record.Patterns()[p.pattern].path);
        std::string on = "background";
        bool own = false;
        for (std::size_t k = 0; k < inserts.size() && !own; ++k) {
            const Inserted& i = inserts[k];
            if (!HalfOverlap(p.start, p.end, i.start, i.end)) continue;
            if (i.name == name && i.sample) {
                on = taken[k] ? "a second find of its insert" : "";
                own = !taken[k];
                taken[k] = true;
            } else {
                on = (i.sample ? "the insert of " : "distractor ") + i.name;
            }
        }
        if (!own) Line(text, "    false %8.2f s  %-36s %.2f on %s\n", p.start, name.c_str(), p.score, on.c_str());
    }
    return text;
}

bool ScoreOne(SoundMatcherKind kind, const std::string& input, const std::vector<std::string>& samples,
              const std::vector<Annotation>& truth, const std::vector<Inserted>* why, Scored& out) {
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
    if (why) out.why = Explain(record, marks, *why, out.bestT);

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
    bool why = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--why"))
            why = true;
        else if (!std::strcmp(argv[i], "--matchers") && i + 1 < argc)
            kinds = ParseMatchers(argv[++i]);
        else if (!std::strcmp(argv[i], "--variants") && i + 1 < argc)
            variants = SplitList(argv[++i]);
        else
            sets.push_back(argv[i]);
    }
    if (sets.empty() || kinds.empty()) {
        std::fprintf(stderr,
                     "usage: realistic-report [--matchers %s] [--variants plain,mp3,speed,reverb] [--why] SET_DIR...\n",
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
                const std::vector<Inserted> inserts = why ? ReadInserts(set + "/inserts.tsv") : std::vector<Inserted>{};
                if (!ScoreOne(kind, input, Samples(set), truth.annotations, why ? &inserts : nullptr, s)) continue;
                const auto at =
                    std::size_t(std::find(thresholds.begin(), thresholds.end(), s.bestT) - thresholds.begin());
                const std::string name = set.substr(set.find_last_of('/') + 1);
                std::printf("%-9s %-7s %-12s | %.2f  %s | %s | %s | %.1f\n", MatcherName(kind), variant.c_str(),
                            name.c_str(), s.bestT, Cell(s.whole[at]).c_str(), Cell(s.oneT).c_str(),
                            Cell(s.perSample).c_str(), s.seconds);
                std::fputs(s.why.c_str(), stdout);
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
