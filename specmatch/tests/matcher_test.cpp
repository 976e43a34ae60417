// Matching: closed forms (a template in a copy of itself, gain), a direct
// correlation as the reference of the frequency-domain one, independence
// of the caller's block size, and silence in noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "front_end.h"
#include "pcen.h"
#include "lookalike_set.h"
#include "spec_test_support.h"
#include "template_patch.h"

using namespace spectest;
using testdata::Signal;

namespace {

// A rising sweep with a tonal tail, loud from its first to its last sample.
Signal Call() {
    Signal s = testdata::Chirp(0.6, 900.0, 3500.0, 9000.0, kRate);
    testdata::Append(s, testdata::Tone(0.3, 2500.0, 6000.0, kRate));
    return s;
}

Signal Silence(std::size_t count) { return Signal(count, 0.0f); }

// Log bands: each frame's values its own, so a copy scores exactly as the
// sample did (normalised energies carry what came before into a frame);
// one framing, so the template is the sample's own frames.
SpecConfig LogBands() {
    SpecConfig c;
    c.pcen = false;
    c.templatePhases = 1;
    return c;
}

TEST(SpecMatch, TemplateInACopyOfItselfScoresOneAtItsLastFrame) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(LogBands()), 1);
    const Signal call = Call();
    Learn(m, {call});
    m.SetThreshold(0.99f);
    const SpecConfig& c = m.Config();
    // Whole hops of silence before: live frame k + j is learning frame j.
    const std::size_t k = 700;
    Signal input = Silence(k * c.hop);
    testdata::Append(input, call);
    testdata::Append(input, Silence(3 * 44100));
    const std::vector<SpecFind> finds = Feed(m, Bytes(input));
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_NEAR(finds[0].score, 1.0f, 2e-5f);
    const std::uint64_t frames = 1 + (call.size() - c.frameSize) / c.hop;
    EXPECT_EQ(m.TemplateFrames(0), frames);  // nothing trimmed off a loud call
    EXPECT_EQ(finds[0].endSample, (k + frames - 1) * c.hop + c.frameSize);
    EXPECT_EQ(m.TemplateSpanSamples(0), (frames - 1) * c.hop + c.frameSize);
}

// Log bands: a gain adds the same constant to every value. (Normalised
// energies depend on the level through their floor and alpha < 1.)
TEST(SpecMatch, GainAndSignLeaveScoreAndPlaceUnchanged) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(LogBands()), 1);
    Learn(m, {Call()});
    m.SetThreshold(0.3f);
    Signal input = testdata::WhiteNoise(6 * 44100, 900.0, 11);
    testdata::MixAt(input, Call(), 2 * 44100 + 123);
    const std::vector<SpecFind> reference = Feed(m, Bytes(input));
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_LT(reference[0].score, 0.99f);  // the noise must matter
    for (double gain : {0.5, 0.125, -1.0, 2.5}) {
        SCOPED_TRACE(gain);
        Signal scaled = input;
        for (float& x : scaled) x = float(x * gain);
        m.Restart();
        const std::vector<SpecFind> finds = Feed(m, Bytes(scaled));
        ASSERT_EQ(finds.size(), 1u);
        EXPECT_EQ(finds[0].endSample, reference[0].endSample);
        EXPECT_NEAR(finds[0].score, reference[0].score, 2e-4f);
    }
}

// A template is scored on its strongest bands: a busy low voice under the
// call changes only the bands the call hardly reaches, which lowered the
// whole patch's correlation and leaves the scored bands' alone.
TEST(SpecMatch, SoundInBandsTheTemplateHardlyReachesDoesNotLowerItsScore) {
    Signal input = Silence(44100);
    testdata::Append(input, Call());
    testdata::Append(input, Silence(44100));
    // Low sweeps, each a tenth of a second: variation far below the call.
    Signal voice;
    while (voice.size() < input.size()) testdata::Append(voice, testdata::Chirp(0.1, 80.0, 400.0, 12000.0, kRate));
    voice.resize(input.size());
    testdata::MixAt(input, testdata::WhiteNoise(input.size(), 30.0, 7), 0);
    testdata::MixAt(input, voice, 0);
    const struct {
        unsigned scoredBands;
        float atLeast, below;
    } cases[] = {{10, 0.95f, 1.01f}, {40, 0.0f, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scoredBands);
        SpecConfig config;
        config.scoredBands = c.scoredBands;
        CSpecMatch m;
        ASSERT_EQ(m.Init(config), 1);
        Learn(m, {Call()});
        m.SetThreshold(0.05f);
        float best = 0.0f;
        for (const SpecFind& f : Feed(m, Bytes(input))) best = std::max(best, f.score);
        EXPECT_GE(best, c.atLeast);
        EXPECT_LT(best, c.below);
    }
}

// A steady tone with a short low burst, learnt at its set level and heard
// 12 dB lower. Normalised energies compress a loud band's value less than
// a quiet one's, so the levels across the bands change with the input's
// level while each band's shape in time stays: the plain correlation loses
// the copy, the one with every band centred keeps it, and it still tells
// the burst's place (the same tone with the burst at its start).
TEST(SpecMatch, EachBandsShapeCountsNotTheLevelsAcrossBands) {
    const auto toneWithBurst = [](double burstAt) {
        Signal s = Silence(8820);
        testdata::Append(s, testdata::Tone(0.9, 2500.0, 8000.0, kRate));
        testdata::MixAt(s, testdata::Tone(0.2, 1000.0, 8000.0, kRate), 8820 + std::size_t(burstAt * kRate));
        return s;
    };
    const struct {
        bool bandCentred;
        double burstAt;
        float atLeast, below;
    } cases[] = {{true, 0.35, 0.95f, 1.01f}, {false, 0.35, 0.0f, 0.7f}, {true, 0.0, 0.0f, 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bandCentred ? "bands centred too" : "plain");
        SCOPED_TRACE(c.burstAt);
        SpecConfig config;
        config.bandCentred = c.bandCentred;
        CSpecMatch m;
        ASSERT_EQ(m.Init(config), 1);
        Learn(m, {toneWithBurst(0.35)});
        m.SetThreshold(0.05f);
        Signal input = testdata::WhiteNoise(3 * 44100, 30.0, 7);
        testdata::MixAt(input, toneWithBurst(c.burstAt), 44100);
        float best = 0.0f;
        for (const SpecFind& f : Feed(m, Bytes(input))) best = std::max(best, f.score);
        EXPECT_GE(best, c.atLeast);
        EXPECT_LT(best, c.below);
    }
}

// Pearson correlation over the scored bands of the patch ending at each
// frame (with bandCentred the lower of it and the correlation with every
// band of template and patch centred on its own mean), raised to the
// length's exponent, summed directly in double from the front-end's frames
// and the learnt patch.
std::vector<double> DirectScores(const std::vector<float>& live, const specmatch::TemplatePatch& patch,
                                 const SpecConfig& config) {
    const unsigned bands = config.bands;
    const std::size_t frames = live.size() / bands, m = patch.frames, scored = patch.bands.size();
    const double exponent = std::pow(double(kScorePivotFrames) / double(m), double(config.lengthExponent));
    std::vector<double> r(frames, 0.0);
    for (std::size_t t = m - 1; t < frames; ++t) {
        const auto x = [&](std::size_t k, std::size_t j) {
            return double(live[(t + 1 - m + j) * bands + patch.bands[k]]);
        };
        double dot = 0, sum = 0, squares = 0, centredDot = 0, within = 0, templateWithin = 0;
        for (std::size_t k = 0; k < scored; ++k) {
            double liveMean = 0, templateMean = 0;
            for (std::size_t j = 0; j < m; ++j) {
                liveMean += x(k, j) / double(m);
                templateMean += patch.values[k * m + j] / double(m);
            }
            for (std::size_t j = 0; j < m; ++j) {
                const double v = patch.values[k * m + j];
                dot += v * x(k, j);
                sum += x(k, j);
                squares += x(k, j) * x(k, j);
                centredDot += (v - templateMean) * (x(k, j) - liveMean);
                within += (x(k, j) - liveMean) * (x(k, j) - liveMean);
                templateWithin += (v - templateMean) * (v - templateMean);
            }
        }
        const double n = double(m) * double(scored);
        double c = dot / std::sqrt(squares - sum * sum / n);
        if (config.bandCentred) c = std::min(c, centredDot / std::sqrt(within * templateWithin));
        r[t] = std::pow(std::clamp(c, 0.0, 1.0), exponent);
    }
    return r;
}

// The band values of `s` from its start, as the matcher forms them.
// Band values of `s` as the live input gives them or, asSample, as a
// template is learnt (PCEN on the sample brought to its set level).
std::vector<float> Frames(const SpecConfig& config, const Signal& s, std::vector<double>* power = nullptr,
                          bool asSample = false) {
    specmatch::CFrontEnd fe;
    EXPECT_TRUE(fe.Init(config));
    std::vector<float> out;
    std::vector<double> totals;
    const std::vector<unsigned char> b = Bytes(s);
    fe.Feed(b.data(), b.size() / 2, 2, [&](const float* v, double p) {
        if (config.pcen) v = fe.BandPowers();
        out.insert(out.end(), v, v + config.bands);
        totals.push_back(p);
    });
    if (config.pcen) {
        const double loudest = *std::max_element(totals.begin(), totals.end());
        const double scale = asSample ? specmatch::CFrontEnd::SinePower(config.frameSize) *
                                            std::pow(10.0, config.pcenSampleDb / 10.0) / loudest
                                      : 1.0;
        specmatch::CPcen pcen;
        pcen.Init(config, specmatch::CFrontEnd::SinePower(config.frameSize));
        std::vector<float> scaled(config.bands);
        for (std::size_t f = 0; f < totals.size(); ++f) {
            for (unsigned k = 0; k < config.bands; ++k) scaled[k] = float(out[f * config.bands + k] * scale);
            pcen.Apply(scaled.data(), out.data() + f * config.bands);
        }
    }
    if (power) *power = totals;
    return out;
}

TEST(SpecMatch, FrequencyDomainCorrelationEqualsTheDirectSum) {
    // Short blocks, so templates longer and shorter than a block cross
    // several block edges; a short reach, so the live sums' rows move
    // several times.
    for (const auto& [pcen, bandCentred] : {std::pair{true, true}, {true, false}, {false, true}}) {
        SCOPED_TRACE(pcen ? "normalised energies" : "log bands");
        SCOPED_TRACE(bandCentred ? "bands centred too" : "plain");
        SpecConfig config;
        config.blockFrames = 64;
        config.maxTemplateFrames = 64;
        config.pcen = pcen;
        config.bandCentred = bandCentred;
        config.templatePhases = 1;  // the sample's own frames, as the reference forms them
        CSpecMatch m;
        ASSERT_EQ(m.Init(config), 1);
        const Signal a = testdata::WhiteNoise(30000, 5000.0, 3);
        Signal b = testdata::Chirp(0.4, 300.0, 9000.0, 7000.0, kRate);
        testdata::MixAt(b, testdata::WhiteNoise(b.size(), 800.0, 4), 0);
        Learn(m, {a, b});
        m.SetThreshold(2.0f);
        ScoreRecord record;
        m.SetScoreSink(&record);
        Signal input = testdata::WhiteNoise(8 * 44100, 3000.0, 5);
        testdata::MixAt(input, b, 40000);
        testdata::MixAt(input, a, 80000, 0.7);
        testdata::MixAt(input, b, 300000);
        Feed(m, Bytes(input));

        const std::vector<float> live = Frames(config, input);
        for (unsigned short k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            std::vector<double> power;
            const std::vector<float> frames = Frames(config, k == 0 ? a : b, &power, true);
            specmatch::CFrontEnd fe;
            ASSERT_TRUE(fe.Init(config));
            std::string reason;
            const specmatch::TemplatePatch patch =
                specmatch::MakeTemplatePatch(frames, power, config.bands, fe.Floor(), config, reason);
            ASSERT_EQ(patch.frames, m.TemplateFrames(k));
            const std::vector<double> direct = DirectScores(live, patch, config);
            const std::vector<float>& fast = record.byTemplate[k];
            ASSERT_EQ(fast.size(), direct.size());
            double worst = 0, peak = 0;
            for (std::size_t t = 0; t < direct.size(); ++t) {
                worst = std::max(worst, std::abs(fast[t] - direct[t]));
                peak = std::max(peak, direct[t]);
            }
            EXPECT_LT(worst, 1e-4);
            EXPECT_GT(peak, 0.3);  // the insertion is in the record, not only noise
        }
    }
}

TEST(SpecMatch, ResultsDoNotDependOnHowTheInputIsCut) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    Learn(m, {Call(), testdata::Chirp(0.5, 4000.0, 1000.0, 8000.0, kRate)});
    m.SetThreshold(0.4f);
    Signal input = testdata::WhiteNoise(9 * 44100, 700.0, 21);
    testdata::MixAt(input, Call(), 44100);
    testdata::MixAt(input, testdata::Chirp(0.5, 4000.0, 1000.0, 8000.0, kRate), 5 * 44100, 0.8);
    const std::vector<unsigned char> bytes = Bytes(input);
    ScoreRecord whole;
    m.SetScoreSink(&whole);
    const std::vector<SpecFind> reference = Feed(m, bytes);
    ASSERT_EQ(reference.size(), 2u);
    for (std::size_t piece :
         {std::size_t(1), std::size_t(3), std::size_t(4410), std::size_t(16384), std::size_t(1) << 20}) {
        SCOPED_TRACE(piece);
        ScoreRecord cut;
        m.SetScoreSink(&cut);
        m.Restart();
        const std::vector<SpecFind> finds = Feed(m, bytes, piece);
        ExpectSameFinds(finds, reference);
        EXPECT_EQ(cut.byTemplate, whole.byTemplate);
    }
}

// Lends real threads: part p runs on a thread of its own (part 0 here).
class EveryPartOnItsThread final : public ISpecParallel {
public:
    void Run(unsigned parts, void (*work)(void*, unsigned), void* ctx) override {
        std::vector<std::thread> threads;
        for (unsigned p = 1; p < parts; ++p) threads.emplace_back(work, ctx, p);
        work(ctx, 0);
        for (std::thread& t : threads) t.join();
        ++runs;
    }
    int runs = 0;
};

// Frames, forward transforms and templates split over threads: the same
// scores to the bit and the same finds as on one thread, also for more
// parts than templates and bands that do not divide evenly.
TEST(SpecMatch, LentThreadsChangeNothing) {
    SpecConfig config;
    config.blockFrames = 100;  // several blocks, and a last one cut short
    config.bands = 41;
    CSpecMatch m;
    ASSERT_EQ(m.Init(config), 1);
    const Signal down = testdata::Chirp(0.5, 4000.0, 1000.0, 8000.0, kRate);
    Learn(m, {Call(), down, testdata::ToneBurst(0.8, 1200.0, 8000.0, kRate, 0.01)});
    m.SetThreshold(0.5f);
    Signal input = testdata::WhiteNoise(5 * 44100 + 777, 700.0, 31);
    testdata::MixAt(input, Call(), 44100);
    testdata::MixAt(input, down, 3 * 44100, 0.8);
    const std::vector<unsigned char> bytes = Bytes(input);
    ScoreRecord alone;
    m.SetScoreSink(&alone);
    const std::vector<SpecFind> reference = Feed(m, bytes, 8192);
    ASSERT_EQ(reference.size(), 2u);
    for (unsigned parts : {2u, 3u, 5u}) {
        SCOPED_TRACE(parts);
        EveryPartOnItsThread threads;
        ScoreRecord lent;
        m.SetParallel(&threads, parts);
        m.SetScoreSink(&lent);
        m.Restart();
        const std::vector<SpecFind> finds = Feed(m, bytes, 8192);
        EXPECT_GT(threads.runs, 0);
        ExpectSameFinds(finds, reference);
        EXPECT_EQ(lent.byTemplate, alone.byTemplate);
    }
    m.SetParallel(nullptr, 1);
}

TEST(SpecMatch, NothingIsFoundInNoiseOrSilence) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    Learn(m, {Call(), testdata::Chirp(1.0, 6000.0, 2000.0, 8000.0, kRate),
              testdata::ToneBurst(0.8, 1200.0, 8000.0, kRate, 0.01),
              testdata::AmTone(1.5, 700.0, 6.0, 0.8, 8000.0, kRate)});
    m.SetThreshold(0.7f);
    struct Row {
        const char* name;
        Signal input;
    } rows[] = {
        {"white noise", testdata::WhiteNoise(20 * 44100, 2000.0, 99)},
        {"brown noise", testdata::BrownNoise(20 * 44100, 2000.0, 98)},
        {"digital silence", Silence(5 * 44100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.Restart();
        EXPECT_TRUE(Feed(m, Bytes(row.input)).empty());
    }
    // Silence is flat at the floor: it scores 0, not an accident of rounding.
    ScoreRecord record;
    m.SetScoreSink(&record);
    m.Restart();
    Feed(m, Bytes(Silence(5 * 44100)));
    ASSERT_EQ(record.byTemplate.size(), 4u);
    for (const auto& [index, scores] : record.byTemplate)
        for (float r : scores) ASSERT_EQ(r, 0.0f) << "template " << index;
}

}  // namespace

namespace {

// A sweep of the look-alike set among its neighbours (same range in the
// other direction or duration, or the next range) in pink noise at 15 dB:
// found as itself, its neighbours not at all.
TEST(SpecMatch, ALookAlikeSweepIsFoundAsItselfNotAsItsNeighbour) {
    const std::vector<lookalike::Sound> sounds = lookalike::MakeSounds();
    const int sweeps[] = {11, 10, 12, 13, 6, 16};  // 11 and its neighbours
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    for (int k : sweeps) Learn(m, {sounds[std::size_t(k)].clean});
    m.SetThreshold(0.75f);
    Signal input = lookalike::PinkNoise(8 * 44100, 1000.0, 77);
    const Signal& sweep = sounds[11].clean;
    double power = 0.0;
    std::size_t loud = 0;
    for (float x : sweep)
        if (x != 0.0f) power += double(x) * x, ++loud;
    const double gain = 1000.0 * std::pow(10.0, 15.0 / 20.0) / std::sqrt(power / double(loud));
    testdata::MixAt(input, sweep, 3 * 44100, gain);
    const std::vector<SpecFind> finds = Feed(m, Bytes(input));
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].index, 0);
    const double end = double(finds[0].endSample) / kRate;
    EXPECT_NEAR(end, 3.0 + double(sweep.size()) / kRate - 0.1, 0.05);  // its trimmed end
}

}  // namespace

namespace {

// The whole look-alike set (100 samples; sweeps, tones, tone sequences
// with silent gaps and noises in pink noise at 9 to 21 dB): at 0.93 every
// insertion is found and nothing else (at 0.90 a tone's neighbour scores
// 0.903 on its insertion: arbitration across samples drops it in a search). (The log bands lost the tone
// sequences: their silent gaps sat on the floor and made the template.)
TEST(SpecMatch, TheLookAlikeSetIsFoundWhole) {
    const lookalike::Set set = lookalike::MakeSet();
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    for (const lookalike::Sound& s : set.sounds) Learn(m, {s.clean});
    ASSERT_EQ(m.TemplateCount(), set.sounds.size());
    m.SetThreshold(0.93f);
    std::vector<SpecFind> finds = Feed(m, Bytes(set.input));
    std::size_t found = 0;
    for (const demo::Insertion& ins : set.truth) {
        const auto hit = std::find_if(finds.begin(), finds.end(), [&](const SpecFind& f) {
            const double end = double(f.endSample) / kRate;
            return lookalike::SampleFileName(set.sounds[f.index]) == ins.what && end >= ins.end - 0.5 &&
                   end <= ins.end + 1.0;
        });
        if (hit == finds.end()) {
            ADD_FAILURE() << ins.what << " at " << ins.start << " s not found";
            continue;
        }
        finds.erase(hit);
        ++found;
    }
    EXPECT_EQ(found, set.truth.size());
    for (const SpecFind& f : finds)
        ADD_FAILURE() << "false find: " << lookalike::SampleFileName(set.sounds[f.index]) << " scoring " << f.score
                      << " ending at " << double(f.endSample) / kRate << " s";
}

}  // namespace

// Short noise clicks at irregular gaps: their band powers change within a
// hop, so the frames an insert gets depend on where it falls between the
// hops. Heard at every eighth of a hop, every copy keeps a high score only
// with values smoothed in time and the template averaged over framings.
TEST(SpecMatch, ClicksScoreWhereverTheyFallBetweenHops) {
    Signal clicks = Silence(4410);
    const std::size_t at[] = {0, 2900, 6100, 8300, 12800, 15100, 19700, 22000};
    for (std::size_t i = 0; i < std::size(at); ++i)
        testdata::MixAt(clicks, testdata::WhiteNoise(220, 6000.0, 20 + i), 4410 + at[i]);
    testdata::Append(clicks, Silence(4410));
    // Worst best score over the eight places (measured 0.86; one framing
    // 0.82, unsmoothed 0.67, neither 0.61).
    const struct {
        unsigned phases;
        bool smooth;
        float atLeast, below;
    } cases[] = {{4, true, 0.85f, 1.01f}, {1, true, 0.0f, 0.85f}, {4, false, 0.0f, 0.85f}, {1, false, 0.0f, 0.85f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phases);
        SCOPED_TRACE(c.smooth ? "smoothed" : "unsmoothed");
        SpecConfig config;
        config.templatePhases = c.phases;
        config.pcenTimeSmooth = c.smooth;
        float worst = 1.0f;
        for (unsigned k = 0; k < 8; ++k) {
            CSpecMatch m;
            ASSERT_EQ(m.Init(config), 1);
            Learn(m, {clicks});
            m.SetThreshold(2.0f);
            ScoreRecord record;
            m.SetScoreSink(&record);
            Signal input = testdata::WhiteNoise(2 * 44100, 300.0, 9);
            testdata::MixAt(input, clicks, 20480 + k * config.hop / 8);
            Feed(m, Bytes(input));
            const std::vector<float>& r = record.byTemplate[0];
            worst = std::min(worst, *std::max_element(r.begin(), r.end()));
        }
        EXPECT_GE(worst, c.atLeast);
        EXPECT_LT(worst, c.below);
    }
}
