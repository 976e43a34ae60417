// The scoring rule on hand-made finds and annotations, and the choice of
// the best threshold.
#include <gtest/gtest.h>

#include "tuning.h"

namespace {

TEST(Scoring, Rule) {
    struct Row {
        const char* name;
        std::vector<ScoredFind> finds;
        std::vector<Annotation> marks;
        int tp, fp, fn;
    } rows[] = {
        {"overlap exactly half of the shorter", {{10, 12, 0.8f}}, {{11, 15, "a"}}, 1, 0, 0},
        {"overlap just under half", {{10, 12, 0.8f}}, {{11.0625, 15, "a"}}, 0, 1, 1},
        {"half of the shorter, the annotation", {{10, 20, 0.8f}}, {{19, 21, "a"}}, 1, 0, 0},
        {"touching only", {{10, 12, 0.8f}}, {{12, 14, "a"}}, 0, 1, 1},
        {"two finds on one annotation", {{10, 12, 0.7f}, {10.5, 12.5, 0.9f}}, {{10, 12, "a"}}, 1, 1, 0},
        {"a find takes the annotation it overlaps most",
         {{10, 14, 0.9f}, {13, 15, 0.8f}},
         {{9, 12.75, "a"}, {12, 16, "a"}},
         2,
         0,
         0},
        // The higher score chooses first: A (10-14) matches X and Y and takes
        // X, its larger overlap; B (9-12) matches only X and is false. With
        // the scores swapped B takes X and A takes Y.
        {"highest score first", {{10, 14, 0.9f}, {9, 12, 0.8f}}, {{9, 12.5, "x"}, {12, 16, "y"}}, 1, 1, 1},
        {"the same finds, scores swapped", {{10, 14, 0.8f}, {9, 12, 0.9f}}, {{9, 12.5, "x"}, {12, 16, "y"}}, 2, 0, 0},
        {"a point annotation inside a find", {{10, 12, 0.8f}}, {{11, 11, "a"}}, 1, 0, 0},
        {"nothing found, nothing to find", {}, {}, 0, 0, 0},
        {"only misses", {}, {{1, 2, "a"}, {5, 6, "a"}}, 0, 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TuneCounts c = ScoreFinds(r.finds, r.marks);
        EXPECT_EQ(c.tp, r.tp);
        EXPECT_EQ(c.fp, r.fp);
        EXPECT_EQ(c.fn, r.fn);
    }
}

TEST(Scoring, Ratios) {
    struct Row {
        TuneCounts c;
        double precision, recall, f1;
    } rows[] = {{{3, 1, 2}, 0.75, 0.6, 6.0 / 9.0}, {{0, 0, 0}, 1, 1, 1}, {{0, 2, 0}, 0, 1, 0}, {{0, 0, 3}, 1, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.c.tp << ' ' << r.c.fp << ' ' << r.c.fn);
        EXPECT_DOUBLE_EQ(r.c.Precision(), r.precision);
        EXPECT_DOUBLE_EQ(r.c.Recall(), r.recall);
        EXPECT_DOUBLE_EQ(r.c.F1(), r.f1);
    }
}

TEST(Scoring, LabelNamesSample) {
    struct Row {
        const char* label;
        const char* path;
        bool names;
    } rows[] = {{"bell.wav", "/data/bell.wav", true},
                {"bell", "/data/bell.wav", true},
                {"bell", "bell.wav", true},
                {"bell.w", "/data/bell.wav", false},
                {"data/bell.wav", "/data/bell.wav", false},
                {"bell", "/data/bell.x.wav", false},
                {"bell.x", "/data/bell.x.wav", true},
                {".bell", "/data/.bell", true},
                {"Bell", "/data/bell.wav", false},
                // The path as given, as this program's audacity and raven output names it.
                {"/data/bell.wav", "/data/bell.wav", true},
                {"s/bell.wav", "s/bell.wav", true},
                {"s/bell.wav", "t/s/bell.wav", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.label) + " / " + r.path);
        EXPECT_EQ(LabelNamesSample(r.label, r.path), r.names);
    }
}

TEST(Scoring, BestRowSitsInTheLongestPlateau) {
    auto rows = [](std::vector<TuneCounts> counts) {
        std::vector<TuneRow> out;
        for (std::size_t i = 0; i < counts.size(); ++i) out.push_back({float(0.1 * double(i + 1)), 0, counts[i]});
        return out;
    };
    const TuneCounts perfect{2, 0, 0}, half{1, 1, 1}, none{0, 3, 2};
    struct Row {
        const char* name;
        std::vector<TuneCounts> counts;
        std::size_t best;
    } table[] = {{"single top", {none, half, perfect, half}, 2},
                 {"plateau of three", {half, perfect, perfect, perfect, half}, 2},
                 {"plateau of two: the lower middle", {half, perfect, perfect, half}, 1},
                 {"the longer of two plateaus", {perfect, half, perfect, perfect, perfect, none}, 3},
                 {"equal plateaus: the first", {perfect, perfect, half, perfect, perfect}, 0}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const std::vector<TuneRow> all = rows(r.counts);
        EXPECT_EQ(BestRow(all).threshold, all[r.best].threshold);
    }
}

// A sample's own threshold serves all samples together: no sample buys a
// find with many false ones, one without annotations keeps the common
// threshold or rises just above its false finds.
TEST(Scoring, BestSampleRowServesAllSamples) {
    const TuneCounts nothing{0, 0, 0}, falseOnly{0, 2, 0}, missed{0, 0, 1}, missedFalse{0, 1, 1}, found{1, 0, 0},
        foundFalse{1, 1, 0}, foundAmidFalse{1, 50, 0};
    struct Row {
        const char* name;
        std::vector<TuneCounts> counts;  // at 0.1 .. 0.6; the common threshold is 0.2
        float best;
    } table[] = {
        {"no annotations, false finds up to 0.2", {falseOnly, falseOnly, nothing, nothing, nothing, nothing}, 0.3f},
        {"no annotations, no finds", {nothing, nothing, nothing, nothing, nothing, nothing}, 0.2f},
        {"never found", {missedFalse, missed, missed, missed, missed, missed}, 0.2f},
        {"one find amid 50 false ones", {foundAmidFalse, missed, missed, missed, missed, missed}, 0.2f},
        // Of the best (0.3 to 0.5) the nearest the common threshold: just above its false finds.
        {"found up to 0.5, false up to 0.2", {foundFalse, foundFalse, found, found, found, missed}, 0.3f},
        {"found up to 0.5, common 0.2 fine", {foundFalse, found, found, found, found, missed}, 0.2f},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        std::vector<TuneRow> rows;
        for (std::size_t i = 0; i < r.counts.size(); ++i) rows.push_back({float(0.1 * double(i + 1)), 0, r.counts[i]});
        // Ten other samples at the common threshold: 8 found, 1 false, 2 missed.
        const TuneCounts own = rows[1].counts;
        const TuneRow overall{0.2f, -1, {8 + own.tp, 1 + own.fp, 2 + own.fn}};
        const TuneRow best = BestSampleRow(rows, overall);
        EXPECT_FLOAT_EQ(best.threshold, r.best);
        EXPECT_EQ(best.sample, 0);
    }
}

}  // namespace
