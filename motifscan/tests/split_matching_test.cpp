// One input, its patterns split over detectors: one runs the front end
// (Analyse), the others match its frames (Match). Per block, the merged
// events equal those of one detector with every pattern, in its order
// (frame by frame, highest pattern index first), with the same sample
// counts and score bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "test_support.h"

namespace {

// An event with its pattern index moved into the whole detector's numbering, so events from every
// slice can be compared with those of the single detector.
struct Found {
    unsigned short index;
    unsigned long long samples;
    float score;
};

// Scores are compared by their bits, not with float ==, so any rounding difference between the
// split and whole paths fails the test.
bool operator==(const Found& a, const Found& b)
{
    return a.index == b.index && a.samples == b.samples && SameBits(a.score, b.score);
}

// Drains the detector's event list (TakeEvents clears it) and adds offset, the slice's first
// pattern index; for a slice starting at 5, local event 2 becomes pattern 7.
std::vector<Found> Take(CMotifscan& det, unsigned short offset)
{
    std::vector<Found> out;
    for (const Event& e : TakeEvents(det))
        out.push_back({static_cast<unsigned short>(e.index + offset), e.samples, e.score});
    return out;
}

TEST(SplitMatching, SlicesFindWhatOneDetectorFinds)
{
    // Sounds cut from the input itself, so that many patterns match.
    std::vector<short> input = NoiseSamples(44100 * 40, 2500, 41);
    // Eight sounds are mixed into the noise at 2 s, 6 s, ..., 30 s, each summed sample clamped to
    // the 16-bit range.
    for (int k = 0; k < 8; ++k) {
        const std::vector<short> s =
            k % 2 ? Chirp(1.5 + 0.2 * k, 300.0 + 150 * k, 2800, 9000) : BurstSound(2.0, 9000, 42 + k);
        const size_t at = 44100 * (2 + 4 * k);
        for (size_t i = 0; i < s.size(); ++i)
            input[at + i] = static_cast<short>(std::max(-32768, std::min(32767, input[at + i] + s[i])));
    }
    CPatternSet set;
    ASSERT_EQ(set.Init(44100), 1);
    Noise pick(43);
    for (int i = 0; i < 37; ++i) {
        // Lengths run from 46000 to 46000 + 88199 samples, and the start leaves the whole cut
        // inside the input.
        const size_t len = 46000 + pick.Next() % (44100 * 2);
        const size_t start = pick.Next() % (input.size() - len);
        MemoryStream stream(Pcm16(std::vector<short>(input.begin() + start, input.begin() + start + len)));
        ASSERT_EQ(set.AddPattern16bit(&stream, Format(), 0), 1);
    }

    struct Row {
        const char* name;
        std::vector<unsigned short> firsts;  // slice starts
    } rows[] = {{"one slice", {0}}, {"three uneven slices", {0, 5, 30}}, {"a slice a pattern at the end", {0, 35, 36}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CMotifscan whole, front;
        ASSERT_EQ(whole.Init(44100, 1), 1);
        ASSERT_EQ(front.Init(44100, 1), 1);
        ASSERT_EQ(whole.AttachPatterns(set), 37);
        whole.SetThreshold(0.6f);
        whole.SetPatternThreshold(3, 0.4f);
        whole.SetPatternThreshold(31, 0.5f);
        std::vector<std::unique_ptr<CMotifscan>> slices;
        for (size_t s = 0; s < r.firsts.size(); ++s) {
            const unsigned short first = r.firsts[s];
            // A slice ends where the next one starts, or at 37 for the last, and takes end - first
            // patterns.
            const unsigned short end = s + 1 < r.firsts.size() ? r.firsts[s + 1] : 37;
            slices.emplace_back(new CMotifscan);
            CMotifscan& slice = *slices.back();
            ASSERT_EQ(slice.Init(44100, 1), 1);
            ASSERT_EQ(slice.AttachPatterns(set, first, static_cast<unsigned short>(end - first)), end - first);
            slice.SetThreshold(0.6f);
            // The per-pattern thresholds go only to the slice owning pattern 3 or 31, at its
            // slice-local index.
            for (const unsigned short own : {3, 31})
                if (own >= first && own < end)
                    slice.SetPatternThreshold(static_cast<unsigned short>(own - first), own == 3 ? 0.4f : 0.5f);
        }

        const std::vector<unsigned char> bytes = Pcm16(input);
        Noise sizes(44);
        FRAME_BLOCK frames;
        size_t found = 0;
        for (size_t off = 0; off < bytes.size();) {
            // Blocks are an even 2 to 24000 bytes, so no 16-bit sample is split across two calls.
            const size_t n = std::min<size_t>(bytes.size() - off, 2 * (1 + sizes.Next() % 12000));
            const int any = whole.Process(bytes.data() + off, static_cast<int>(n));
            const std::vector<Found> want = Take(whole, 0);
            // One front end analyses each block once, and the same frames are handed to every
            // slice.
            ASSERT_EQ(front.Analyse(bytes.data() + off, static_cast<int>(n), frames), 1);
            std::vector<Found> got;
            int anyGot = 0;
            for (size_t s = 0; s < slices.size(); ++s) {
                anyGot |= slices[s]->Match(frames);
                for (const Found& f : Take(*slices[s], r.firsts[s])) got.push_back(f);
            }
            // Merged order: by sample count, then higher pattern index first, as one detector
            // reports within a frame.
            std::stable_sort(got.begin(), got.end(), [](const Found& a, const Found& b) {
                return a.samples != b.samples ? a.samples < b.samples : a.index > b.index;
            });
            ASSERT_EQ(anyGot, any) << "block at byte " << off;
            ASSERT_TRUE(got == want) << "block at byte " << off;
            found += want.size();
            off += n;
        }
        // The whole input must yield at least one event per pattern.
        EXPECT_GE(found, 37u);
    }
}

TEST(SplitMatching, RefusesWhatItCannotTake)
{
    CMotifscan unready, threeBands;
    FRAME_BLOCK frames;
    const std::vector<unsigned char> bytes = Pcm16(NoiseSamples(1000, 2000, 45));
    // Without Init, Analyse returns 0 and leaves the block empty.
    EXPECT_EQ(unready.Analyse(bytes.data(), static_cast<int>(bytes.size()), frames), 0);
    EXPECT_TRUE(frames.samples.empty());
    CMotifscan front;
    ASSERT_EQ(front.Init(44100, 1), 1);
    ASSERT_EQ(front.Analyse(bytes.data(), static_cast<int>(bytes.size()), frames), 1);
    // Expected: one frame per 23 samples, so 43 frames, the last at sample 989, and two values per
    // frame.
    EXPECT_EQ(frames.samples.size(), 1000u / 23);
    EXPECT_EQ(frames.values.size(), 2 * frames.samples.size());
    EXPECT_EQ(frames.samples.back(), 23u * (1000 / 23));
    EXPECT_EQ(unready.Match(frames), 0);
    const FILTER_PARAM bands[4] = {{FILTER_BANDPASS, 500, 2.0f},
                                   {FILTER_BANDPASS, 900, 2.0f},
                                   {FILTER_BANDPASS, 1500, 2.0f},
                                   {FILTER_LOWPASS, 50, 1.0f}};
    // Three bands plus the closing lowpass entry; Match is expected to refuse frames carrying two
    // values per frame.
    ASSERT_EQ(threeBands.Init(44100, 544, 1, 10, 4, bands, 160, 1), 1);
    EXPECT_EQ(threeBands.Match(frames), 0);
    // One byte is under one 16-bit sample, so Analyse returns 0 and leaves the values empty.
    EXPECT_EQ(front.Analyse(bytes.data(), 1, frames), 0);  // under one sample
    EXPECT_TRUE(frames.values.empty());
}

}  // namespace
