#pragma once
// One progress line on stderr, rewritten in place with \r:
//   " 42.0%  elapsed 0:03  812.4x real time  left 0:04"
// Updated at most ten times a second; Finish() draws 100% state once more
// and ends the line. Disabled meters print nothing.

#include <chrono>
#include <cstdint>
#include <cstdio>

class CProgressMeter {
public:
    CProgressMeter(bool enabled, std::FILE* out = stderr) : m_enabled(enabled), m_out(out) {}

    // What positions mean: `range` bytes in all, `bytesPerSecond` of audio.
    void Begin(std::uint64_t range, std::uint32_t bytesPerSecond);
    void Update(std::uint64_t position);
    void Finish();

private:
    void Draw(std::uint64_t position);

    bool m_enabled;
    std::FILE* m_out;
    bool m_begun = false;
    std::uint64_t m_range = 0;
    std::uint32_t m_bytesPerSecond = 0;
    std::uint64_t m_last = 0;
    std::chrono::steady_clock::time_point m_start{};
    std::chrono::steady_clock::time_point m_drawn{};
};
