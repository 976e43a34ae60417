/*
 * Wraps the two engine classes behind the public `CLandmarkSet` and `CLandmarkMatch`, turning
 * their `bool` results into 1 or 0. Samples are learnt into a `CLandmarkSet`. A `CLandmarkMatch`
 * then takes that set's current snapshot through `AttachSamples`. It is fed audio with
 * `SetWaveParam`, `Process` and `Flush`, and its finds are read back by index. Each object owns
 * its engine through a `unique_ptr` made in its constructor, so every other method assumes that
 * pointer is set.
 */
#include "landmark.h"

#include "engine.h"
#include "sample_set.h"

CLandmarkSet::CLandmarkSet() : m_set(std::make_unique<landmark::CSampleSet>()) {}
CLandmarkSet::~CLandmarkSet() = default;

// `Init`'s result is 1 only when the sample set accepted the config.
int CLandmarkSet::Init(const LandmarkConfig& config) { return m_set->Init(config) ? 1 : 0; }
const LandmarkConfig& CLandmarkSet::Config() const { return m_set->Config(); }

int CLandmarkSet::AddSample(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                            unsigned channel, LandmarkRefusal* why) {
    // The refusal text is copied out only on failure and only when the caller passed a `why`; on
    // success `why` is left untouched.
    std::string reason;
    const bool ok = m_set->Add(data, byteCount, format, channel, reason);
    if (!ok && why) why->text = reason;
    return ok ? 1 : 0;
}

// `AddAll` records per source whether it was learnt; the return value sums those `learnt` fields.
// For example, three sources with `learnt` 1, 0, 1 give 2.
int CLandmarkSet::AddSamples(LandmarkSampleSource* sources, std::size_t count, unsigned threads) {
    m_set->AddAll(sources, count, threads);
    int learnt = 0;
    for (std::size_t k = 0; k < count; ++k) learnt += sources[k].learnt;
    return learnt;
}

std::size_t CLandmarkSet::SampleCount() const { return m_set->Count(); }
std::uint64_t CLandmarkSet::SampleSpanSamples(std::size_t index) const {
    // An index `Sample` does not resolve (null) reports a span of 0, not an error.
    const landmark::SampleModel* s = m_set->Sample(index);
    return s ? s->spanSamples : 0;
}
std::size_t CLandmarkSet::HashCount() const { return m_set->HashCount(); }
std::size_t CLandmarkSet::MemoryBytes() const {
    // The size is that of the learnt snapshot at this moment; with no snapshot yet it is 0.
    const std::shared_ptr<const landmark::Learnt> l = m_set->Snapshot();
    return l ? l->Bytes() : 0;
}

CLandmarkMatch::CLandmarkMatch() : m_engine(std::make_unique<landmark::CEngine>()) {}
CLandmarkMatch::~CLandmarkMatch() = default;

int CLandmarkMatch::Init(const LandmarkConfig& config) { return m_engine->Init(config) ? 1 : 0; }
const LandmarkConfig& CLandmarkMatch::Config() const { return m_engine->Config(); }
// Reaches into the set's private `m_set` and passes `Attach`'s `int` through as it is, unlike the
// other calls, which map `bool` to 1/0.
int CLandmarkMatch::AttachSamples(const CLandmarkSet& set) { return m_engine->Attach(set.m_set->Snapshot()); }
std::size_t CLandmarkMatch::SampleCount() const { return m_engine->SampleCount(); }
std::uint64_t CLandmarkMatch::SampleSpanSamples(std::size_t index) const { return m_engine->SpanSamples(index); }
void CLandmarkMatch::SetThreshold(float threshold) { m_engine->SetThreshold(threshold); }
void CLandmarkMatch::SetThreshold(std::size_t index, float threshold) { m_engine->SetThreshold(index, threshold); }
int CLandmarkMatch::SetWaveParam(const tWAVEFORMATEX& format) { return m_engine->SetWaveParam(format) ? 1 : 0; }
int CLandmarkMatch::Process(const unsigned char* data, std::size_t byteCount) {
    return m_engine->Process(data, byteCount) ? 1 : 0;
}
int CLandmarkMatch::Flush() { return m_engine->Flush() ? 1 : 0; }
void CLandmarkMatch::Restart() { m_engine->Restart(); }
std::uint64_t CLandmarkMatch::SettledSamples() const { return m_engine->Settled(); }
std::size_t CLandmarkMatch::GetFindCount() const { return m_engine->Finds().size(); }
LandmarkFind CLandmarkMatch::GetFind(std::size_t index) const {
    // An out-of-range index yields a default-constructed `LandmarkFind` rather than failing.
    return index < m_engine->Finds().size() ? m_engine->Finds()[index] : LandmarkFind{};
}
void CLandmarkMatch::ClearFinds() { m_engine->ClearFinds(); }
std::uint64_t CLandmarkMatch::CandidateCount() const { return m_engine->Candidates(); }
void CLandmarkMatch::SetParallel(ILandmarkParallel* parallel, unsigned parts) {
    m_engine->SetParallel(parallel, parts);
}
std::uint64_t CLandmarkMatch::SamplesFed() const { return m_engine->SamplesFed(); }
std::size_t CLandmarkMatch::MemoryBytes() const { return m_engine->Bytes(); }
