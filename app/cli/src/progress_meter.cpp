#include "progress_meter.h"

#include <string>

namespace {

std::string Clock(double seconds) {
    const auto total = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
    return text;
}

}  // namespace

void CProgressMeter::Begin(std::uint64_t range, std::uint32_t bytesPerSecond) {
    m_begun = true;
    m_range = range;
    m_bytesPerSecond = bytesPerSecond;
    m_last = 0;
    m_start = std::chrono::steady_clock::now();
    m_drawn = m_start - std::chrono::seconds(1);
}

void CProgressMeter::Update(std::uint64_t position) {
    if (!m_enabled || !m_begun) return;
    m_last = position;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_drawn < std::chrono::milliseconds(100)) return;
    m_drawn = now;
    Draw(position);
}

void CProgressMeter::Finish() {
    if (!m_enabled || !m_begun) return;
    Draw(m_last);
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_begun = false;
}

void CProgressMeter::Draw(std::uint64_t position) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const double fraction = m_range ? double(position) / double(m_range) : 1.0;
    const double audio = m_bytesPerSecond ? double(position) / m_bytesPerSecond : 0.0;
    std::string line = "\r";
    char text[64];
    std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * fraction);
    line += text;
    line += "  elapsed " + Clock(elapsed);
    if (elapsed > 0.0 && audio > 0.0) {
        std::snprintf(text, sizeof text, "  %.1fx real time", audio / elapsed);
        line += text;
    }
    if (fraction > 0.0) line += "  left " + Clock(elapsed * (1.0 - fraction) / fraction);
    line += "   ";
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
}
