// Live history mirror and scratch storage of the matching step.
#include "match_state.h"

#include <algorithm>
#include <cstring>

#include "screen.h"

void CMatchState::Reset(int bandCount, int frames)
{
    // Each value is written at m_pos and again at m_pos + m_span, so up to m_span values ending at
    // Newest are contiguous. The extra kBatch per band keeps Newest()[1 .. kBatch-1] inside the
    // band's slot. For 18382 frames, span is 18398 and stride is 36812.
    m_span = frames + kBatch;
    m_stride = 2 * static_cast<std::size_t>(m_span) + kBatch;
    m_pos = 0;
    m_bands = bandCount;
    pending = 0;
    boundsStale = true;
    m_history.assign(static_cast<std::size_t>(bandCount) * m_stride, 0.0f);
}

void CMatchState::Reserve(std::size_t count)
{
    // Grow geometrically: learning many patterns one by one stays linear.
    const std::size_t bands = static_cast<std::size_t>(m_bands);
    // Returns early only when patterns, outcomes and fine bounds all have room. active is always
    // reserved together with patterns.
    if (count <= patterns.capacity() && count <= outcomes.capacity() && count * bands <= m_fineBounds.capacity())
        return;
    // At least doubles the capacity: with capacity 8 and a request for 9, room becomes 16.
    const std::size_t room = std::max(count, 2 * patterns.capacity());
    patterns.reserve(room);
    outcomes.reserve(room);
    active.reserve(room);
    m_fineBounds.reserve(room * bands);
}

bool CMatchState::BoundsCurrent(float coarseThreshold, float matchThresholdSq) const
{
    // Bit comparison: a NaN threshold is current too once refreshed.
    return !boundsStale && std::memcmp(&coarseThreshold, &m_boundCoarse, sizeof(float)) == 0 &&
           std::memcmp(&matchThresholdSq, &m_boundMatch, sizeof(float)) == 0;
}

void CMatchState::RefreshBounds(float coarseThreshold, float matchThresholdSq)
{
    // Allocates nothing only if Reserve was called earlier with at least patterns.size().
    m_fineBounds.resize(patterns.size() * static_cast<std::size_t>(m_bands));  // within the reserved room
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        PatternView& v = patterns[i];
        float* fine = m_fineBounds.data() + i * static_cast<std::size_t>(m_bands);
        // A pattern that does not fit gets -1 for its coarse bound and for every band, which means
        // no screen.
        if (!v.fits) {
            v.coarseBound = -1.0f;
            std::fill(fine, fine + m_bands, -1.0f);
            continue;
        }
        // The coarse bound uses the shared coarse threshold. Each fine bound uses the pattern's
        // own matchThresholdSq, so the matchThresholdSq argument is only recorded below for
        // BoundsCurrent.
        v.coarseBound = RejectBound(coarseThreshold, v.coarseY, v.coarseCount, v.coarseEnergy);
        for (int b = 0; b < m_bands; ++b)
            fine[b] = RejectBound(v.matchThresholdSq, v.fineY + static_cast<std::size_t>(b) * v.points, v.points,
                                  v.energy[b]);
    }
    // Recording both thresholds and clearing boundsStale lets BoundsCurrent skip recomputation
    // until FillView or a threshold change marks the bounds stale again.
    m_boundCoarse = coarseThreshold;
    m_boundMatch = matchThresholdSq;
    boundsStale = false;
}
