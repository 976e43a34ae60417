/*
 * Builds key presses from one verdict per block. A press ends when another key passes, or after
 * kPauseBlocks blocks in a row where the key is neither named nor sounding. Sounding means both of
 * its tones keep kPresentShare of the powers from its starting verdict. One call may end a press
 * and start the next; Finish closes the last.
 */
#include "key_presses.h"

namespace dialwatch {
namespace telephone {

PressStep KeyPresses::Block(const KeyVerdict& verdict, const Window& window, std::uint64_t blockEnd,
                            std::uint32_t blockLength) {
    PressStep step;
    if (m_open) {
        const bool sounding = window.NewestPower(m_row) >= kPresentShare * m_rowPower &&
                              window.NewestPower(m_column) >= kPresentShare * m_columnPower;
        if (verdict.key != 0 && verdict.key != m_press.digit) {
            step.ended = true;  // another key took over without a pause
        } else if (sounding || verdict.key == m_press.digit) {
            m_press.end = blockEnd;
            m_absent = 0;
        } else if (++m_absent >= kPauseBlocks) {
            step.ended = true;
        }
        if (step.ended) {
            step.endedPress = m_press;
            m_open = false;
        }
    }
    if (!m_open && verdict.key != 0) {
        m_open = true;
        m_absent = 0;
        m_press.digit = verdict.key;
        m_press.accept = blockEnd;
        m_press.end = blockEnd;
        const std::uint64_t span = static_cast<std::uint64_t>(kWindowBlocks) * blockLength;
        // The start is one window before the accept frame, clamped at 0. For example, a 240-frame
        // span with blockEnd 200 gives start 0.
        m_press.start = blockEnd >= span ? blockEnd - span : 0;
        m_row = verdict.row;
        m_column = verdict.column;
        m_rowPower = verdict.rowPower;
        m_columnPower = verdict.columnPower;
        step.started = true;
    }
    return step;
}

bool KeyPresses::Finish(Press& press) {
    if (!m_open) return false;
    press = m_press;
    m_open = false;
    m_absent = 0;
    return true;
}

}  // namespace telephone
}  // namespace dialwatch
