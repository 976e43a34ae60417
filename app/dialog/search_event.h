#pragma once
// The searches' messages as Qt events. The workers post them to the
// dialog (QCoreApplication::postEvent), and the dialog thread handles them
// in the order they were posted. Each carries the core's message, including
// the tag of the search that sent it.

#include "search_messages.h"
#include "tone_search.h"

#include <QEvent>

#include <cstdint>
#include <utility>

namespace search_event_type {
// Numbered like the window messages they stand for (user base + 101..105),
// then the block levels and the tone search's worker.
constexpr int kEvent = QEvent::User + 101;
constexpr int kDone = QEvent::User + 102;
constexpr int kProgress = QEvent::User + 103;
constexpr int kSampleStatus = QEvent::User + 104;
constexpr int kInputInfo = QEvent::User + 105;
constexpr int kBlockLevel = QEvent::User + 106;
constexpr int kToneDone = QEvent::User + 108;
}  // namespace search_event_type

struct SearchProgress {
    SearchTag tag = 0;
    std::uint64_t position = 0;  // input data bytes consumed so far
};

struct BlockLevel {
    SearchTag tag = 0;
    std::uint64_t position = 0;  // input data bytes consumed with this block
    float peak = 0.0f;           // 0..1
};

struct ToneDoneMessage {
    SearchTag tag = 0;
    ToneSearchResult result;
};

template <typename Message, int TypeId>
class CSearchEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(TypeId);
    explicit CSearchEvent(Message message) : QEvent(kType), m_message(std::move(message)) {}
    const Message& message() const { return m_message; }

private:
    Message m_message;
};

using CSearchEventEvent = CSearchEvent<SearchEvent, search_event_type::kEvent>;
using CSearchDoneEvent = CSearchEvent<SearchDone, search_event_type::kDone>;
using CSearchProgressEvent = CSearchEvent<SearchProgress, search_event_type::kProgress>;
using CSampleStatusEvent = CSearchEvent<SampleStatus, search_event_type::kSampleStatus>;
using CInputInfoEvent = CSearchEvent<InputInfo, search_event_type::kInputInfo>;
using CBlockLevelEvent = CSearchEvent<BlockLevel, search_event_type::kBlockLevel>;
using CToneDoneEvent = CSearchEvent<ToneDoneMessage, search_event_type::kToneDone>;
