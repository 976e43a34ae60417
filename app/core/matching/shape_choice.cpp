#include "shape_choice.h"

#include <algorithm>

CShapeChoice::Shape CShapeChoice::EpochDone(double seconds) {
    const Shape other = m_current == Shape::Pipeline ? Shape::OneThread : Shape::Pipeline;
    m_latest[Index(m_current)] = seconds;
    const double otherLatest = m_latest[Index(other)];
    const bool slower = otherLatest >= 0.0 && seconds > otherLatest;
    bool change = otherLatest < 0.0 || slower;
    if (m_probing) {
        // A probe that loses again is timed less often: each costs an epoch
        // at the slower shape's pace.
        m_probing = false;
        m_holdNow = slower ? std::min(2 * m_holdNow, kMostHoldFactor * m_hold) : m_hold;
    } else if (!change && ++m_held >= m_holdNow) {
        change = true;
        m_probing = true;
    }
    if (change) {
        m_current = other;
        m_held = 0;
    }
    return m_current;
}
