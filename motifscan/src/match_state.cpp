// Live history mirror and scratch storage of the matching step.
#include "match_state.h"

void CMatchState::Reset(int bandCount, int frames)
{
    m_frames = frames;
    m_history.assign(static_cast<std::size_t>(bandCount) * 2 * static_cast<std::size_t>(frames), 0.0);
}

void CMatchState::Reserve(std::size_t patterns)
{
    this->patterns.reserve(patterns);
    candidates.reserve(patterns);
    scores.reserve(patterns);
    jobs.reserve(patterns);
    sxx.reserve(patterns);
    sxy.reserve(patterns);
}
