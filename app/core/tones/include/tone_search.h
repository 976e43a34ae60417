#pragma once
// The tone search: a CDialwatch in DTMF mode over the whole input, on the
// calling thread, to completion. Every code is checked first (ToneCodeProblem);
// one bad code refuses the whole search, so code indices never shift. Codes
// are registered in the given order (event value = code index) before the
// Init call, with capacity = the larger of 4 and the longest code.
//
// Two profiles (ToneProfile):
//  - exact (the default): InitDTMF(format, 0, capacity, 0), then
//    SetThreshold. A 44.1 kHz 16-bit PCM WAV heard on channel 0 is fed as it
//    is, its data chunk in blocks of nBlockAlign * 8192 bytes; any other
//    recording is decoded to 8000 Hz 16-bit mono (the telephone band, which
//    holds every DTMF tone; see search_input.h) and fed in blocks of 8192
//    frames.
//  - telephone: InitTelephoneDTMF (limits of the receiver norms, see
//    dialwatch.h; the threshold plays no part), every input decoded to
//    8000 Hz mono, a 44.1 kHz WAV too.
//
// Detections come back in time order: a code at the input frame (at the
// input's own rate) where the 10 ms block that completed it ended; with
// reportDigits every key press too, from its first to its last frame
// (before the code it completed).
//
//   ToneSearchResult r = RunToneSearch({"/data/input.wav"});
//   for (const ToneDetection& d : r.detections) ...

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel_choice.h"

enum class ToneProfile { Exact, Telephone };

// "exact", "telephone"; false for anything else.
bool ParseToneProfile(const std::string& text, ToneProfile& profile);
const char* ToneProfileName(ToneProfile profile);

// The code searched for when none is given.
constexpr const char* kDefaultToneCode = "5695";

struct ToneSearchRequest {
    std::string inputPath;
    ToneProfile profile = ToneProfile::Exact;
    std::vector<std::string> codes{kDefaultToneCode};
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
    int codeIndex = -1;  // Code: index in ToneSearchRequest::codes
    std::string code;    // Code: its text
    char digit = 0;      // Digit: the key
    // Code: input frames fed at the end of the block that completed it (both).
    // Digit: the key press from the start of the first block that heard it
    // to the end of the last block it sounded in.
    std::uint64_t startSample = 0;
    std::uint64_t endSample = 0;
};

struct ToneSearchResult {
    bool ok = false;               // false: a code or the input refused, or detector unusable
    std::string reason;            // plain words when !ok; when ok, set only if the input ended early
    bool endedEarly = false;       // ok, but the input was not read to its end
    bool incomplete = false;       // of those, decoding stopped at damage (SearchDone::incomplete)
    std::uint32_t sampleRate = 0;  // the input's own rate
    int channel = 1;               // the input's channel heard, 1-based (1 for a mix)
    std::uint64_t dataBytes = 0;   // progress range (WAV data bytes, or decoded input frames)
    bool stopped = false;          // the request's stop ended it before the end of the input
    std::vector<ToneDetection> detections;
};

// position runs from 0 to range (see dataBytes), never backwards, and
// ends at range.
using ToneProgress = std::function<void(std::uint64_t position, std::uint64_t range)>;

// Empty when `code` can be registered: 1 to 255 keys of 0-9 * # A-D (an
// empty code would match after every key press). Otherwise why not.
std::string ToneCodeProblem(const std::string& code);

ToneSearchResult RunToneSearch(const ToneSearchRequest& request, const ToneProgress& progress = {});
