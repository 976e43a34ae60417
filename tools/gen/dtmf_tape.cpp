/*
 * Makes DTMF test tapes and scores a receiver's reports against them. Conditions gives the
 * reference row, then rows that each change one field, and marks which rows must be accepted.
 * MakeTape lays the 16 keys, each pressed `presses` times, onto silence after a lead-in and
 * records each press's exact span. ScoreTape matches reports to those spans and counts keys
 * accepted, keys heard at all, and surplus reports. The press list joins the two, and ScoreTape's
 * grouping relies on a key's presses being consecutive in it.
 */
#include "dtmf_tape.h"

#include <cmath>
#include <cstring>

namespace dtmftape {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Silence before the first key, and again after the last press's trailing pause.
constexpr double kLeadSeconds = 0.1;
constexpr double kSlack = 0.02;

// Converts dBFS to a sine's peak in sample units; for example, -16 dBFS gives 32768 × 10^-0.8 ≈
// 5193.
double Amplitude(double dbfs) { return 32768.0 * std::pow(10.0, dbfs / 20.0); }

Condition Row(std::string name, bool accept) {
    Condition c;
    c.name = std::move(name);
    c.mustAccept = accept;
    return c;
}

}  // namespace

std::vector<Condition> Conditions() {
    std::vector<Condition> rows;
    rows.push_back(Row("reference (-16 dBFS, 50/50 ms)", true));
    // Only the ±1.5 % rows pass the |offset| < 0.02 test and must be accepted; the ±3.5 % rows
    // must be rejected.
    for (double offset : {0.015, -0.015, 0.035, -0.035}) {
        char name[48];
        std::snprintf(name, sizeof name, "frequency %+.1f %%", offset * 100);
        Condition c = Row(name, std::fabs(offset) < 0.02);
        c.offset = offset;
        rows.push_back(c);
    }
    // +8 and -4 dB lie inside the accepted range [-4, 8]; +12 and -8 dB lie outside it.
    for (double twist : {8.0, -4.0, 12.0, -8.0}) {
        char name[48];
        std::snprintf(name, sizeof name, "twist %+.0f dB (high - low)", twist);
        Condition c = Row(name, twist <= 8 && twist >= -4);
        c.twistDb = twist;
        rows.push_back(c);
    }
    {
        Condition c = Row("tone 40 ms, pause 40 ms, twice", true);
        c.toneMs = 40;
        c.pauseMs = 40;
        c.presses = 2;
        rows.push_back(c);
    }
    // Both short tones, 20 and 22 ms, must be rejected; the 60 ms pause keeps neighbouring keys
    // apart.
    for (double ms : {20.0, 22.0}) {
        Condition c = Row("tone " + std::to_string(int(ms)) + " ms", false);
        c.toneMs = ms;
        c.pauseMs = 60;
        rows.push_back(c);
    }
    for (double level : {-36.0, -45.0}) {
        Condition c = Row("level " + std::to_string(int(level)) + " dBFS per tone", level >= -36);
        c.levelDbfs = level;
        rows.push_back(c);
    }
    {
        Condition c = Row("white noise, 15 dB below the key", true);
        c.snrDb = 15;
        rows.push_back(c);
    }
    return rows;
}

Tape MakeTape(const Condition& condition, std::uint32_t rate, std::uint64_t seed) {
    Tape tape;
    tape.rate = rate;
    // Seeds are spread by a wrapping multiply plus one, so seed 0 still gives state 1.
    testdata::Xorshift rng(seed * 0x9E3779B97F4A7C15ULL + 1);
    // The twist is split evenly around the level; for example, twist 8 at -16 dBFS puts the row
    // tone at -20 dBFS (≈3277) and the column tone at -12 dBFS (≈8231).
    const double rowAmp = Amplitude(condition.levelDbfs - condition.twistDb / 2);
    const double colAmp = Amplitude(condition.levelDbfs + condition.twistDb / 2);
    const double tone = condition.toneMs / 1000.0, pause = condition.pauseMs / 1000.0;

    double t = kLeadSeconds;
    for (const char* k = kKeys; *k; ++k) {
        double row = 0, column = 0;
        testdata::DtmfFrequencies(*k, row, column);
        row *= 1 + condition.offset;
        column *= 1 + condition.offset;
        // The jitter is drawn once per key, not once per press. The generator's draws come in a
        // fixed order (jitter, row phase, column phase), which keeps the tape reproducible from
        // the seed.
        t += 0.01 * rng.Uniform();  // any alignment with a receiver's blocks
        for (int p = 0; p < condition.presses; ++p) {
            // The recorded start and end come from these rounded sample positions; for example, at
            // 8000 Hz a 50 ms tone has count 400.
            const auto first = static_cast<std::size_t>(std::lround(t * rate));
            const auto count = static_cast<std::size_t>(std::lround(tone * rate));
            testdata::MixAt(tape.samples, testdata::Tone(tone, row, rowAmp, rate, 2 * kPi * rng.Uniform()), first);
            testdata::MixAt(tape.samples, testdata::Tone(tone, column, colAmp, rate, 2 * kPi * rng.Uniform()), first);
            tape.presses.push_back({*k, double(first) / rate, double(first + count) / rate});
            // After the last press, t already includes its trailing pause.
            t += tone + pause;
        }
    }
    // MixAt has already grown the samples to the end of the last tone; this pads silence up to t
    // plus the lead. For the reference row that is about 1.8 to 1.96 s.
    tape.samples.resize(static_cast<std::size_t>(std::lround((t + kLeadSeconds) * rate)), 0.0f);
    // The default infinite snrDb means no noise is added.
    if (std::isfinite(condition.snrDb)) {
        // The key's power is the two sines' (A^2 / 2 each).
        const double keyPower = (rowAmp * rowAmp + colAmp * colAmp) / 2;
        // For example, the reference amplitudes (≈5193 each) give a key power ≈ 2.70e7; at 15 dB
        // this is divided by 31.6, so the noise RMS ≈ 924.
        const double rms = std::sqrt(keyPower / std::pow(10.0, condition.snrDb / 10.0));
        // The noise seed is separate from `rng`, so adding noise leaves the tones and timings
        // unchanged.
        testdata::MixAt(tape.samples, testdata::WhiteNoise(tape.samples.size(), rms, seed + 7), 0);
    }
    return tape;
}

Score ScoreTape(const Tape& tape, const std::vector<HeardKey>& heard) {
    Score score;
    score.keys = static_cast<int>(std::strlen(kKeys));
    std::vector<int> matches(tape.presses.size(), 0);
    for (const HeardKey& h : heard) {
        std::size_t hit = 0;
        int hits = 0;
        for (std::size_t i = 0; i < tape.presses.size(); ++i) {
            const Press& p = tape.presses[i];
            // For example, a press spanning 0.100 to 0.150 s still matches a report that ends at
            // 0.085 s, because 0.085 > 0.080.
            if (h.key == p.key && h.start < p.end + kSlack && h.end > p.start - kSlack) {
                hit = i;
                ++hits;
            }
        }
        // A report over two presses heard neither of them apart.
        if (hits == 1) {
            ++matches[hit];
        } else {
            // A report with zero hits also lands here.
            ++score.extra;
        }
    }
    // kKeys has no repeated character, so each run of equal keys is exactly one key's presses. A
    // key counts as accepted only if every one of its presses matched exactly once.
    for (std::size_t i = 0; i < tape.presses.size();) {
        std::size_t j = i;
        bool all = true, any = false;
        for (; j < tape.presses.size() && tape.presses[j].key == tape.presses[i].key; ++j) {
            all = all && matches[j] == 1;
            any = any || matches[j] > 0;
            // For example, a press matched 3 times adds 2 to extra.
            if (matches[j] > 1) score.extra += matches[j] - 1;
        }
        score.accepted += all ? 1 : 0;
        score.heardAny += any ? 1 : 0;
        i = j;
    }
    return score;
}

}  // namespace dtmftape
