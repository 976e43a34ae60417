// Live history mirror and scratch storage of the matching step.
#include "match_state.h"

#include <algorithm>

void CMatchState::Reset(int bandCount, int frames)
{
    m_frames = frames;
    m_history.assign(static_cast<std::size_t>(bandCount) * 2 * static_cast<std::size_t>(frames), 0.0);
}

void CMatchState::Reserve(std::size_t patterns)
{
    // Grow geometrically: learning many patterns one by one stays linear.
    if (patterns <= candidates.capacity() && patterns <= this->patterns.capacity())
        return;
    const std::size_t room = std::max(patterns, 2 * candidates.capacity());
    this->patterns.reserve(room);
    candidates.reserve(room);
    scores.reserve(room);
    jobs.reserve(room);
    sxx.reserve(room);
    sxy.reserve(room);
}
