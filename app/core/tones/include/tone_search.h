#pragma once
// The tone search: a CDialwatch in DTMF mode over the whole input, on the
// calling thread, to completion. Every code is checked first (ToneCodeProblem);
// one bad code refuses the whole search, so code indices never shift. Codes
// are registered in the given order (event value = code index) before
// InitDTMF(format, 0, capacity, 0) with capacity = the larger of 4 and the
// longest code, then SetThreshold. A 44.1 kHz 16-bit PCM WAV heard on
// channel 0 is fed as it is, its data chunk in blocks of nBlockAlign * 8192
// bytes; any other recording is decoded to 8000 Hz 16-bit mono (the
// telephone band, which holds every DTMF tone; see search_input.h) and fed
// in blocks of 8192 frames.
//
// Detections come back in the order the detector found them, each with the
// input frames (at the input's own rate) when its 10 ms block ended. With reportDigits every
// accepted key press is listed too (before the code it completed).
//
//   ToneSearchResult r = RunToneSearch({"/data/input.wav"});
//   for (const ToneDetection& d : r.detections) ...

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel_choice.h"

struct ToneSearchRequest {
    std::string inputPath;
    std::vector<std::string> codes{"5695"};
    float threshold = 0.7f;
    bool reportDigits = false;
    ChannelChoice channel;
    std::uint64_t maxInputSeconds = 0;  // 0: any length
    std::string maxInputNote;           // whose limit, in the refusal
    // Called once the input is open, with the progress units per second of
    // sound (a WAV's nBlockAlign * nSamplesPerSec, a decoded input's rate).
    std::function<void(std::uint32_t bytesPerSecond)> onInputOpened;
    // When set, read once per block: true ends the search there (the result
    // is ok, stopped, and holds what was found so far).
    const std::atomic<bool>* stop = nullptr;
};

struct ToneDetection {
    enum class Kind { Code, Digit };
    Kind kind = Kind::Code;
    int codeIndex = -1;          // Code: index in ToneSearchRequest::codes
    std::string code;            // Code: its text
    char digit = 0;              // Digit: the key
    std::uint64_t endSample = 0; // input frames fed at the end of the deciding block
};

struct ToneSearchResult {
    bool ok = false;             // false: a code or the input refused, or detector unusable
    std::string reason;          // plain words when !ok; when ok, set only if the input ended early
    bool endedEarly = false;     // ok, but the input was not read to its end
    bool incomplete = false;     // of those, decoding stopped at damage (SearchDone::incomplete)
    std::uint32_t sampleRate = 0;  // the input's own rate
    int channel = 1;             // the input's channel heard, 1-based (1 for a mix)
    std::uint64_t dataBytes = 0; // progress range (WAV data bytes, or decoded input frames)
    bool stopped = false;        // the request's stop ended it before the end of the input
    std::vector<ToneDetection> detections;
};

// position runs from 0 to range (see dataBytes), never backwards, and
// ends at range.
using ToneProgress = std::function<void(std::uint64_t position, std::uint64_t range)>;

// Empty when `code` can be registered: 1 to 255 keys of 0-9 * # A-D (an
// empty code would match after every key press). Otherwise why not.
std::string ToneCodeProblem(const std::string& code);

ToneSearchResult RunToneSearch(const ToneSearchRequest& request,
                               const ToneProgress& progress = {});
