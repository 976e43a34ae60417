// The digit sequence and code matching of CDialwatch: registration of codes,
// the sequence step for blocks with and without a digit, and the event and
// digit lists it appends to.
#include <algorithm>
#include <cstring>
#include <new>

#include "dialwatch.h"
#include "key_presses.h"

using namespace dialwatch;

namespace {

// Both lists of a pair grow together or not at all.
template <class A, class B>
void AppendPair(std::vector<A>& first, const A& a, std::vector<B>& second, const B& b) {
    second.push_back(b);
    try {
        first.push_back(a);
    } catch (...) {
        second.pop_back();
        throw;
    }
}

}  // namespace

// Returns 1 when the code is added and 0 when it is refused. It is refused once 0x7FFF codes are
// held, when it is longer than the sequence buffer, when a null pointer comes with a nonzero
// length, or when the push runs out of memory. A zero-length code is accepted, and AppendDigit
// then matches it after every digit. A code's position in m_codes is the value its events carry.
int CDialwatch::AddCode(const unsigned char* code, unsigned char length) {
    if (m_codes.size() >= 0x7FFF) return 0;
    if (length > m_sequenceCapacity) return 0;  // could never match
    if (code == nullptr && length > 0) return 0;
    try {
        m_codes.push_back(TONE_CODE{code, length});
    } catch (const std::bad_alloc&) { return 0; }
    return 1;
}

void CDialwatch::ResetDecoder() { ResetSequence(); }

void CDialwatch::ResetSequence() {
    m_sequenceLength = 0;
    m_gapBlocks = 0;
}

void CDialwatch::MissDigit() {
    // Four blocks in a row without a digit (40 ms) end the sequence.
    if (++m_gapBlocks >= 4) ResetSequence();
}

// A digit equal to the sequence's last digit counts as the same tone still sounding. It only moves
// the open run's end, or closes a run of another digit, and returns 0 without matching.
// ResetSequence sets the length to 0, and so does a match when m_resetOnMatch is set. After
// either, the same digit again counts as a new press.
int CDialwatch::AcceptDigit(unsigned char digit) {
    m_gapBlocks = 0;
    if (m_sequenceLength > 0 && m_sequence[m_sequenceLength - 1] == digit) {  // steady tone
        if (m_run.digit == digit) {
            m_run.endSample = m_samplesFed;
        } else {
            EndRun();
        }
        return 0;
    }
    // A new digit closes any open run first. With reporting on, it then opens a run that starts
    // one block before the current count, clamped at 0. For example, with m_blockLength 80,
    // m_samplesFed 50 gives start 0 and 500 gives 420.
    EndRun();
    if (m_reportDigits) {
        const auto block = static_cast<unsigned long long>(m_blockLength);
        m_run = TONE_KEY_PRESS{digit, m_samplesFed - std::min(block, m_samplesFed), m_samplesFed, m_samplesFed};
    }
    return AppendDigit(digit);
}

// Only reached after a successful Init, so m_sequence holds capacity bytes.
int CDialwatch::AppendDigit(unsigned char digit) {
    m_gapBlocks = 0;
    // When the buffer is full, the oldest digit is shifted out so the newest m_sequenceCapacity
    // digits remain. For example, capacity 4 holding "1234" becomes "2345" after '5'.
    if (m_sequenceLength == m_sequenceCapacity) {
        std::memmove(m_sequence.get(), m_sequence.get() + 1, m_sequenceLength - 1u);
        --m_sequenceLength;
    }
    m_sequence[m_sequenceLength++] = digit;
    // AppendPair undoes the sample-count push if the digit push throws, so both digit lists keep
    // equal length. The exception still leaves AppendDigit.
    if (m_reportDigits) AppendPair(m_digits, digit, m_digitSampleCounts, m_samplesFed);

    int matched = 0;
    // Each code is tested as a suffix of the sequence, so one digit can match several codes. Each
    // match adds an event with the same sample count. For example, codes "12" and "2" both fire
    // after "...12".
    for (std::size_t i = 0; i < m_codes.size(); ++i) {
        const TONE_CODE& code = m_codes[i];
        if (code.length > m_sequenceLength) continue;
        if (code.length > 0 &&
            std::memcmp(m_sequence.get() + (m_sequenceLength - code.length), code.digits, code.length) != 0)
            continue;
        AppendPair(m_events, static_cast<unsigned short>(i), m_eventSampleCounts, m_samplesFed);
        matched = 1;
    }
    // After any match, the whole sequence is dropped, so the next code must be entered from its
    // first digit.
    if (matched && m_resetOnMatch) m_sequenceLength = 0;
    return matched;
}

unsigned short CDialwatch::GetEventCount() const { return static_cast<unsigned short>(m_events.size()); }

unsigned short CDialwatch::GetEvent(unsigned short index) const {
    return index < m_events.size() ? m_events[index] : index;
}

unsigned long long CDialwatch::GetEventSampleCount(unsigned short index) const {
    return index < m_eventSampleCounts.size() ? m_eventSampleCounts[index] : 0;
}

void CDialwatch::ClearEvents() {
    m_events.clear();
    m_eventSampleCounts.clear();
}

void CDialwatch::ReportDigits(int enable) { m_reportDigits = enable != 0; }

unsigned short CDialwatch::GetDigitCount() const { return static_cast<unsigned short>(m_digits.size()); }

unsigned char CDialwatch::GetDigit(unsigned short index) const { return index < m_digits.size() ? m_digits[index] : 0; }

unsigned long long CDialwatch::GetDigitSampleCount(unsigned short index) const {
    return index < m_digitSampleCounts.size() ? m_digitSampleCounts[index] : 0;
}

void CDialwatch::ClearDigits() {
    m_digits.clear();
    m_digitSampleCounts.clear();
}

// A digit of 0 marks that no run is open. The run is cleared before it is reported, so an
// exception from the report leaves no run open.
void CDialwatch::EndRun() {
    if (m_run.digit == 0) return;
    const TONE_KEY_PRESS run = m_run;
    m_run = TONE_KEY_PRESS{};
    ReportPress(run.digit, run.startSample, run.acceptSample, run.endSample);
}

void CDialwatch::ReportPress(unsigned char digit, unsigned long long start, unsigned long long accept,
                             unsigned long long end) {
    if (m_reportDigits) m_presses.push_back(TONE_KEY_PRESS{digit, start, accept, end});
}

// At end of input, the sequence run is closed first. Then the telephone receiver, when present,
// gives up its open press. That press is recorded as the receiver's last end and reported.
void CDialwatch::FinishKeyPress() {
    EndRun();
    telephone::Press press;
    if (m_telephone && m_telephone->presses.Finish(press)) {
        m_telephone->anyPress = true;
        m_telephone->lastEnd = press.end;
        ReportPress(press.digit, press.start, press.accept, press.end);
    }
}

unsigned short CDialwatch::GetKeyPressCount() const { return static_cast<unsigned short>(m_presses.size()); }

// An index past the end gives a default TONE_KEY_PRESS.
TONE_KEY_PRESS CDialwatch::GetKeyPress(unsigned short index) const {
    return index < m_presses.size() ? m_presses[index] : TONE_KEY_PRESS{};
}

void CDialwatch::ClearKeyPresses() { m_presses.clear(); }
