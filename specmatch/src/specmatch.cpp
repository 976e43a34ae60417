// The exported classes: thin faces on the engine and the template set.
#include "specmatch.h"

#include "spec_engine.h"
#include "template_set.h"

// specmatch::CTemplateSet is held behind a unique_ptr.
CSpecTemplateSet::CSpecTemplateSet() : m_set(std::make_unique<specmatch::CTemplateSet>()) {}
// Defaulted here, where the included template_set.h defines CTemplateSet, so the unique_ptr can
// destroy it.
CSpecTemplateSet::~CSpecTemplateSet() = default;

// The exported calls report success as 1 and failure as 0.
int CSpecTemplateSet::Init(const SpecConfig& config) { return m_set->Init(config) ? 1 : 0; }
const SpecConfig& CSpecTemplateSet::Config() const { return m_set->Config(); }

int CSpecTemplateSet::AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                                  unsigned channel, SpecRefusal* why) {
    std::string reason;
    // The set enforces the engine's template limit itself before learning.
    if (m_set->Templates().size() >= specmatch::kMaxTemplates)
        reason = "too many templates";
    else if (m_set->Add(data, byteCount, format, channel, reason))
        return 1;
    // why is optional; its text is set only on a refusal.
    if (why) why->text = reason;
    return 0;
}

std::size_t CSpecTemplateSet::TemplateCount() const { return m_set->Templates().size(); }

unsigned CSpecTemplateSet::TemplateFrames(std::size_t index) const {
    // An out-of-range index gives 0 frames, which SpanSamples then converts.
    return index < m_set->Templates().size() ? m_set->Templates()[index]->frames : 0;
}

std::uint64_t CSpecTemplateSet::TemplateSpanSamples(std::size_t index) const {
    return specmatch::SpanSamples(m_set->Config(), TemplateFrames(index));
}

CSpecMatch::CSpecMatch() : m_engine(std::make_unique<specmatch::CSpecEngine>()) {}
CSpecMatch::~CSpecMatch() = default;

int CSpecMatch::Init(const SpecConfig& config) { return m_engine->Init(config) ? 1 : 0; }
const SpecConfig& CSpecMatch::Config() const { return m_engine->Config(); }

int CSpecMatch::AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                            unsigned channel, SpecRefusal* why) {
    std::string reason;
    if (m_engine->AddTemplate(data, byteCount, format, channel, reason)) return 1;
    if (why) why->text = reason;
    return 0;
}

// Returns the number attached, where 0 means none; this fits in an int because kMaxTemplates is
// 65535.
int CSpecMatch::AttachTemplates(const CSpecTemplateSet& set) { return int(m_engine->Attach(*set.m_set)); }

std::size_t CSpecMatch::TemplateCount() const { return m_engine->TemplateCount(); }

unsigned CSpecMatch::TemplateFrames(std::size_t index) const {
    const specmatch::TemplateState* t = m_engine->Template(index);
    return t ? t->frames : 0;
}

std::uint64_t CSpecMatch::TemplateSpanSamples(std::size_t index) const {
    return specmatch::SpanSamples(m_engine->Config(), TemplateFrames(index));
}

void CSpecMatch::SetThreshold(float threshold) { m_engine->SetThreshold(threshold); }
void CSpecMatch::SetThreshold(std::size_t index, float threshold) { m_engine->SetThreshold(index, threshold); }
int CSpecMatch::SetWaveParam(const tWAVEFORMATEX& format) { return m_engine->SetWaveParam(format) ? 1 : 0; }

// Returns 1 while any finds are pending, not only ones found in this call.
int CSpecMatch::Process(const unsigned char* data, std::size_t byteCount) {
    return m_engine->Process(data, byteCount) ? 1 : 0;
}
int CSpecMatch::Flush() { return m_engine->Flush() ? 1 : 0; }
void CSpecMatch::Restart() { m_engine->Restart(); }

std::size_t CSpecMatch::GetFindCount() const { return m_engine->Finds().size(); }
SpecFind CSpecMatch::GetFind(std::size_t index) const {
    // An out-of-range index gives a value-initialised SpecFind.
    return index < m_engine->Finds().size() ? m_engine->Finds()[index] : SpecFind{};
}
void CSpecMatch::ClearFinds() { m_engine->ClearFinds(); }

void CSpecMatch::SetScoreSink(ISpecScoreSink* sink) { m_engine->SetScoreSink(sink); }
void CSpecMatch::SetParallel(ISpecParallel* parallel, unsigned parts) { m_engine->SetParallel(parallel, parts); }
std::uint64_t CSpecMatch::SamplesFed() const { return m_engine->SamplesFed(); }
