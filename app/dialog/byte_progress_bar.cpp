#include "byte_progress_bar.h"

#include <climits>

CByteProgressBar::CByteProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void CByteProgressBar::SetRangeBytes(std::uint64_t maximum)
{
    m_shift = 0;
    while ((maximum >> m_shift) > static_cast<std::uint64_t>(INT_MAX))
        ++m_shift;
    setRange(0, static_cast<int>(maximum >> m_shift));
    setValue(0);
}

void CByteProgressBar::SetBytes(std::uint64_t position)
{
    const std::uint64_t scaled = position >> m_shift;
    const auto top = static_cast<std::uint64_t>(maximum());
    setValue(static_cast<int>(scaled < top ? scaled : top));
}
