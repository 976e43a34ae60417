#pragma once
// How far a batch has got, the inputs under way counted by the share of
// their data read so far (IBatchObserver::InputProgress), so the figure
// moves within long inputs and with any number of jobs. Each input weighs
// its file's size, so that the share done tells the time left; a file
// that cannot be measured weighs the least.
//
//   CBatchProgress progress(request.inputs);
//   progress.Progress(index, position, range, bytesPerSecond);  // while searched
//   progress.Done(index, outcome.audioSeconds);                // searched, skipped or refused
//   show(progress.Fraction(), progress.AudioSeconds(), progress.DoneCount());
//
// Not thread-safe: the batch calls its observer one call at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBatchProgress {
public:
    explicit CBatchProgress(const std::vector<std::string>& inputs);

    // Input `index` has `position` of `range` data bytes read, at
    // `bytesPerSecond` of sound.
    void Progress(std::size_t index, std::uint64_t position, std::uint64_t range, std::uint32_t bytesPerSecond);
    // Input `index` ended, with `audioSeconds` searched (0: skipped or refused).
    void Done(std::size_t index, double audioSeconds);

    double Fraction() const;      // 0 .. 1 of the whole batch
    double AudioSeconds() const;  // searched so far, inputs under way included
    std::size_t DoneCount() const { return m_done; }
    std::size_t InputCount() const { return m_inputs.size(); }

private:
    struct Input {
        double weight = 1.0;
        double share = 0.0;  // 0 .. 1 of its data read
        double audio = 0.0;  // seconds of it searched
        bool done = false;
    };
    // Moves input `index` to `share` and `audio`, keeping the sums.
    void Set(Input& input, double share, double audio);

    std::vector<Input> m_inputs;
    double m_total = 0.0;  // of the weights
    double m_sum = 0.0;    // of weight * share
    double m_audio = 0.0;
    std::size_t m_done = 0;
};
