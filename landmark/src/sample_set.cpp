/*
 * Keeps the learnt samples and builds one shared hash index over them. AddAll learns samples in
 * parallel, each giving a model plus its hash/entry pairs packed in StagedPairs. Take then appends
 * them in source order under the mutex, moving their entries to the sample's index. Snapshot
 * counting-sorts every staged pair into one bucketed index of offsets and entries, caches it and
 * frees the staging. A later Take unpacks that index back into per-sample staging and drops the
 * cache, so the next Snapshot rebuilds it.
 */
#include "sample_set.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "peaks.h"
#include "sample_learner.h"

namespace landmark {

// Both peak counts and both fan-outs must be 1..32, the rate 8 to 192 kHz, votes at least two and
// the z threshold positive; anything else leaves the set unready.
bool ValidConfig(const LandmarkConfig& c) {
    return c.sampleRate >= 8000 && c.sampleRate <= 192000 && c.peaksPerFrame >= 1 && c.peaksPerFrame <= 32 &&
           c.fanOut >= 1 && c.fanOut <= 32 && c.inputPeaksPerFrame >= 1 && c.inputPeaksPerFrame <= 32 &&
           c.inputFanOut >= 1 && c.inputFanOut <= 32 && c.minVotes >= 2 && c.minZ > 0.0f;
}

std::size_t Learnt::Bytes() const {
    // Approximate heap use: offsets and entries hold 4-byte values, cells one byte each and tones
    // two.
    std::size_t n = sizeof(*this) + offsets.capacity() * 4 + entries.capacity() * 4;
    for (const auto& s : samples) n += sizeof(*s) + s->cells.capacity() + s->tones.capacity() * 2;
    return n;
}

bool CSampleSet::Init(const LandmarkConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
    m_staged.clear();
    m_snapshot.reset();
    // Earlier samples, staging and index are dropped first, so a failed Init leaves an empty,
    // unready set whose previous config is kept.
    m_ready = ValidConfig(config);
    if (!m_ready) return false;
    m_config = config;
    m_analyser = std::make_unique<CFrameAnalyser>(config.sampleRate);
    return true;
}

std::size_t CSampleSet::HashCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once indexed, each entry is one pair; before that, each staged pair has one rel value.
    if (m_snapshot) return m_snapshot->entries.size();
    std::size_t n = 0;
    for (const StagedPairs& p : m_staged) n += p.rel.size();
    return n;
}

namespace {

// Bytes PutGap writes for a gap at 7 bits each: 127 takes one, 300 takes two, any 32-bit gap at
// most five.
unsigned GapBytes(std::uint32_t gap) {
    unsigned n = 1;
    for (; gap >= 0x80; gap >>= 7) ++n;
    return n;
}

// Low 7 bits first, with the top bit set on every byte but the last, so 300 becomes 0xAC then
// 0x02.
std::uint8_t* PutGap(std::uint32_t gap, std::uint8_t* out) {
    for (; gap >= 0x80; gap >>= 7) *out++ = std::uint8_t(gap | 0x80);
    *out++ = std::uint8_t(gap);
    return out;
}

}  // namespace

void StagedPairs::Add(std::uint32_t hash, std::uint32_t entry) {
    std::uint8_t bytes[5];
    // The gap wraps modulo 2^32, and Each's wrapping sum undoes it, so any order decodes;
    // ascending hashes keep gaps, and bytes, few.
    gaps.insert(gaps.end(), bytes, PutGap(hash - lastHash, bytes));
    lastHash = hash;
    rel.push_back(std::uint16_t(entry - first));
}

void StagedPairs::AddAll(const std::vector<std::uint64_t>& keys) {
    std::size_t n = 0;
    std::uint32_t last = lastHash;
    for (std::uint64_t k : keys) {
        // The first pass sizes gaps exactly, so each buffer grows once; it mirrors the second
        // pass, starting from lastHash.
        n += GapBytes(std::uint32_t(k >> kRelBits) - last);
        last = std::uint32_t(k >> kRelBits);
    }
    const std::size_t had = gaps.size(), hadRel = rel.size();
    gaps.resize(had + n);
    rel.resize(hadRel + keys.size());
    std::uint8_t* out = gaps.data() + had;
    std::uint16_t* r = rel.data() + hadRel;
    for (std::uint64_t k : keys) {
        out = PutGap(std::uint32_t(k >> kRelBits) - lastHash, out);
        lastHash = std::uint32_t(k >> kRelBits);
        *r++ = std::uint16_t(k & ((1u << kRelBits) - 1));
    }
}

template <class F>
void StagedPairs::Each(F&& f) const {
    // Starts at 0 like a fresh StagedPairs' lastHash; pairs come back in the order they were
    // added.
    std::uint32_t hash = 0;
    std::size_t at = 0;
    for (std::uint16_t r : rel) {
        std::uint32_t gap = 0;
        for (unsigned shift = 0;; shift += 7) {
            const std::uint8_t b = gaps[at++];
            gap |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        hash += gap;
        f(hash, first + r);
    }
}

bool CSampleSet::Add(const unsigned char* data, std::size_t bytes, const tWAVEFORMATEX& format, unsigned channel,
                     std::string& why) {
    LandmarkSampleSource source{data, bytes, format, channel, 0, {}};
    AddAll(&source, 1, 1);
    why = source.why.text;
    return source.learnt != 0;
}

void CSampleSet::AddAll(LandmarkSampleSource* sources, std::size_t count, unsigned threads) {
    struct Outcome {
        LearntSample sample;
        bool learnt = false;
        std::string why;
    };
    std::vector<Outcome> outcomes(m_ready ? count : 0);
    // Each sample whole on one thread, whichever asks next; the set takes
    // them in order afterwards.
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;  // exhausted memory on a helper: thrown on the caller's thread
    const auto learn = [&] {
        try {
            // An atomic counter hands out samples, so a thread held up by a long one takes fewer.
            // Relaxed order suffices because outcomes are read only after every join.
            for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < outcomes.size();) {
                const LandmarkSampleSource& s = sources[k];
                Outcome& o = outcomes[k];
                o.learnt =
                    LearnSample(*m_analyser, m_config, s.data, s.byteCount, s.format, s.channel, o.sample, o.why);
            }
        } catch (...) {
            // Moving the counter past the end stops the other threads after their current sample;
            // only the first exception is kept.
            next.store(outcomes.size(), std::memory_order_relaxed);
            const std::lock_guard<std::mutex> lock(failing);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    // One helper fewer than the smaller of threads and samples: 3 samples and 8 threads give two
    // helpers beside the caller.
    for (unsigned t = 1; t < threads && t < outcomes.size(); ++t) {
        try {
            helpers.emplace_back(learn);
        } catch (const std::system_error&) {
            break;  // the threads that started, and the caller's, do it all
        }
    }
    learn();
    for (std::thread& t : helpers) t.join();
    // Rethrown before any sample is taken, so a failure leaves the set as it was.
    if (failure) std::rethrow_exception(failure);
    for (std::size_t k = 0; k < count; ++k) {
        LandmarkSampleSource& s = sources[k];
        s.learnt = 0;
        s.why.text.clear();
        if (!m_ready) {
            s.why.text = "the learner is not set up";
        } else if (m_samples.size() >= 65535) {
            s.why.text = "is one sample too many";
        } else if (!outcomes[k].learnt) {
            s.why.text = std::move(outcomes[k].why);
        } else {
            Take(outcomes[k].sample);
            s.learnt = 1;
        }
    }
}

void CSampleSet::Take(LearntSample& sample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_snapshot) {
        // Learning again after matchers took the set: back to staged pairs
        // (by hash, then entry: each sample's in its own order).
        m_staged.assign(m_samples.size(), StagedPairs{});
        for (std::size_t i = 0; i < m_samples.size(); ++i) m_staged[i].first = PackEntry(unsigned(i), 0, 0);
        const Learnt& l = *m_snapshot;
        // Walking buckets by ascending hash keeps each sample's hashes nondecreasing for Add; lane
        // / kStretches is the sample's index.
        for (std::uint32_t h = 0; h + 1 < l.offsets.size(); ++h)
            for (std::uint32_t i = l.offsets[h]; i < l.offsets[h + 1]; ++i)
                m_staged[EntryLane(l.entries[i]) / kStretches].Add(h, l.entries[i]);
        m_snapshot.reset();
    }
    // Its pairs were staged relative to sample 0; setting first moves them all to this sample's
    // index without touching the packed bytes.
    sample.pairs.first = PackEntry(unsigned(m_samples.size()), 0, 0);
    m_staged.push_back(std::move(sample.pairs));
    m_samples.push_back(std::make_shared<const SampleModel>(std::move(sample.model)));
}

std::shared_ptr<const Learnt> CSampleSet::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cached until the next Take; null while unready.
    if (m_snapshot || !m_ready) return m_snapshot;
    auto made = std::make_shared<Learnt>();
    made->config = m_config;
    made->samples = m_samples;
    // Counted, summed to each bucket's start, then filled sample by sample
    // (learning order within a bucket), each sample's staging let go once
    // in.
    std::vector<std::uint32_t>& offsets = made->offsets;
    // Bucket h is counted at offsets[h + 1], so the prefix sum leaves its start at offsets[h].
    // Every staged hash must be below 2^kHashBits.
    offsets.assign((std::size_t(1) << kHashBits) + 1, 0);
    std::size_t total = 0;
    for (const StagedPairs& p : m_staged) {
        p.Each([&](std::uint32_t h, std::uint32_t) { ++offsets[h + 1]; });
        total += p.rel.size();
    }
    for (std::size_t h = 1; h < offsets.size(); ++h) offsets[h] += offsets[h - 1];
    made->entries.resize(total);
    // Each bucket's start serves as its cursor, ending at the next one's
    // start: one step back restores them.
    for (StagedPairs& p : m_staged) {
        p.Each([&](std::uint32_t h, std::uint32_t e) { made->entries[offsets[h]++] = e; });
        p = StagedPairs{};
    }
    // Counts 2, 0, 3 give starts [0,2,2,5], ends [2,2,5,5] after the fill, and [0,2,2,5] again
    // after this shift.
    for (std::size_t h = offsets.size() - 1; h > 0; --h) offsets[h] = offsets[h - 1];
    offsets[0] = 0;
    m_staged.clear();
    m_staged.shrink_to_fit();
    m_snapshot = std::move(made);
    return m_snapshot;
}

}  // namespace landmark
