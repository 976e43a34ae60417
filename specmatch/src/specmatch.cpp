// The exported class: a thin face on the engine.
#include "specmatch.h"

#include "spec_engine.h"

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

std::size_t CSpecMatch::TemplateCount() const { return m_engine->TemplateCount(); }

unsigned CSpecMatch::TemplateFrames(std::size_t index) const {
    const specmatch::TemplateState* t = m_engine->Template(index);
    return t ? t->frames : 0;
}

std::uint64_t CSpecMatch::TemplateSpanSamples(std::size_t index) const {
    const unsigned m = TemplateFrames(index);
    if (m == 0) return 0;
    return std::uint64_t(m - 1) * m_engine->Config().hop + m_engine->Config().frameSize;
}

void CSpecMatch::SetThreshold(float threshold) { m_engine->SetThreshold(threshold); }
void CSpecMatch::SetThreshold(std::size_t index, float threshold) { m_engine->SetThreshold(index, threshold); }
int CSpecMatch::SetWaveParam(const tWAVEFORMATEX& format) { return m_engine->SetWaveParam(format) ? 1 : 0; }

int CSpecMatch::Process(const unsigned char* data, std::size_t byteCount) {
    return m_engine->Process(data, byteCount) ? 1 : 0;
}
int CSpecMatch::Flush() { return m_engine->Flush() ? 1 : 0; }
void CSpecMatch::Restart() { m_engine->Restart(); }

std::size_t CSpecMatch::GetFindCount() const { return m_engine->Finds().size(); }
SpecFind CSpecMatch::GetFind(std::size_t index) const {
    return index < m_engine->Finds().size() ? m_engine->Finds()[index] : SpecFind{};
}
void CSpecMatch::ClearFinds() { m_engine->ClearFinds(); }

void CSpecMatch::SetScoreSink(ISpecScoreSink* sink) { m_engine->SetScoreSink(sink); }
void CSpecMatch::SetParallel(ISpecParallel* parallel, unsigned parts) { m_engine->SetParallel(parallel, parts); }
std::uint64_t CSpecMatch::SamplesFed() const { return m_engine->SamplesFed(); }
