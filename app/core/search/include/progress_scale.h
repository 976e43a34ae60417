#pragma once
// A search's progress range (data bytes of a WAV, or input frames of a
// decoded recording: 24 hours at 48 kHz are 4.1e9 frames, two hours of
// stereo WAV over 2 GiB) shown on a control that counts in int. Positions
// are counted in units >> shift, with the smallest shift that brings the
// range within INT_MAX, so the steps never overflow and the last step is
// reached exactly at the range's end. Positions past the end (a length the
// file only estimates, as an MP3's) are held at the last step. A range of 0
// means the length is not known: no steps, the control shows only that
// something is going on.
//
//   CProgressScale scale(info.dataBytes);
//   bar.setRange(0, scale.Steps());
//   bar.setValue(scale.StepAt(position));

#include <cstdint>

class CProgressScale {
public:
    explicit CProgressScale(std::uint64_t range = 0);

    int Steps() const { return m_steps; }
    int StepAt(std::uint64_t position) const;

private:
    int m_shift = 0;
    int m_steps = 0;
};
