#pragma once
// Test doubles for the search core: a sink that records every message in
// order, an inline control (the command line's way) and a queued control
// whose queries wait for an owner thread (the dialog's way), plus the
// sounds and files the scenarios use.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "harkling_core.h"
#include "harkling_testdata/synth.h"

namespace coretest {

struct Message {
    enum Kind { Input, Status, Progress, Event, Done };
    Message(Kind k, SearchTag t) : kind(k), tag(t) {}
    Kind kind;
    SearchTag tag = 0;
    std::uint64_t position = 0;
    SampleStatus status;
    SearchEvent event;
    SearchDone done;
};

class RecordingSink : public ISearchSink {
public:
    void PostInputInfo(const InputInfo& info) override { Add(Message(Message::Input, info.tag)); }
    void PostSampleStatus(const SampleStatus& s) override {
        Message m(Message::Status, s.tag);
        m.status = s;
        Add(m);
    }
    void PostProgress(SearchTag tag, std::uint64_t position) override {
        Message m(Message::Progress, tag);
        m.position = position;
        Add(m);
    }
    void PostEvent(const SearchEvent& e) override {
        Message m(Message::Event, e.tag);
        m.event = e;
        Add(m);
    }
    void PostDone(const SearchDone& d) override {
        Message m(Message::Done, d.tag);
        m.done = d;
        Add(m);
    }
    // Called (on the worker thread) after each message is recorded.
    std::function<void(const Message&)> onMessage;

    std::vector<Message> Messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<Message> OfKind(Message::Kind kind) const;
    // Blocks until `pred` holds for the recorded messages.
    void WaitFor(const std::function<bool(const std::vector<Message>&)>& pred) const;

private:
    void Add(const Message& m);
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Message> m_messages;
};

// Sample list and slider as plain values; answers are read under a lock so
// a test may change the list while a search runs.
class ControlValues : public ISearchControl {
public:
    explicit ControlValues(std::vector<std::string> samples = {}) : m_samples(std::move(samples)) {}
    int GetSampleCount() override;
    std::string GetSamplePath(int index) override;
    int GetThresholdRangeMax() override { return m_max; }
    int GetThresholdPosition() override { return m_position; }
    void SetProgressRange(std::uint64_t maximum) override;

    void SetSlider(int max, int position) { m_max = max; m_position = position; }
    int SampleCountQueries() const { return m_countQueries; }
    std::vector<std::uint64_t> Ranges() const;

protected:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_samples;
    int m_max = 20;
    int m_position = 6;
    int m_countQueries = 0;
    std::vector<std::uint64_t> m_ranges;
};

class InlineControl : public ControlValues {
public:
    using ControlValues::ControlValues;
    void RunOnOwnerThread(std::function<void()> query) override { query(); }
};

// Queries wait in a queue until the owner pumps it (or drops them).
class QueuedControl : public ControlValues {
public:
    using ControlValues::ControlValues;
    void RunOnOwnerThread(std::function<void()> query) override;
    std::size_t Pending() const;
    // Runs the queued closures; returns how many ran.
    std::size_t Pump();
    void DropAll();

private:
    mutable std::mutex m_queueMutex;
    std::deque<std::function<void()>> m_queue;
};

// A deterministic sound with envelope changes in both bands: bursts of
// 800 Hz and 2000 Hz at seeded times, about 8000 in amplitude.
testdata::Signal Motif(double seconds, std::uint64_t seed);
// Brown noise of `seconds` (rms 300) with `motif` mixed in at each start.
testdata::Signal Scene(double seconds, const testdata::Signal& motif, const std::vector<double>& starts,
                       std::uint64_t seed = 11);

// A fresh directory under the test temp dir, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Mono(const std::string& name, const testdata::Signal& s) const;  // writes 44.1 kHz mono

private:
    std::string m_dir;
};

}  // namespace coretest
