#pragma once
// The telephone profile's block analysis: each 10 ms block's complex
// Goertzel values for the eight key tones and their second harmonics, and
// the verdict over the last three blocks (30 ms): which key, if any, sounds
// there by every check of the profile. Runs once per block, never per
// sample; the numbers are listed with their norm rows in dialwatch.h.

#include <complex>
#include <cstdint>

#include "resonator_bank.h"

namespace dialwatch {
namespace telephone {

constexpr int kKeyTones = 8;                // 697 ... 1633 Hz: rows 0-3, columns 4-7
constexpr int kFilters = 2 * kKeyTones;     // then the second harmonic of each
constexpr int kWindowBlocks = 3;            // a key must hold for three whole blocks
constexpr std::uint32_t kLeastRate = 8000;  // the harmonics reach 3266 Hz

constexpr double kOffsetShare = 0.02;  // frequency: |offset| <= 2 % of the tone + 3 Hz
constexpr double kOffsetHz = 3.0;
constexpr double kTwistHighDb = 9.0;         // column above row
constexpr double kTwistLowDb = -5.0;         // row above column
constexpr double kLeastLevelDbfs = -39.0;    // each tone, as a sine's peak against full scale
constexpr double kRelativePeakDb = 8.0;      // best tone over every other tone of its group
constexpr double kHarmonicDb = -6.0;         // a tone's second harmonic at most this much against it
constexpr double kToneShare = 0.9;           // the two tones' share of the window's energy
constexpr double kSteadyShare = 0.75;        // each block's energy against the window's largest
constexpr double kToneSteadyShare = 0.25;    // each block's tone power against the window's strongest
constexpr double kPresentShare = 0.1;        // a sounding key's tones in a block, against their level at onset
constexpr int kPauseBlocks = 3;              // blocks without the key that end it
constexpr double kSequenceGapSeconds = 3.0;  // a key this long after the last one starts a new sequence

// Nominal frequencies of the bank's filters, in filter order.
extern const int kFrequencies[kFilters];

// What a passing window measured of its key.
struct KeyVerdict {
    unsigned char key = 0;  // 0: no key in this window
    int row = -1;           // its filters
    int column = -1;
    double rowPower = 0;  // mean block power of each tone (|y|^2), as measured
    double columnPower = 0;
};

class Window {
public:
    // The bank's coefficients (kFilters of them), the rate and the block length.
    void Design(const std::int16_t* coefficients, std::uint32_t rate, std::int32_t blockLength);
    // Forgets every block (Init).
    void Restart() { m_filled = 0; }

    // Takes the finished block's values out of the bank (and zeroes its
    // states) with the block's sum(x^2).
    void AddBlock(const ResonatorBank& bank, std::int64_t sumSquares);
    // The verdict on the last kWindowBlocks blocks.
    KeyVerdict Judge() const;
    // |y|^2 of filter i in the newest block.
    double NewestPower(int filter) const;

private:
    using Complex = std::complex<double>;
    struct Block {
        Complex y[kFilters];
        double energy = 0;
    };
    const Block& Aged(int age) const;  // 0 oldest of the window ... kWindowBlocks - 1 newest
    bool ToneHolds(int filter, int first, int last, double& level) const;

    double m_cos[kFilters] = {};
    double m_sin[kFilters] = {};
    double m_rotation[kFilters] = {};  // phase a tone at the filter's own frequency turns per block
    double m_rate = 0;
    double m_blockLength = 0;
    double m_leastPower = 0;  // |y|^2 of a bin-centred sine at the least level
    Block m_blocks[kWindowBlocks];
    int m_newest = kWindowBlocks - 1;
    int m_filled = 0;
};

}  // namespace telephone
}  // namespace dialwatch
