/*
 * Maps 64-bit byte or frame counts onto QProgressBar's int range through a CProgressScale that
 * each SetRangeBytes rebuilds; Reset restores an idle 0..100 bar.
 */
#include "byte_progress_bar.h"

CByteProgressBar::CByteProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Reset();
}

void CByteProgressBar::SetRangeBytes(std::uint64_t maximum)
{
    m_scale = CProgressScale(maximum);
    setRange(0, m_scale.Steps());
    setValue(0);
}

void CByteProgressBar::SetBytes(std::uint64_t position) { setValue(m_scale.StepAt(position)); }

void CByteProgressBar::Reset()
{
    m_scale = CProgressScale();
    setRange(0, 100);
    setValue(0);
}
