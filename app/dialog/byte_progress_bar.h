#pragma once
// CByteProgressBar: a progress bar over a search's range of bytes or
// frames, which may exceed int (see progress_scale.h). A range of 0 (the
// length is not known) shows a busy bar until Reset().

#include "progress_scale.h"

#include <QProgressBar>

#include <cstdint>

class CByteProgressBar : public QProgressBar {
public:
    explicit CByteProgressBar(QWidget* parent = nullptr);

    // Range 0..maximum; also sets the position to 0.
    void SetRangeBytes(std::uint64_t maximum);
    // Position in the range's units, held at the range's end.
    void SetBytes(std::uint64_t position);
    // Empty and idle again, when a search ends.
    void Reset();

private:
    CProgressScale m_scale;
};
