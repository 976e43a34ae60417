/*
 * Turns a score record and timed annotations into true positives, false positives and misses per
 * threshold, overall and per sample, and picks the best threshold for each. Tune replays every
 * tracked threshold through the record and matches each pattern's finds with Score against the
 * annotations whose labels name that pattern's sample. For each threshold it stores an overall row
 * followed by one row per sample. ChooseBest then picks the overall best and each sample's best
 * relative to it, and PoolTuneTable adds up tables with the same layout and chooses again.
 */
#include "tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace {

// An empty denominator counts as perfect, so a sample with no finds and no annotations scores 1.
double Ratio(int num, int den) { return den == 0 ? 1.0 : double(num) / den; }

}  // namespace

double TuneCounts::Precision() const { return Ratio(tp, tp + fp); }
double TuneCounts::Recall() const { return Ratio(tp, tp + fn); }
// E.g. tp 3, fp 1, fn 2 gives F1 = 6 / 9 = 0.667.
double TuneCounts::F1() const { return Ratio(2 * tp, 2 * tp + fp + fn); }

namespace {

// The annotations `chosen` lists, ordered by start (an order of row
// numbers: a million rows are not copied once per sample and threshold).
std::vector<std::uint32_t> ByStart(const std::vector<Annotation>& annotations, std::vector<std::uint32_t> chosen) {
    std::sort(chosen.begin(), chosen.end(),
              [&](std::uint32_t a, std::uint32_t b) { return annotations[a].start < annotations[b].start; });
    return chosen;
}

// The scoring rule over the annotations `marks` lists by start.
TuneCounts Score(std::vector<ScoredFind> finds, const std::vector<Annotation>& annotations,
                 const std::vector<std::uint32_t>& marks) {
    // Greedy matching: finds are taken from the highest score down, with equal scores keeping
    // their order. Each find claims the untaken annotation it overlaps most, provided the overlap
    // is at least half the shorter of the two. Unmatched finds are false positives and unclaimed
    // annotations false negatives. marks must be sorted by start for the search below.
    const auto mark = [&](std::size_t k) -> const Annotation& { return annotations[marks[k]]; };
    double longest = 0.0;
    for (std::size_t k = 0; k < marks.size(); ++k) longest = std::max(longest, mark(k).end - mark(k).start);
    std::stable_sort(finds.begin(), finds.end(),
                     [](const ScoredFind& a, const ScoredFind& b) { return a.score > b.score; });

    std::vector<bool> taken(marks.size(), false);
    TuneCounts counts;
    for (const ScoredFind& f : finds) {
        // Only annotations starting from f.start - longest on can overlap f.
        auto it = std::lower_bound(marks.begin(), marks.end(), f.start - longest,
                                   [&](std::uint32_t a, double t) { return annotations[a].start < t; });
        std::size_t chosen = marks.size();
        double most = -1.0;
        for (; it != marks.end() && annotations[*it].start <= f.end; ++it) {
            const auto k = std::size_t(it - marks.begin());
            const Annotation& a = annotations[*it];
            if (taken[k]) continue;
            const double overlap = std::min(f.end, a.end) - std::max(f.start, a.start);
            const double shorter = std::min(f.end - f.start, a.end - a.start);
            // E.g. find [10, 12] and annotation [11, 15]: overlap 1, shorter 2, and 2 * 1 is not
            // below 2, so they match; on equal overlaps the earlier-starting annotation stays
            // chosen.
            if (overlap < 0.0 || 2.0 * overlap < shorter || overlap <= most) continue;
            most = overlap;
            chosen = k;
        }
        if (chosen == marks.size()) {
            ++counts.fp;
        } else {
            taken[chosen] = true;
            ++counts.tp;
        }
    }
    counts.fn = int(std::count(taken.begin(), taken.end(), false));
    return counts;
}

}  // namespace

TuneCounts ScoreFinds(std::vector<ScoredFind> finds, const std::vector<Annotation>& annotations) {
    std::vector<std::uint32_t> all(annotations.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = std::uint32_t(k);
    return Score(std::move(finds), annotations, ByStart(annotations, std::move(all)));
}

// tp + fn counts the annotations given to samples, so this is false when no annotation names a
// recorded sample.
bool HasScoredAnnotations(const TuneTable& table) { return table.best.counts.tp + table.best.counts.fn > 0; }

// Picks the middle of the longest run of consecutive rows sharing the top F1, the lower middle for
// an even run and the earliest run on a tie; e.g. top F1 at 0.30 to 0.34 gives 0.32. An empty
// input gives a default row.
TuneRow BestRow(const std::vector<TuneRow>& rows) {
    if (rows.empty()) return {};
    double top = -1.0;
    for (const TuneRow& r : rows) top = std::max(top, r.counts.F1());
    std::size_t bestStart = 0, bestLength = 0;
    for (std::size_t i = 0; i < rows.size();) {
        if (rows[i].counts.F1() != top) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < rows.size() && rows[j].counts.F1() == top) ++j;
        if (j - i > bestLength) bestStart = i, bestLength = j - i;
        i = j;
    }
    return rows[bestStart + (bestLength - 1) / 2];
}

// Judges each of one sample's thresholds by the overall F1 it would give if only this sample moved
// off the overall best threshold. E.g. overall tp 10, fp 4, fn 6 with this sample at tp 2, fp 2,
// fn 1 there: a threshold giving the sample tp 2, fp 0, fn 1 makes the total tp 10, fp 2, fn 6, so
// F1 is 20 / 28 = 0.714 against 20 / 30 = 0.667.
TuneRow BestSampleRow(const std::vector<TuneRow>& rows, const TuneRow& overall) {
    const auto common =
        std::find_if(rows.begin(), rows.end(), [&](const TuneRow& r) { return r.threshold == overall.threshold; });
    if (common == rows.end()) return BestRow(rows);
    // All samples' counts with this one's row in place of its common one.
    std::vector<TuneRow> whole;
    double top = -1.0;
    for (const TuneRow& r : rows) {
        const TuneCounts& c = overall.counts;
        const TuneCounts sum{c.tp - common->counts.tp + r.counts.tp, c.fp - common->counts.fp + r.counts.fp,
                             c.fn - common->counts.fn + r.counts.fn};
        whole.push_back({r.threshold, r.sample, sum});
        top = std::max(top, sum.F1());
    }
    // whole is built one-to-one with rows and not grown after this, so an element's offset in
    // whole indexes rows.
    const auto at = [&](const TuneRow& chosen) { return rows[std::size_t(&chosen - whole.data())]; };
    // The overall threshold is kept whenever it ties for best.
    if (whole[std::size_t(common - rows.begin())].counts.F1() == top) return *common;
    // A sample with no annotations takes the first best row, the lowest threshold in Tune's order.
    if (common->counts.tp + common->counts.fn == 0) {
        for (const TuneRow& w : whole)
            if (w.counts.F1() == top) return at(w);
    }
    // The best threshold nearest the common one (the higher on a tie): the
    // sample departs only as far as its annotations ask.
    const TuneRow* nearest = nullptr;
    for (const TuneRow& w : whole)
        if (w.counts.F1() == top && (!nearest || std::fabs(w.threshold - overall.threshold) <=
                                                     std::fabs(nearest->threshold - overall.threshold)))
            nearest = &w;
    return nearest ? at(*nearest) : *common;
}

namespace {

// The best row for all samples and for each, from the table's rows.
void ChooseBest(TuneTable& table) {
    // Every sample gets a best row, a default one if it has no rows.
    std::vector<TuneRow> all;
    std::vector<std::vector<TuneRow>> perSample(table.samples.size());
    for (const TuneRow& r : table.rows) {
        if (r.sample < 0)
            all.push_back(r);
        else
            perSample[std::size_t(r.sample)].push_back(r);
    }
    table.best = BestRow(all);
    table.bestPerSample.clear();
    for (const std::vector<TuneRow>& rows : perSample) table.bestPerSample.push_back(BestSampleRow(rows, table.best));
}

}  // namespace

TuneTable Tune(const CScoreRecord& record, const std::vector<Annotation>& annotations) {
    TuneTable table;
    const std::vector<RecordedPattern>& patterns = record.Patterns();
    for (const RecordedPattern& p : patterns) table.samples.push_back(p.path);

    // An annotation goes to every sample its label names; a label naming none is reported once, in
    // first-seen order.
    std::vector<std::vector<std::uint32_t>> marks(patterns.size());
    std::set<std::string> unknown;
    for (std::size_t k = 0; k < annotations.size(); ++k) {
        const Annotation& a = annotations[k];
        bool named = false;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (!LabelNamesSample(a.label, patterns[i].path)) continue;
            marks[i].push_back(std::uint32_t(k));
            named = true;
        }
        if (!named && unknown.insert(a.label).second) table.unknownLabels.push_back(a.label);
    }
    for (std::vector<std::uint32_t>& m : marks) m = ByStart(annotations, std::move(m));

    // A zero sample rate falls back to 1, leaving times in samples.
    const double rate = record.SampleRate() ? double(record.SampleRate()) : 1.0;
    for (float t : record.Thresholds()) {
        TuneRow total{t, -1, {}};
        std::vector<TuneRow> rows;
        // For each threshold the overall row comes first, then one row per pattern in order;
        // PoolTuneTable compares this layout row by row.
        record.VisitSearchFinds(
            std::vector<float>(patterns.size(), t), [&](unsigned short i, const std::vector<RecordedFind>& found) {
                std::vector<ScoredFind> finds;
                for (const RecordedFind& f : found) {
                    const double end = double(f.endSample) / rate;  // as a search's end_s and start_s
                    // A find's start is its end less the pattern's length, clamped at 0.
                    finds.push_back({end > patterns[i].seconds ? end - patterns[i].seconds : 0.0, end, f.score});
                }
                const TuneCounts c = Score(std::move(finds), annotations, marks[i]);
                total.counts.tp += c.tp;
                total.counts.fp += c.fp;
                total.counts.fn += c.fn;
                rows.push_back({t, int(i), c});
            });
        table.rows.push_back(total);
        table.rows.insert(table.rows.end(), rows.begin(), rows.end());
    }
    ChooseBest(table);
    return table;
}

// The first table is copied as is. Each later table must have the same samples and the same
// threshold and sample in each row, or false is returned with pooled unchanged. Counts are then
// summed, new unknown labels appended and the best rows chosen again.
bool PoolTuneTable(TuneTable& pooled, const TuneTable& one) {
    if (pooled.rows.empty() && pooled.samples.empty()) {
        pooled = one;
        return true;
    }
    if (one.samples != pooled.samples || one.rows.size() != pooled.rows.size()) return false;
    for (std::size_t i = 0; i < one.rows.size(); ++i)
        if (one.rows[i].threshold != pooled.rows[i].threshold || one.rows[i].sample != pooled.rows[i].sample)
            return false;
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        TuneCounts& sum = pooled.rows[i].counts;
        const TuneCounts& c = one.rows[i].counts;
        sum.tp += c.tp;
        sum.fp += c.fp;
        sum.fn += c.fn;
    }
    for (const std::string& label : one.unknownLabels)
        if (std::find(pooled.unknownLabels.begin(), pooled.unknownLabels.end(), label) == pooled.unknownLabels.end())
            pooled.unknownLabels.push_back(label);
    ChooseBest(pooled);
    return true;
}
