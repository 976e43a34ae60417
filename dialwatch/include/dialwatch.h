#pragma once
// CDialwatch: tone-code detector over 16-bit PCM.
//
// What it computes. Every 10 ms block of N = nSamplesPerSec / 100 samples
// runs through a bank of fixed-point Goertzel resonators, one per frequency:
//     s = x + ((c * s1) >> 14) - s2,   s2 = s1,   s1 = s
// with c = cos(2*pi*f/fs) * 32767 (a Q15 cosine, read as a Q14 2*cos), 32-bit
// states and arithmetic shifts. At the end of a block each filter's power
//     P = s1^2 + s2^2 - ((c * s1 * s2) >> 14)
// (formed exactly, wider than 64 bits where needed) is compared with
//     L = (T * E) >> 8,  E = n * sum(x^2) over the block,
// T being the scaled threshold (SetThreshold). DTMF mode (InitDTMF) takes the
// strongest row and column tone above L and yields one of "123A456B789C*0#D";
// single-tone mode (InitSTMF) yields '1' + index of the strongest tone above L.
// Accepted digits form a sequence (a repeat of the last digit is not taken
// again, four digit-less blocks empty it, a full sequence drops its oldest
// digit); each registered code that matches the end of the sequence appends
// its index (order of registration) to the event list.
//
// Telephone profile (InitTelephoneDTMF), for real line recordings: the same
// 10 ms fixed-point blocks, with 16 resonators (the eight key tones and their
// second harmonics) read as complex DFT values, and a key judged over the
// last three blocks (30 ms) against limits of the telephony receiver norms
// (ITU-T Q.24 family, Bell/TIA receivers). Meant for 8000 Hz (the tone
// search decodes every input to that rate for it); any rate from 8000 Hz on
// works, since every limit is in hertz, decibels or milliseconds.
//   norm row                          limit here
//   frequency within +-1.5 % (+ a     each tone's frequency, measured from the
//   few Hz) accepted, +-3.5 %         phase it turns from block to block, within
//   rejected                          2 % + 3 Hz of its nominal value
//   twist: high group up to 8 dB      column level - row level within -5 ... +9 dB
//   above low, low up to 4 dB above   (levels corrected for the measured offset)
//   high accepted
//   tone >= 40 ms accepted,           every block of the 30 ms window carries at
//   < 23 ms rejected                  least 75 % of the window's largest block
//                                     energy and each tone at least 25 % of its
//                                     strongest block power (passes from ~25 ms)
//   pause >= 40 ms ends a key,        a key ends after 3 blocks in a row in which
//   shorter gaps are bridged          either tone falls below 10 % of its power
//                                     at onset, or when another key passes
//   one tone per group (relative      every other tone of the group, over the
//   peak)                             30 ms window at its own frequency, 8 dB
//                                     or more below the group's tone
//   talk-off (speech, music)          each tone's second harmonic (summed where
//                                     the tone's own harmonic would turn) at
//                                     least 6 dB below the tone, and the two
//                                     tones at least 90 % of the window's energy
//                                     (other sound, noise included, 9.5 dB or
//                                     more below the key)
//   level down to about -36 dBFS      each tone at least -39 dBFS (a sine's peak
//   per tone                          against full scale)
// Each key press is one digit of the sequence (a key pressed twice counts
// twice; there is no gap count), and a press that starts more than 3 s after
// the end of the previous one empties the sequence first. Per sample the
// resonators and the energy only accumulate; every check runs once a block.
//
// Streaming. Blocks, the digit sequence and the gap count run on across
// Process calls; only an Init call restarts them. Events accumulate until
// ClearEvents. Every block starts from zero filter states, so no block's
// result depends on an earlier block.
//
// Choices where the rules leave room (all documented behaviour):
//  - A new detector has sequence capacity 255, so codes registered before the
//    first Init call (up to 255 bytes) are kept; Init then sets the capacity.
//  - Init refuses (returns 0, changes nothing) a capacity of 0 or a null
//    frequency list with a non-zero count. When memory runs out Init returns 0
//    and the detector keeps its previous set-up.
//  - Before the first successful Init, and with a sample rate below 100 Hz
//    (block length 0), Process analyses nothing, never decides and returns 0.
//  - Process(data, byteCount) returns 0 and reads nothing when data is null or
//    the frame size is below 2 bytes. It reads only inside the buffer: a
//    trailing frame whose first sample is incomplete is skipped; channel 2
//    reads as 0 when frames are narrower than 4 bytes or it lies past the end.
//  - The threshold before the first SetThreshold is 0. SetThreshold keeps the
//    low-16-bit wrap of x*x*4096 for every value whose truncation fits a
//    signed 64-bit integer; larger values, infinities and NaN scale as 32767
//    (the strictest). T = (q * N) >> 8 is formed at 64 bits and clamped to
//    the 32-bit range. Resonator states wrap modulo 2^32.
//  - AddCode refuses a null code with a non-zero length.
//  - A detector cannot be copied.
//  - Allocation failure while an event or a reported digit is appended is the
//    only exception that leaves the library (std::bad_alloc).
//
// Usage:
//     static const unsigned char kCode[] = {'5', '6', '9', '5'};
//     CDialwatch detector;
//     detector.AddCode(kCode, 4);
//     detector.InitDTMF(format, 0, 4, 0);
//     detector.SetThreshold(0.7f);
//     while (int n = read(buffer, 8192 * format.nBlockAlign))
//         if (detector.Process(buffer, n)) {
//             for (unsigned short k = 0; k < detector.GetEventCount(); ++k)
//                 handle(detector.GetEvent(k), detector.GetEventSampleCount(k));
//             detector.ClearEvents();
//         }

#include <cstdint>
#include <memory>
#include <vector>

#include "wave_format.h"

#ifndef DIALWATCH_API
#define DIALWATCH_API __attribute__((visibility("default")))
#endif

// One registered code: the caller's bytes (not copied, must outlive the
// detector) and their count.
struct TONE_CODE {
    const unsigned char* digits;
    unsigned char length;
};

// One key press of the digit report: its key and frame counts since the
// last Init call: the start of the first block that heard it, the end of
// the block that accepted it (where codes it completes are reported), and
// the end of the last block it sounded in.
struct TONE_KEY_PRESS {
    unsigned char digit;
    unsigned long long startSample;
    unsigned long long acceptSample;
    unsigned long long endSample;
};

namespace dialwatch {
struct ResonatorBank;
namespace telephone {
struct Receiver;
}
}  // namespace dialwatch

class DIALWATCH_API CDialwatch {
public:
    CDialwatch();
    ~CDialwatch();
    CDialwatch(const CDialwatch&) = delete;
    CDialwatch& operator=(const CDialwatch&) = delete;

    // Set-up for the eight DTMF frequencies (697 ... 1633 Hz). 1 on success.
    int InitDTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity, int resetOnMatch);
    // Set-up for the telephone profile (see the top of this file): the eight
    // DTMF tones and their second harmonics, judged by fixed limits, so
    // SetThreshold has no effect. 1 on success; 0 when memory ran out or the
    // rate is below 8000 Hz (the detector then keeps its previous set-up).
    int InitTelephoneDTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity,
                          int resetOnMatch);
    // Set-up for a list of single tones (Hz). 1 on success.
    int InitSTMF(const tWAVEFORMATEX& format, int subtractChannels, unsigned char sequenceCapacity,
                 const int* frequencies, unsigned char frequencyCount, int resetOnMatch);
    // Scales the threshold with the current block length and mode; call it
    // after every Init call.
    void SetThreshold(float threshold);

    // Registers a code (bytes kept by pointer). 1 registered, 0 refused.
    int AddCode(const unsigned char* code, unsigned char length);
    // Empties the digit sequence and the gap count; nothing else.
    void ResetDecoder();

    // One frame: x = sample1, or sample1 - sample2 with channel subtraction.
    // 1 when this sample completed a block in which a code matched.
    int Process(short sample1, short sample2);
    // Whole frames of little-endian 16-bit PCM. 1 when any code matched.
    int Process(const unsigned char* data, int byteCount);

    unsigned short GetEventCount() const;
    // The event at `index`, or `index` itself when out of range.
    unsigned short GetEvent(unsigned short index) const;
    // Frames fed since the last Init call at the end of the event's block
    // (0 when out of range).
    unsigned long long GetEventSampleCount(unsigned short index) const;
    void ClearEvents();

    // Digit report: when enabled, every digit appended to the sequence is
    // recorded with the frame count at the end of its block. Off on
    // construction; Init calls keep the setting and the recorded digits.
    void ReportDigits(int enable);
    unsigned short GetDigitCount() const;
    unsigned char GetDigit(unsigned short index) const;                  // 0 when out of range
    unsigned long long GetDigitSampleCount(unsigned short index) const;  // 0 when out of range
    void ClearDigits();

    // Key presses, while the digit report is enabled: every digit appended
    // to the sequence, listed once it has ended (a block without it or with
    // another digit in the exact profile; the pause rule in the telephone
    // profile), so a press is listed after the code events it completed.
    // Init calls and FinishKeyPress list the press still sounding.
    unsigned short GetKeyPressCount() const;
    TONE_KEY_PRESS GetKeyPress(unsigned short index) const;  // all zero when out of range
    void ClearKeyPresses();
    // Ends the press still sounding (the end of the input) and lists it.
    void FinishKeyPress();

private:
    // Block decision, then the sequence step: 1 when a code matched.
    int DecodeDigit();
    int AcceptDigit(unsigned char digit);
    int AppendDigit(unsigned char digit);
    int DecodeTelephone(const dialwatch::ResonatorBank& bank);
    void EndRun();
    void ReportPress(unsigned char digit, unsigned long long start, unsigned long long accept, unsigned long long end);
    void MissDigit();
    void ResetSequence();

    int m_subtractChannels = 0;
    int m_dtmfMode = 0;
    unsigned char m_sequenceCapacity = 255;
    int m_resetOnMatch = 0;
    std::unique_ptr<unsigned char[]> m_sequence;
    unsigned char m_sequenceLength = 0;
    unsigned char m_gapBlocks = 0;
    unsigned char m_frequencyCount = 0;
    std::uint16_t m_frameBytes = 0;
    std::int32_t m_blockLength = 0;
    std::int32_t m_blockFill = 0;
    std::int32_t m_threshold = 0;
    // Sum of x^2 over the current block; the block energy E is
    // m_frequencyCount times this, formed at 128 bits in the decision.
    std::int64_t m_energy = 0;
    // Filter arrays hold whole groups of eight lanes; lanes at and above
    // m_frequencyCount have coefficient 0 and are never judged.
    std::unique_ptr<std::int16_t[]> m_coefficients;
    std::unique_ptr<std::int32_t[]> m_state1;
    std::unique_ptr<std::int32_t[]> m_state2;
    std::vector<TONE_CODE> m_codes;
    std::vector<unsigned short> m_events;

    // Frame counts and the digit report.
    unsigned long long m_samplesFed = 0;
    std::vector<unsigned long long> m_eventSampleCounts;
    int m_reportDigits = 0;
    std::vector<unsigned char> m_digits;
    std::vector<unsigned long long> m_digitSampleCounts;
    TONE_KEY_PRESS m_run{};  // exact profile: the press still sounding (digit 0: none)
    std::vector<TONE_KEY_PRESS> m_presses;

    // Telephone profile only (null otherwise).
    std::unique_ptr<dialwatch::telephone::Receiver> m_telephone;
};
