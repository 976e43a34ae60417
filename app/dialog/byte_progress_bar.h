#pragma once
// CByteProgressBar: a progress bar over a byte range that may exceed int
// (a two-hour stereo input is over 2 GiB). It counts in bytes >> shift,
// with the smallest shift that fits the range into int.

#include <QProgressBar>

#include <cstdint>

class CByteProgressBar : public QProgressBar {
public:
    explicit CByteProgressBar(QWidget* parent = nullptr);

    // Range 0..maximum bytes; also sets the position to 0.
    void SetRangeBytes(std::uint64_t maximum);
    // Position in bytes, held at the range's end.
    void SetBytes(std::uint64_t position);

private:
    int m_shift = 0;
};
