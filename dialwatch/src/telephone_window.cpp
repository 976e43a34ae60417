#include "telephone_window.h"

#include <algorithm>
#include <cmath>

namespace dialwatch {
namespace telephone {

const int kFrequencies[kFilters] = {697,  770,  852,  941,  1209, 1336, 1477, 1633,
                                    1394, 1540, 1704, 1882, 2418, 2672, 2954, 3266};

namespace {

constexpr double kPi = 3.14159265358979323846;
const char kKeys[] = "123A456B789C*0#D";

double FromDb(double db) { return std::pow(10.0, db / 10.0); }

// Power a rectangular block keeps of a tone `cycles` cycles per block off its filter.
double BlockGain(double cycles) {
    if (std::fabs(cycles) < 1e-9) return 1.0;
    const double s = std::sin(kPi * cycles) / (kPi * cycles);
    return s * s;
}

}  // namespace

void Window::Design(const std::int16_t* coefficients, std::uint32_t rate, std::int32_t blockLength) {
    m_rate = rate;
    m_blockLength = blockLength;
    for (int i = 0; i < kFilters; ++i) {
        // The recursion multiplies by c / 16384, so the filter's own cosine is c / 32768.
        const double w = std::acos(coefficients[i] / 32768.0);
        m_cos[i] = std::cos(w);
        m_sin[i] = std::sin(w);
        m_rotation[i] = std::remainder(w * blockLength, 2 * kPi);
    }
    const double amplitude = 32768.0 * std::pow(10.0, kLeastLevelDbfs / 20.0);
    m_leastPower = amplitude * blockLength / 2 * (amplitude * blockLength / 2);
    Restart();
}

void Window::AddBlock(const ResonatorBank& bank, std::int64_t sumSquares) {
    m_newest = (m_newest + 1) % kWindowBlocks;
    Block& b = m_blocks[m_newest];
    // y = s1 - e^(-jw) s2: the block's DFT at w, up to a phase that is the
    // same in every block, so ratios and sums across blocks keep their meaning.
    for (int i = 0; i < kFilters; ++i) {
        const double s1 = bank.state1[i], s2 = bank.state2[i];
        b.y[i] = Complex(s1 - m_cos[i] * s2, m_sin[i] * s2);
    }
    const int lanes = bank.groups * kLanesPerGroup;
    for (int j = 0; j < lanes; ++j) bank.state1[j] = bank.state2[j] = 0;
    b.energy = static_cast<double>(sumSquares);
    if (m_filled < kWindowBlocks) ++m_filled;
}

const Window::Block& Window::Aged(int age) const { return m_blocks[(m_newest + 1 + age) % kWindowBlocks]; }

double Window::NewestPower(int filter) const { return std::norm(m_blocks[m_newest].y[filter]); }

// The checks of one group's strongest tone: steady over the window, on
// frequency, clear of the group's other tones and of its own harmonic.
// level: its mean block power, corrected for the measured offset.
bool Window::ToneHolds(int filter, int first, int last, double& level) const {
    double mean = 0, least = 1e300, most = 0;
    Complex turn = 0;
    for (int k = 0; k < kWindowBlocks; ++k) {
        const double p = std::norm(Aged(k).y[filter]);
        mean += p;
        least = std::min(least, p);
        most = std::max(most, p);
        if (k > 0) turn += Aged(k).y[filter] * std::conj(Aged(k - 1).y[filter]);
    }
    mean /= kWindowBlocks;
    // Blocks differ a little with the other group's leakage, which beats
    // with the tone; the window's energy shows a partial block plainly.
    if (most <= 0 || least < kToneSteadyShare * most) return false;

    // The phase a steady tone turns per block gives its frequency to a
    // fraction of a hertz: d Hz off turns d * N / fs cycles more per block
    // (unambiguous within +-50 Hz with 10 ms blocks).
    const double rotation = std::arg(turn);
    const double offsetCycles = std::remainder(rotation - m_rotation[filter], 2 * kPi) / (2 * kPi);
    const double offsetHz = offsetCycles * m_rate / m_blockLength;
    if (std::fabs(offsetHz) > kOffsetShare * kFrequencies[filter] + kOffsetHz) return false;
    level = mean / BlockGain(offsetCycles);

    // The other tones of the group over the whole window at their own
    // frequencies (a 30 ms DFT), so the strong tone's leakage stays small.
    for (int j = first; j < last; ++j) {
        if (j == filter) continue;
        Complex sum = 0;
        for (int k = 0; k < kWindowBlocks; ++k) sum += Aged(k).y[j] * std::polar(1.0, -k * m_rotation[j]);
        if (std::norm(sum) / (kWindowBlocks * kWindowBlocks) * FromDb(kRelativePeakDb) > level) return false;
    }
    // The second harmonic where this tone's own harmonic would turn: twice
    // its measured rotation, so a neighbouring column tone adds little.
    const int h = filter + kKeyTones;
    Complex harmonic = 0;
    for (int k = 0; k < kWindowBlocks; ++k) harmonic += Aged(k).y[h] * std::polar(1.0, -2.0 * k * rotation);
    return std::norm(harmonic) / (kWindowBlocks * kWindowBlocks) <= FromDb(kHarmonicDb) * level;
}

KeyVerdict Window::Judge() const {
    KeyVerdict verdict;
    if (m_filled < kWindowBlocks) return verdict;
    double mean[kKeyTones] = {};
    double energy = 0;
    for (int k = 0; k < kWindowBlocks; ++k) {
        for (int i = 0; i < kKeyTones; ++i) mean[i] += std::norm(Aged(k).y[i]);
        energy += Aged(k).energy;
    }
    // A key must fill every block of the window: a tone that covers only
    // part of an end block brings that block's energy down in proportion.
    double least = 1e300, most = 0;
    for (int k = 0; k < kWindowBlocks; ++k) {
        least = std::min(least, Aged(k).energy);
        most = std::max(most, Aged(k).energy);
    }
    if (most <= 0 || least < kSteadyShare * most) return verdict;
    const int row = static_cast<int>(std::max_element(mean, mean + 4) - mean);
    const int column = 4 + static_cast<int>(std::max_element(mean + 4, mean + 8) - (mean + 4));

    double rowLevel = 0, columnLevel = 0;
    if (!ToneHolds(row, 0, 4, rowLevel) || !ToneHolds(column, 4, 8, columnLevel)) return verdict;
    if (rowLevel < m_leastPower || columnLevel < m_leastPower) return verdict;
    const double twist = 10.0 * std::log10(columnLevel / rowLevel);
    if (twist > kTwistHighDb || twist < kTwistLowDb) return verdict;
    // A sine's block power |y|^2 = (A N / 2)^2 against its energy A^2 N / 2.
    const double toneEnergy = (rowLevel + columnLevel) * 2.0 / m_blockLength * kWindowBlocks;
    if (toneEnergy < kToneShare * energy) return verdict;

    verdict.key = static_cast<unsigned char>(kKeys[row * 4 + (column - 4)]);
    verdict.row = row;
    verdict.column = column;
    verdict.rowPower = mean[row] / kWindowBlocks;
    verdict.columnPower = mean[column] / kWindowBlocks;
    return verdict;
}

}  // namespace telephone
}  // namespace dialwatch
