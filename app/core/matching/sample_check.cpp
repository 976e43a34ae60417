/*
 * Checks whether a sample file can be learnt by learning it into a throwaway detector set up the
 * standard way, then reports the verdict, the reason and the length.
 */
#include "sample_check.h"

#include <atomic>

#include "motifscan.h"
#include "sample_learning.h"
#include "standard_detector.h"

SampleCheck CheckSample(const std::string& path, const ChannelChoice& channel) {
    SampleCheck check;
    CMotifscan detector;
    if (standard_detector::Init(detector) == 0) {
        check.reason = "the detector could not be set up";
        return check;
    }
    // This stop flag is never set, so the check's reads run to the end.
    const std::atomic<bool> never{false};
    const SampleLearning learning = LearnSampleFile(detector, path, never, channel);
    check.usable = learning.learnt;
    check.reason = learning.reason;
    check.seconds = learning.seconds;
    return check;
}
