#pragma once
// The tone search: a CDialwatch in DTMF mode over the whole input, on the
// calling thread, to completion. Every code is checked first (ToneCodeProblem);
// one bad code refuses the whole search, so code indices never shift. Codes
// are registered in the given order (event value = code index) before
// InitDTMF(format, 0, capacity, 0) with capacity = the larger of 4 and the
// longest code, then SetThreshold. The input's data chunk is fed in blocks
// of nBlockAlign * 8192 bytes.
//
// Detections come back in the order the detector found them, each with the
// input frames fed when its 10 ms block ended. With reportDigits every
// accepted key press is listed too (before the code it completed).
//
//   ToneSearchResult r = RunToneSearch({"/data/input.wav"});
//   for (const ToneDetection& d : r.detections) ...

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ToneSearchRequest {
    std::string inputPath;
    std::vector<std::string> codes{"5695"};
    float threshold = 0.7f;
    bool reportDigits = false;
    // Called once the input is open, with its nBlockAlign * nSamplesPerSec.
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
    std::uint32_t sampleRate = 0;
    std::uint64_t dataBytes = 0; // progress range
    bool stopped = false;        // the request's stop ended it before the end of the input
    std::vector<ToneDetection> detections;
};

// position runs from 0 to range (input data bytes), never backwards, and
// ends at range.
using ToneProgress = std::function<void(std::uint64_t position, std::uint64_t range)>;

// Empty when `code` can be registered: 1 to 255 keys of 0-9 * # A-D (an
// empty code would match after every key press). Otherwise why not.
std::string ToneCodeProblem(const std::string& code);

ToneSearchResult RunToneSearch(const ToneSearchRequest& request,
                               const ToneProgress& progress = {});
