#pragma once
// Test doubles for the search core: a sink that records every message in
// order, plus the sounds and files the scenarios use.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "search_job.h"
#include "search_messages.h"
#include "harkling_testdata/synth.h"

namespace coretest {

struct Message {
    enum Kind { Input, Status, Progress, Event, Done, ToneDone };
    Message(Kind k, SearchTag t) : kind(k), tag(t) {}
    Kind kind;
    SearchTag tag = 0;
    std::uint64_t position = 0;
    InputInfo input;
    SampleStatus status;
    SearchEvent event;
    SearchDone done;
    ToneSearchResult tone;
};

class RecordingSink : public ISearchSink {
public:
    void PostInputInfo(const InputInfo& info) override {
        Message m(Message::Input, info.tag);
        m.input = info;
        Add(m);
    }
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
    void PostToneDone(SearchTag tag, const ToneSearchResult& result) override {
        Message m(Message::ToneDone, tag);
        m.tone = result;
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

// A deterministic sound with envelope changes in both bands: bursts of
// 800 Hz and 2000 Hz at seeded times, about 8000 in amplitude.
testdata::Signal Motif(double seconds, std::uint64_t seed);
// Brown noise of `seconds` (rms 300) with `motif` mixed in at each start.
testdata::Signal Scene(double seconds, const testdata::Signal& motif, const std::vector<double>& starts,
                       std::uint64_t seed = 11);

// A copy of `motif` at 3 s, 36 dB down, in 10 s of white noise (rms 300):
// its best frame scores between 0.65 and 0.7 (found at a threshold of 0.6
// or 0.65, not at 0.7 or 0.8), and its coarse ratio stays below 0.9.
testdata::Signal FaintCopy(const testdata::Signal& motif);

// A fresh directory under the test temp dir, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Mono(const std::string& name, const testdata::Signal& s) const;  // writes 44.1 kHz mono
    // 44.1 kHz stereo: `left` first in each frame, `right` second.
    std::string Stereo(const std::string& name, const testdata::Signal& left, const testdata::Signal& right) const;

private:
    std::string m_dir;
};

}  // namespace coretest
