/*
 * Picks the smallest right shift that fits the range into an int, and clamps positions past the
 * end to the last step.
 */
#include "progress_scale.h"

#include <climits>

CProgressScale::CProgressScale(std::uint64_t range) {
    while ((range >> m_shift) > std::uint64_t(INT_MAX)) ++m_shift;
    m_steps = int(range >> m_shift);
}

int CProgressScale::StepAt(std::uint64_t position) const {
    const std::uint64_t step = position >> m_shift;
    return step < std::uint64_t(m_steps) ? int(step) : m_steps;
}
