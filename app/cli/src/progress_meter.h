#pragma once
// One progress line on stderr, rewritten in place with \r:
//   " 42.0%  elapsed 0:03  812.4x real time  left 0:04"
// or, for a batch, with the inputs done in front:
//   "  3/120 inputs   42.0%  elapsed 0:03  812.4x real time  left 0:04"
// Updated at most ten times a second; Finish() draws the last state once
// more and ends the line. Note() prints a line of its own (a warning)
// without breaking the progress line. Disabled meters print only notes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class CProgressMeter {
public:
    CProgressMeter(bool enabled, std::FILE* out = stderr) : m_enabled(enabled), m_out(out) {}

    // What positions mean: `range` bytes in all, `bytesPerSecond` of audio.
    void Begin(std::uint64_t range, std::uint32_t bytesPerSecond);
    void Update(std::uint64_t position);
    // Work measured otherwise (after Begin(0, 0)): the share done, the
    // seconds of audio searched so far, and what goes in front.
    void Update(double fraction, double audioSeconds, const std::string& lead);
    void Finish();
    // `line` on a line of its own; the progress line is cleared first and
    // drawn again at the next update.
    void Note(const std::string& line);

private:
    void Draw();

    bool m_enabled;
    std::FILE* m_out;
    bool m_begun = false;
    std::uint64_t m_range = 0;
    std::uint32_t m_bytesPerSecond = 0;
    double m_fraction = 0.0, m_audio = 0.0;
    std::string m_lead;
    std::size_t m_width = 0;  // of the line on screen, 0 when none
    std::chrono::steady_clock::time_point m_start{};
    std::chrono::steady_clock::time_point m_drawn{};
};
