/*
 * Keeps a single progress line on m_out and redraws it in place with carriage returns. Begin has
 * to come first: before it, and again after Finish, updates draw nothing. Nothing at all is drawn
 * while the meter is disabled. Updates redraw at most once every 100 ms. Note clears the line,
 * prints a whole line and makes the next update draw at once, and it does this even when the meter
 * is disabled.
 */
#include "progress_meter.h"

#include <string>

#include "result_line.h"

namespace {

std::string Clock(double seconds) {
    // Rounded to the nearest second, so 3599.6 s becomes 3600 and is shown in hours style.
    const auto total = static_cast<std::uint64_t>(seconds + 0.5);
    return FormatResultTime(total, total >= 3600 ? TimeStyle::Hours : TimeStyle::Minutes);
}

}  // namespace

void CProgressMeter::Begin(std::uint64_t range, std::uint32_t bytesPerSecond) {
    m_begun = true;
    m_range = range;
    m_bytesPerSecond = bytesPerSecond;
    m_fraction = m_audio = 0.0;
    m_start = std::chrono::steady_clock::now();
    // The last drawing is set a second back, so the first update draws at once.
    m_drawn = m_start - std::chrono::seconds(1);
}

void CProgressMeter::Update(std::uint64_t position) {
    // A range of zero counts as finished (1.0). Zero bytes per second gives no audio time, so no
    // speed is shown, and the last lead is kept.
    Update(m_range ? double(position) / double(m_range) : 1.0,
           m_bytesPerSecond ? double(position) / m_bytesPerSecond : 0.0, m_lead);
}

void CProgressMeter::Update(double fraction, double audioSeconds, const std::string& lead) {
    if (!m_enabled || !m_begun) return;
    m_fraction = fraction;
    m_audio = audioSeconds;
    m_lead = lead;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_drawn < std::chrono::milliseconds(100)) return;
    m_drawn = now;
    Draw();
}

void CProgressMeter::Finish() {
    if (!m_enabled || !m_begun) return;
    Draw();
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_width = 0;
    m_begun = false;
}

void CProgressMeter::Note(const std::string& line) {
    // The old line is overwritten with as many spaces as it was wide, then the cursor returns to
    // the line's start.
    if (m_width > 0) std::fprintf(m_out, "\r%*s\r", int(m_width), "");
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    m_width = 0;
    m_drawn = m_start - std::chrono::seconds(1);  // the next update draws
}

void CProgressMeter::Draw() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::string line = m_lead.empty() ? "" : m_lead + "  ";
    char text[64];
    std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * m_fraction);
    line += text;
    line += "  elapsed " + Clock(elapsed);
    // For example, 60 s of audio searched in 2 s shows "30.0x real time".
    if (elapsed > 0.0 && m_audio > 0.0) {
        std::snprintf(text, sizeof text, "  %.1fx real time", m_audio / elapsed);
        line += text;
    }
    // The time left is elapsed times (1 - fraction) / fraction, so 25% done after 10 s shows 30 s
    // left.
    if (m_fraction > 0.0) line += "  left " + Clock(elapsed * (1.0 - m_fraction) / m_fraction);
    line += "   ";
    // The width is stored so that Note can blank exactly this many columns.
    m_width = line.size();
    std::fputs(("\r" + line).c_str(), m_out);
    std::fflush(m_out);
}
