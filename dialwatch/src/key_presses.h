#pragma once
// Key presses of the telephone profile from the per-block verdicts: a key
// starts with the first window that passes for it (three whole blocks) and
// lasts while its two tones keep sounding; kPauseBlocks blocks in a row
// without them, or a passing window of another key, end it. A gap shorter
// than that (about 23 ms at the worst alignment) is bridged, a pause of
// 40 ms always ends the key. Times are frame counts at block ends.

#include <cstdint>

#include "telephone_window.h"

namespace dialwatch {
namespace telephone {

struct Press {
    unsigned char digit = 0;
    std::uint64_t start = 0;   // first frame of its first passing window
    std::uint64_t accept = 0;  // end of that window
    std::uint64_t end = 0;     // end of the last block it sounded in
};

struct PressStep {
    bool ended = false;  // `endedPress` is complete
    Press endedPress;
    bool started = false;  // a new key press began at this block (see Current())
};

class KeyPresses {
public:
    void Restart() {
        m_open = false;
        m_absent = 0;
    }

    // One finished block: the window's verdict, the window to ask about the
    // open key's tones in the newest block, the frames fed at the block's
    // end and the block length.
    PressStep Block(const KeyVerdict& verdict, const Window& window, std::uint64_t blockEnd, std::uint32_t blockLength);
    // Ends the open key press (end of input); false when none is open.
    bool Finish(Press& press);

    const Press& Current() const { return m_press; }

private:
    bool m_open = false;
    Press m_press;
    int m_row = -1, m_column = -1;
    double m_rowPower = 0, m_columnPower = 0;
    int m_absent = 0;
};

// Everything the telephone profile keeps beside the filter bank.
struct Receiver {
    Window window;
    KeyPresses presses;
    bool anyPress = false;      // a key press has ended since Init
    std::uint64_t lastEnd = 0;  // the end of the last one
};

}  // namespace telephone
}  // namespace dialwatch
