/*
 * Implements the overlap test and the arbitration of a whole list of finds at once: finds are
 * visited by start, and each is checked only against the neighbours that could overlap it. A find
 * is dropped when any find of another pattern beats it, whether or not that one stays.
 */
#include "find_arbiter.h"

#include <numeric>

// The overlap is [max start, min end). For example, [0,10) and [6,20) share 4 samples, and the
// shorter span is 10; since 2*4 < 10, the check fails.
bool OverlapsHalf(const ArbitratedFind& a, const ArbitratedFind& b) {
    const std::uint64_t from = std::max(a.start, b.start), to = std::min(a.end, b.end);
    if (to <= from) return false;
    const std::uint64_t shorter = std::min(a.end - a.start, b.end - b.start);
    return 2 * (to - from) >= shorter;
}

std::vector<bool> ArbitrateFinds(const std::vector<ArbitratedFind>& finds) {
    // By start: the finds that may overlap one start before it ends.
    std::vector<std::size_t> order(finds.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return finds[a].start < finds[b].start; });
    // An earlier-starting find can reach f only if it starts less than the longest span before f.
    std::uint64_t longest = 0;
    for (const ArbitratedFind& f : finds) longest = std::max(longest, f.end - f.start);
    std::vector<bool> keep(finds.size(), true);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const ArbitratedFind& f = finds[order[k]];
        // Backwards over those starting up to `longest` earlier, then forwards
        // over those starting before f ends.
        for (std::size_t j = k; j-- > 0 && finds[order[j]].start + longest > f.start;)
            if (Beats(finds[order[j]], f)) {
                keep[order[k]] = false;
                break;
            }
        if (!keep[order[k]]) continue;
        // The order is sorted by start, so once a find starts at or after f's end, no later one
        // can overlap f.
        for (std::size_t j = k + 1; j < order.size() && finds[order[j]].start < f.end; ++j)
            if (Beats(finds[order[j]], f)) {
                keep[order[k]] = false;
                break;
            }
    }
    return keep;
}
