// The detector against a plain re-statement of its arithmetic: one scalar
// resonator per filter with 64-bit products, the energy grown by x^2 once
// per filter, the power's triple product at 128 bits, the running maximum
// over the two groups, the threshold's 16-bit q, and the digit sequence.
// Random blocks of tones, keys, noise and silence, fed to the detector in
// random chunks, must give the same digits and events at the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dialwatch.h"
#include "tone_signal.h"

using namespace tonetest;

namespace {

// A 128-bit integer for the filter powers: s1 * s1 alone reaches 2^62 and c * s1 * s2 can pass
// 2^63, so restating the power literally needs more than 64 bits.
__extension__ typedef __int128 Wide;

// A reported digit or code index paired with the fed-sample count when it was recorded. Equality
// needs both, so a detector that finds the right digit in the wrong block still fails.
struct Stamped {
    unsigned value;
    unsigned long long samples;
    bool operator==(const Stamped& o) const { return value == o.value && samples == o.samples; }
};

// Scalar model of the detector. Sample runs every resonator once per input value. After each
// blockLength values, Decide turns the states into one digit or none, and Sequence keeps the digit
// string and matches the codes. digits and events collect what the detector must report too.
class Reference {
public:
    Reference(std::uint32_t rate, std::vector<int> frequencies, bool dtmf, int capacity, bool resetOnMatch,
              std::vector<std::string> codes)
        : m_dtmf(dtmf), m_n(static_cast<int>(frequencies.size())), m_blockLength(static_cast<int>(rate * 10 / 1000)),
          m_capacity(capacity), m_reset(resetOnMatch), m_codes(std::move(codes)) {
        // Each coefficient takes the same steps as ToneCoefficient: w is rounded to float, its
        // cosine is rounded to float, and the result is scaled by 32767 and truncated. For
        // example, 4000 Hz at 8000 Hz gives w = pi and -32767.
        for (const int f : frequencies) {
            const float w = static_cast<float>(f * 6.2831854820251465 / rate);
            const float cw = static_cast<float>(std::cos(static_cast<double>(w)));
            m_c.push_back(static_cast<std::int16_t>(cw * 32767.0));
        }
        m_s1.assign(m_n, 0);
        m_s2.assign(m_n, 0);
    }

    // The int64 value is narrowed to 16 bits, so x = 3 gives 36864, which wraps to q = -28672. T
    // is then q * N >> 8, halved for DTMF.
    void SetThreshold(float x) {
        const auto q = static_cast<std::int16_t>(static_cast<std::int64_t>(static_cast<double>(x) * x * 4096.0));
        m_t = (q * m_blockLength) >> 8;
        if (m_dtmf) m_t >>= 1;
    }

    void Sample(std::int32_t x) {
        ++m_fed;
        for (int i = 0; i < m_n; ++i) {
            // Resonator step s = x + c * s1 / 2^14 - s2, with the product at 64 bits and the shift
            // rounding toward minus infinity. The result is cut to 32 bits when it is stored in
            // the state.
            const std::int64_t s = x + ((std::int64_t{m_c[i]} * m_s1[i]) >> 14) - m_s2[i];
            m_s2[i] = m_s1[i];
            m_s1[i] = static_cast<std::int32_t>(s);
        }
        // The energy grows by x^2 once per filter, so after a block it holds n * sum(x^2). With 8
        // filters and 441 samples of 1000, that is 8 * 441e6.
        for (int i = 0; i < m_n; ++i) m_energy += std::int64_t{x} * x;
        if (++m_fill == m_blockLength) {
            m_fill = 0;
            Decide();
        }
    }

    std::vector<Stamped> digits, events;

private:
    void Decide() {
        // A zero-energy block held only zero samples, so the states that the last decision cleared
        // are still zero. The block then counts toward the gap as a digit-less one.
        if (m_energy == 0) return Sequence(0);
        // The limit is T * energy / 256, floored. With a wrapped negative T the limit is negative,
        // so every filter whose power is not negative passes it.
        const std::int64_t limit = (std::int64_t{m_t} * m_energy) >> 8;
        m_energy = 0;
        std::vector<Wide> power(m_n);
        for (int i = 0; i < m_n; ++i) {
            const Wide a = m_s1[i], b = m_s2[i];
            // Goertzel power s1^2 + s2^2 - c * s1 * s2 / 2^14 at 128 bits, with the last term
            // floored. The states are cleared right after, so the next block starts from rest.
            power[i] = a * a + b * b - ((Wide{m_c[i]} * a * b) >> 14);
            m_s1[i] = m_s2[i] = 0;
        }
        // With an odd count the lower group is the smaller half: three filters split into one
        // below and two above.
        const int half = m_n / 2;
        // The running maximum starts at the limit, so a filter must exceed both the limit and
        // every earlier winner. The strict comparison keeps the lower index on ties.
        Wide running = limit;
        int lower = -1, upper = -1;
        for (int i = 0; i < half; ++i)
            if (power[i] > running) running = power[lower = i];
        // DTMF restarts the maximum for the column group, so a row and a column can each win.
        // Single-tone mode carries it on, so an upper filter must beat the loudest lower one.
        if (m_dtmf) running = limit;
        for (int i = half; i < m_n; ++i)
            if (power[i] > running) running = power[upper = i];
        unsigned char digit = 0;
        if (m_dtmf) {
            // half is 4 here, so the index is row * 4 + (upper - 4). For example, 770 Hz (lower 1)
            // with 1336 Hz (upper 5) gives 4 * 0 + 5 = 5.
            if (lower >= 0 && upper >= 0) digit = static_cast<unsigned char>(kKeys[half * (lower - 1) + upper]);
        } else if (upper >= 0 || lower >= 0) {
            // The character is '1' plus the winning filter index, and the upper winner takes
            // precedence because it had to beat the lower one. Filter 9 yields ':'.
            digit = static_cast<unsigned char>(0x31 + (upper >= 0 ? upper : lower));
        }
        Sequence(digit);
    }

    void Sequence(unsigned char d) {
        if (d == 0) {
            // Four digit-less blocks in a row empty the sequence and restart the count, so three
            // silent blocks keep it.
            if (++m_gap == 4) m_sequence.clear(), m_gap = 0;
            return;
        }
        // The gap restarts on any digit, even a repeat that is then dropped. Silences split by a
        // held key therefore never add up to four.
        m_gap = 0;
        // A digit equal to the last one is a held key, not a new press, so it records nothing and
        // matches no code.
        if (!m_sequence.empty() && static_cast<unsigned char>(m_sequence.back()) == d) return;
        // At capacity the oldest digit goes first, so the sequence always keeps the newest
        // capacity digits.
        if (static_cast<int>(m_sequence.size()) == m_capacity) m_sequence.erase(m_sequence.begin());
        m_sequence.push_back(static_cast<char>(d));
        digits.push_back({d, m_fed});
        bool matched = false;
        // Each code is tested as a suffix of the sequence. The empty code matches at every new
        // digit, and each matching code reports its own index, so a code registered twice reports
        // twice.
        for (std::size_t i = 0; i < m_codes.size(); ++i) {
            const std::string& code = m_codes[i];
            if (code.size() <= m_sequence.size() &&
                m_sequence.compare(m_sequence.size() - code.size(), code.size(), code) == 0) {
                events.push_back({static_cast<unsigned>(i), m_fed});
                matched = true;
            }
        }
        // The reset comes only after every code was tested, so one digit can still fire several
        // codes before the sequence empties.
        if (matched && m_reset) m_sequence.clear();
    }

    bool m_dtmf;
    int m_n, m_blockLength, m_capacity;
    bool m_reset;
    std::vector<std::string> m_codes;
    std::vector<std::int16_t> m_c;
    std::vector<std::int32_t> m_s1, m_s2;
    std::int64_t m_energy = 0;
    std::int32_t m_t = 0;
    int m_fill = 0, m_gap = 0;
    unsigned long long m_fed = 0;
    std::string m_sequence;
};

// One detector set-up. An empty frequency list selects DTMF, and subtract feeds two channels whose
// difference is the input.
struct Scenario {
    const char* name;
    std::uint32_t rate;
    std::vector<int> frequencies;  // empty: DTMF
    float threshold;
    bool subtract;
    int capacity;
    bool resetOnMatch;
};

// One 10 ms block: silence, a key, a random handful of the filter tones at
// random levels, noise, or a tone starting part-way through the block.
std::vector<double> RandomBlock(std::mt19937& rng, int length, double rate, const std::vector<int>& tones) {
    // Levels up to 9000 keep a sum of up to three tones, at most 27000, inside 16 bits.
    std::uniform_real_distribution<double> level(30.0, 9000.0), unit(0.0, 1.0);
    std::vector<double> v(length, 0.0);
    // The kinds are: 0 silence, 1 a lower-group and an upper-group tone, 2 and 3 one to three
    // random filter tones, 4 uniform noise, and 5 like 2 and 3 but starting at a random sample.
    const int kind = static_cast<int>(rng() % 6);
    if (kind == 0) return v;
    if (kind == 4) {
        for (double& s : v) s = level(rng) * (unit(rng) * 2 - 1);
        return v;
    }
    const int count = kind == 1 ? 2 : 1 + static_cast<int>(rng() % 3);
    const int start = kind == 5 ? static_cast<int>(rng() % length) : 0;
    for (int k = 0; k < count; ++k) {
        // For a key the first tone comes from the lower half and the second from the upper half.
        // With a single filter, size / 2 is 0, so the guard takes index 0 for both.
        const int f = kind == 1 && k == 1 ? tones[tones.size() / 2 + rng() % (tones.size() - tones.size() / 2)]
                      : kind == 1         ? tones[rng() % (tones.size() / 2 ? tones.size() / 2 : 1)]
                                          : tones[rng() % tones.size()];
        const double a = level(rng), phase = unit(rng) * 6.28;
        for (int t = start; t < length; ++t) v[t] += a * std::sin(2 * kPi * f * (t - start) / rate + phase);
    }
    return v;
}

TEST(DialwatchAudit, AgreesWithLiteralReference) {
    const std::vector<int> dtmf = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
    const Scenario setups[] = {
        {"dtmf 0.7", 44100, {}, 0.7f, false, 4, false},
        {"dtmf 0.5, reset on match, capacity 3", 44100, {}, 0.5f, false, 3, true},
        {"dtmf 0.7 at 8000 Hz, channel difference", 8000, {}, 0.7f, true, 4, false},
        {"dtmf, q wraps negative (every tone qualifies)", 44100, {}, 3.0f, false, 5, false},
        {"single tone, one filter", 44100, {1000}, 0.5f, false, 2, false},
        {"single tone, odd count: running maximum crosses groups", 22050, {500, 900, 1300}, 0.3f, false, 4, false},
        {"single tone, ten filters",
         44100,
         {500, 650, 800, 950, 1100, 1250, 1400, 1550, 1700, 1850},
         0.4f,
         true,
         6,
         false},
        {"single tone, seventeen filters over three lane groups",
         11025,
         {300, 420, 540, 660, 780, 900, 1020, 1140, 1260, 1380, 1500, 1620, 1740, 1860, 1980, 2100, 2220},
         0.25f,
         false,
         8,
         true},
    };
    for (const Scenario& s : setups) {
        SCOPED_TRACE(s.name);
        const bool isDtmf = s.frequencies.empty();
        const std::vector<int>& tones = isDtmf ? dtmf : s.frequencies;
        // Codes of one and two digits over the characters this set-up yields.
        std::string alphabet;
        // Single-tone set-ups yield '1' plus the filter index, and DTMF uses a fixed set of keys.
        // The codes are the empty one, each character alone, and each pair whose second character
        // is among the first three.
        for (std::size_t i = 0; i < tones.size(); ++i) alphabet += static_cast<char>(0x31 + i);
        if (isDtmf) alphabet = "159#*D";
        std::vector<std::string> codes = {""};
        for (const char a : alphabet) {
            codes.push_back(std::string(1, a));
            for (const char b : alphabet.substr(0, 3)) codes.push_back(std::string{a, b});
        }
        CDialwatch d;
        // AddCode must accept exactly the codes no longer than the capacity. The removal below
        // gives the reference the same list in the same order, so event indices agree.
        for (const std::string& c : codes)
            ASSERT_EQ(d.AddCode(reinterpret_cast<const unsigned char*>(c.data()), static_cast<unsigned char>(c.size())),
                      c.size() <= static_cast<std::size_t>(s.capacity) ? 1 : 0);
        codes.erase(std::remove_if(codes.begin(), codes.end(),
                                   [&](const std::string& c) { return c.size() > std::size_t(s.capacity); }),
                    codes.end());
        const std::uint16_t frameBytes = s.subtract ? 4 : 2;
        const tWAVEFORMATEX format = Format(s.rate, frameBytes);
        ASSERT_EQ(isDtmf ? d.InitDTMF(format, s.subtract, static_cast<unsigned char>(s.capacity), s.resetOnMatch)
                         : d.InitSTMF(format, s.subtract, static_cast<unsigned char>(s.capacity), tones.data(),
                                      static_cast<unsigned char>(tones.size()), s.resetOnMatch),
                  1);
        d.SetThreshold(s.threshold);
        d.ReportDigits(1);
        Reference ref(s.rate, tones, isDtmf, s.capacity, s.resetOnMatch, codes);
        ref.SetThreshold(s.threshold);

        // The seed is derived from the set-up, so a failing scenario replays the same signal.
        std::mt19937 rng(static_cast<unsigned>(s.rate + tones.size() * 7 + s.capacity));
        const int block = static_cast<int>(s.rate / 100);
        std::vector<unsigned char> bytes;
        for (int b = 0; b < 400; ++b) {
            const std::vector<double> one = RandomBlock(rng, block, s.rate, tones);
            // With a channel difference the second channel carries a share
            // of the first, inverted or not, so x runs past 16 bits.
            const double share = s.subtract ? (static_cast<int>(rng() % 3) - 1) * 0.9 : 0.0;
            for (const double v : one) {
                // Both channels are clipped to 16 bits before the reference sees their difference,
                // exactly as the bytes carry them.
                const std::int16_t a = Clip(v), c = Clip(v * share);
                ref.Sample(s.subtract ? std::int32_t{a} - c : a);
                // Samples are written little-endian, one per frame, or two when subtracting; in
                // mono the break stops after the first.
                for (const std::int16_t x : {a, c}) {
                    bytes.push_back(static_cast<unsigned char>(x & 0xff));
                    bytes.push_back(static_cast<unsigned char>((x >> 8) & 0xff));
                    if (!s.subtract) break;
                }
            }
        }
        for (std::size_t pos = 0; pos < bytes.size();) {
            // Chunks of 1 to 700 whole frames, so block ends fall inside chunks and chunks split
            // blocks, which must not change any result.
            const std::size_t n = std::min<std::size_t>(bytes.size() - pos, (rng() % 700 + 1) * frameBytes);
            d.Process(bytes.data() + pos, static_cast<int>(n));
            pos += n;
        }
        std::vector<Stamped> digits, events;
        for (unsigned short k = 0; k < d.GetDigitCount(); ++k)
            digits.push_back({d.GetDigit(k), d.GetDigitSampleCount(k)});
        for (unsigned short k = 0; k < d.GetEventCount(); ++k)
            events.push_back({d.GetEvent(k), d.GetEventSampleCount(k)});
        // The floors of five keep the comparisons from passing on two empty lists.
        ASSERT_GE(ref.digits.size(), 5u);
        ASSERT_GE(ref.events.size(), 5u);
        EXPECT_TRUE(digits == ref.digits) << digits.size() << " digits against " << ref.digits.size();
        EXPECT_TRUE(events == ref.events) << events.size() << " events against " << ref.events.size();
    }
}

// The running maximum carries from the lower group into the upper one in
// single-tone mode: a louder lower tone wins although the upper tone is
// above the limit too; a louder upper tone wins over the lower one.
TEST(DialwatchAudit, SingleToneMaximumCarriesAcrossGroups) {
    // Two filters split one per group: 800 Hz alone below and 1500 Hz alone above.
    const int frequencies[2] = {800, 1500};
    const struct {
        double low, high;
        char expected;
    } rows[] = {{9000, 6000, '1'}, {6000, 9000, '2'}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        CDialwatch d;
        ASSERT_EQ(d.InitSTMF(Format(44100), 0, 4, frequencies, 2, 0), 1);
        d.SetThreshold(0.3f);
        std::vector<double> v;
        AddTones(v, 0, 3 * 441, 44100, {{800.0, row.low}, {1500.0, row.high}});
        EXPECT_EQ(BlockDigits(d, Quantise(v), 441), std::string(3, row.expected));
    }
}

}  // namespace
