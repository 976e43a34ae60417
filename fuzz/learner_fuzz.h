#pragma once
// What the learner targets share. An input reads as a choice of
// configuration, a format record, a channel and PCM, of which each target
// takes at most a little more than its learner's shortest sample: every
// step of learning runs, and one execution stays cheap. Learners are kept
// between executions (setting one up costs more than learning a short
// sample) and set up afresh after kLearntPerSetUp samples, so memory stays
// bounded. What they keep grows, so `make fuzz` runs these targets without
// libFuzzer's per-input leak check (a leak still shows at exit).

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fuzz_bytes.h"

constexpr std::size_t kLearntPerSetUp = 32;

struct LearnerInput {
    unsigned config = 0;
    tWAVEFORMATEX format{};
    unsigned channel = 0;
    const std::uint8_t* pcm = nullptr;
    std::size_t bytes = 0;
};

inline LearnerInput ReadLearnerInput(const std::uint8_t* data, std::size_t size, std::size_t mostPcmBytes) {
    FuzzBytes in(data, size);
    LearnerInput r;
    r.config = in.Byte();
    r.format = ChooseFormat(in);
    r.channel = in.Byte() % 4;
    r.pcm = in.Take(mostPcmBytes, r.bytes);
    return r;
}

// One learner per configuration, kept between executions. Learn checks
// the promise every learner makes: a refusal says why and learns nothing;
// otherwise there is exactly one sample more. The caller checks the sample.
template <class Learner, class Config, class Refusal>
class CKeptLearners {
public:
    using Add = int (Learner::*)(const unsigned char*, std::size_t, const tWAVEFORMATEX&, unsigned, Refusal*);
    using Count = std::size_t (Learner::*)() const;

    CKeptLearners(std::vector<Config> configs, Add add, Count count)
        : m_configs(std::move(configs)), m_learners(m_configs.size()), m_ready(m_configs.size()), m_add(add),
          m_count(count) {}

    // The learner `in` chose, and the index of the sample it learnt from
    // `in`; -1 when refused.
    std::pair<const Learner*, long> Learn(const LearnerInput& in) {
        const std::size_t which = in.config % m_configs.size();
        Learner& learner = m_learners[which];
        if (!m_ready[which] || (learner.*m_count)() >= kLearntPerSetUp) {
            if (!learner.Init(m_configs[which]) || (learner.*m_count)() != 0) std::abort();
            m_ready[which] = true;
        }
        const std::size_t count = (learner.*m_count)();
        Refusal why;
        if (!(learner.*m_add)(in.pcm, in.bytes, in.format, in.channel, &why)) {
            if (why.text.empty() || (learner.*m_count)() != count) std::abort();
            return {&learner, -1};
        }
        if ((learner.*m_count)() != count + 1) std::abort();
        return {&learner, long(count)};
    }

private:
    std::vector<Config> m_configs;
    std::vector<Learner> m_learners;
    std::vector<bool> m_ready;
    Add m_add;
    Count m_count;
};
