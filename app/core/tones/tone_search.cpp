#include "tone_search.h"

#include <algorithm>
#include <memory>
#include <new>

#include "dialwatch.h"
#include "search_input.h"

namespace {

constexpr unsigned kLeastCapacity = 4;
constexpr std::size_t kMostCapacity = 255;
// Decoded inputs reach Dialwatch at the telephone rate: every DTMF tone
// lies below its 4 kHz band edge, noise above it never enters the block
// energy, and the Q14 cosines keep their resolution (at 384 kHz the row
// tones' coefficients would lie a few units apart).
constexpr std::uint32_t kToneRate = 8000;

// Drains the detector's digit report and events after one block, keeping
// the key press ahead of the code it completed.
void Collect(CDialwatch& detector, int matched, const std::vector<std::string>& codes,
             bool digits, const CSearchInput& input, std::vector<ToneDetection>& out) {
    const std::size_t first = out.size();
    if (digits) {
        const unsigned short count = detector.GetDigitCount();
        for (unsigned short i = 0; i < count; ++i) {
            ToneDetection d;
            d.kind = ToneDetection::Kind::Digit;
            d.digit = char(detector.GetDigit(i));
            d.endSample = input.InputFrameAt(detector.GetDigitSampleCount(i));
            out.push_back(d);
        }
        detector.ClearDigits();
    }
    if (matched != 0) {
        const unsigned short count = detector.GetEventCount();
        for (unsigned short k = 0; k < count; ++k) {
            ToneDetection d;
            d.kind = ToneDetection::Kind::Code;
            d.codeIndex = detector.GetEvent(k);
            if (std::size_t(d.codeIndex) < codes.size()) d.code = codes[std::size_t(d.codeIndex)];
            d.endSample = input.InputFrameAt(detector.GetEventSampleCount(k));
            out.push_back(d);
        }
        detector.ClearEvents();
    }
    std::stable_sort(out.begin() + std::ptrdiff_t(first), out.end(),
                     [](const ToneDetection& a, const ToneDetection& b) {
                         if (a.endSample != b.endSample) return a.endSample < b.endSample;
                         return a.kind == ToneDetection::Kind::Digit && b.kind == ToneDetection::Kind::Code;
                     });
}

ToneSearchResult Refused(std::string reason) {
    ToneSearchResult result;
    result.reason = std::move(reason);
    return result;
}

std::string CodeRefusal(std::size_t index, const std::string& code, const std::string& problem) {
    return "code " + std::to_string(index + 1) + " '" + code + "': " + problem;
}

}  // namespace

std::string ToneCodeProblem(const std::string& code) {
    if (code.empty()) return "a code needs at least one key";
    if (code.size() > kMostCapacity) return "a code has at most 255 keys";
    for (char c : code) {
        const bool key = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D');
        if (!key) return "not a key of 0-9 * # A-D: '" + std::string(1, c) + "'";
    }
    return {};
}

ToneSearchResult RunToneSearch(const ToneSearchRequest& request, const ToneProgress& progress) {
    // The detector keeps pointers to the code bytes: this copy outlives it.
    const std::vector<std::string> codes = request.codes;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string problem = ToneCodeProblem(codes[i]);
        if (!problem.empty()) return Refused(CodeRefusal(i, codes[i], problem));
        longest = std::max(longest, codes[i].size());
    }
    const auto capacity = static_cast<unsigned char>(std::max<std::size_t>(kLeastCapacity, longest));

    CDialwatch detector;
    // Codes go in before InitDTMF; their index is their event value, so a
    // refusal here would shift every later code.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int added = detector.AddCode(reinterpret_cast<const unsigned char*>(codes[i].data()),
                                           static_cast<unsigned char>(codes[i].size()));
        if (added == 0) return Refused(CodeRefusal(i, codes[i], "the detector refused it"));
    }

    CSearchInput input;
    InputOptions options;
    options.channel = request.channel;
    options.decodedRate = kToneRate;
    options.maxSeconds = request.maxInputSeconds;
    options.maxSecondsNote = request.maxInputNote;
    std::string reason;
    if (!input.Open(request.inputPath, options, reason)) return Refused(reason);
    if (request.onInputOpened) request.onInputOpened(input.ProgressPerSecond());
    if (detector.InitDTMF(input.FeedFormat(), 0, capacity, 0) == 0) return Refused("out of memory");
    detector.SetThreshold(request.threshold);
    detector.ReportDigits(request.reportDigits ? 1 : 0);

    ToneSearchResult result;
    result.sampleRate = input.Rate();
    result.channel = input.HeardChannel();
    result.dataBytes = input.ProgressRange();
    if (progress) progress(0, result.dataBytes);
    try {
        for (;;) {
            if (request.stop && request.stop->load(std::memory_order_relaxed)) {
                result.ok = true;
                result.stopped = true;
                return result;
            }
            std::size_t n = 0;
            const unsigned char* block = input.NextBlock(n);
            if (block == nullptr) break;
            if (progress) progress(input.ProgressPosition(), result.dataBytes);
            const int matched = detector.Process(block, int(n));
            Collect(detector, matched, codes, request.reportDigits, input, result.detections);
        }
    } catch (const std::bad_alloc&) {
        return Refused("out of memory");
    }
    if (progress && input.ProgressPosition() < result.dataBytes) progress(result.dataBytes, result.dataBytes);
    result.ok = true;
    if (input.EndedEarly()) {
        result.endedEarly = true;
        result.incomplete = input.Incomplete();
        result.reason = input.EndReason();
    }
    return result;
}
