#pragma once
// The controls a sound search reads before its block loop, owned by another
// thread (the dialog's). The worker never calls the query members directly:
// it hands a closure to RunOnOwnerThread, which runs it on the owner's thread
// (now or later), and waits for it while watching its stop request. So a
// worker stuck behind a busy or stopping owner still ends promptly.
//
// A closure that the owner destroys without running it (its queue went away)
// ends the search as stopped. A closure that runs after its search was
// stopped does nothing. The command line runs closures inline.

#include <cstdint>
#include <functional>
#include <string>

class ISearchControl {
public:
    virtual ~ISearchControl() = default;

    // Runs `query` once on the owner's thread, or destroys it unrun.
    virtual void RunOnOwnerThread(std::function<void()> query) = 0;

    // Queries; called only from closures given to RunOnOwnerThread.
    virtual int GetSampleCount() = 0;                 // asked again after every entry
    virtual std::string GetSamplePath(int index) = 0; // "" when the entry is gone
    virtual int GetThresholdRangeMax() = 0;           // slider range maximum M
    virtual int GetThresholdPosition() = 0;           // slider position P
    // Progress range 0..maximum (input data bytes); also sets the position to 0.
    virtual void SetProgressRange(std::uint64_t maximum) = 0;
};
