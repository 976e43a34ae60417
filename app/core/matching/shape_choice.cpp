#include "shape_choice.h"

CShapeChoice::Shape CShapeChoice::EpochDone(double seconds) {
    const int here = Index(m_current);
    const Shape other = m_current == Shape::Pipeline ? Shape::OneThread : Shape::Pipeline;
    m_latest[here] = seconds;
    const double otherLatest = m_latest[Index(other)];
    if (otherLatest < 0.0 || seconds > otherLatest || ++m_held >= m_hold) {
        m_current = other;
        m_held = 0;
    }
    return m_current;
}
