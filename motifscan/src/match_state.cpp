// Live history mirror and scratch storage of the matching step.
#include "match_state.h"

#include <algorithm>

void CMatchState::Reset(int bandCount, int frames)
{
    m_span = frames + kBatch;
    m_stride = 2 * static_cast<std::size_t>(m_span) + kBatch;
    m_pos = 0;
    pending = 0;
    m_history.assign(static_cast<std::size_t>(bandCount) * m_stride, 0.0f);
}

void CMatchState::Reserve(std::size_t count)
{
    // Grow geometrically: learning many patterns one by one stays linear.
    if (count <= patterns.capacity() && count <= outcomes.capacity())
        return;
    const std::size_t room = std::max(count, 2 * patterns.capacity());
    patterns.reserve(room);
    outcomes.reserve(room);
    active.reserve(room);
}
