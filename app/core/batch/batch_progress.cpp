/*
 * Tracks how far a batch has got across its inputs, each weighted by its file size in bytes, so a
 * large file counts for more than a small one. Progress updates one input's read share and its
 * audio seconds, Done fixes that share at 1, and Fraction divides the weighted sum by the total
 * weight.
 */
#include "batch_progress.h"

#include <sys/stat.h>

#include <algorithm>

CBatchProgress::CBatchProgress(const std::vector<std::string>& inputs) : m_inputs(inputs.size()) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        struct stat info {};
        if (::stat(inputs[i].c_str(), &info) == 0 && info.st_size > 0) m_inputs[i].weight = double(info.st_size);
        m_total += m_inputs[i].weight;
    }
}

// Adds only the change from the input's previous share and audio, so the sums stay current without
// looping over every input.
void CBatchProgress::Set(Input& input, double share, double audio) {
    m_sum += input.weight * (share - input.share);
    m_audio += audio - input.audio;
    input.share = share;
    input.audio = audio;
}

void CBatchProgress::Progress(std::size_t index, std::uint64_t position, std::uint64_t range,
                              std::uint32_t bytesPerSecond) {
    // After Done, a late Progress for that input is ignored, so it cannot lower a finished share.
    if (index >= m_inputs.size() || m_inputs[index].done) return;
    // A zero range gives share 0. For example, position 300 of range 400 gives 0.75.
    const double share = range ? std::min(1.0, double(position) / double(range)) : 0.0;
    Set(m_inputs[index], share, bytesPerSecond ? double(position) / bytesPerSecond : 0.0);
}

void CBatchProgress::Done(std::size_t index, double audioSeconds) {
    if (index >= m_inputs.size() || m_inputs[index].done) return;
    Set(m_inputs[index], 1.0, audioSeconds);
    m_inputs[index].done = true;
    ++m_done;
}

double CBatchProgress::Fraction() const {
    if (m_done == m_inputs.size()) return 1.0;  // no rounding left over
    return m_total > 0.0 ? std::clamp(m_sum / m_total, 0.0, 1.0) : 0.0;
}

double CBatchProgress::AudioSeconds() const { return m_audio; }
