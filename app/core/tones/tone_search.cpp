#include "tone_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "dialwatch.h"
#include "read_ahead.h"
#include "search_input.h"

namespace {

constexpr unsigned kLeastCapacity = 4;
constexpr std::size_t kMostCapacity = 255;
// Decoded inputs reach Dialwatch at the telephone rate: every DTMF tone
// lies below its 4 kHz band edge, noise above it never enters the block
// energy, and the Q14 cosines keep their resolution (at 384 kHz the row
// tones' coefficients would lie a few units apart).
constexpr std::uint32_t kToneRate = 8000;

// Drains the detector's key presses and events after one block. A press is
// listed once it has ended, so after the code it completed: SortDetections
// puts it back in place.
void Collect(CDialwatch& detector, int matched, const std::vector<std::string>& codes, const IInputReader& input,
             std::vector<ToneDetection>& out) {
    const unsigned short presses = detector.GetKeyPressCount();
    for (unsigned short i = 0; i < presses; ++i) {
        const TONE_KEY_PRESS p = detector.GetKeyPress(i);
        ToneDetection d;
        d.kind = ToneDetection::Kind::Digit;
        d.digit = char(p.digit);
        d.startSample = input.InputFrameAt(p.startSample);
        d.endSample = input.InputFrameAt(p.endSample);
        out.push_back(d);
    }
    detector.ClearKeyPresses();
    if (matched != 0) {
        const unsigned short count = detector.GetEventCount();
        for (unsigned short k = 0; k < count; ++k) {
            ToneDetection d;
            d.kind = ToneDetection::Kind::Code;
            d.codeIndex = detector.GetEvent(k);
            if (std::size_t(d.codeIndex) < codes.size()) d.code = codes[std::size_t(d.codeIndex)];
            d.endSample = input.InputFrameAt(detector.GetEventSampleCount(k));
            d.startSample = d.endSample;
            out.push_back(d);
        }
        detector.ClearEvents();
    }
}

// Time order: a press by its start, a code by its end. A press starts
// before the block that accepted it ends, so it comes before the code it
// completed, and after the code of the press before it.
void SortDetections(std::vector<ToneDetection>& detections) {
    std::stable_sort(detections.begin(), detections.end(), [](const ToneDetection& a, const ToneDetection& b) {
        const std::uint64_t at = a.kind == ToneDetection::Kind::Digit ? a.startSample : a.endSample;
        const std::uint64_t bt = b.kind == ToneDetection::Kind::Digit ? b.startSample : b.endSample;
        if (at != bt) return at < bt;
        return a.kind == ToneDetection::Kind::Digit && b.kind == ToneDetection::Kind::Code;
    });
}

// A block read ahead: its bytes and the progress position after it.
struct ReadBlock {
    std::vector<unsigned char> bytes;  // grown once per slot, then reused
    std::size_t size = 0;
    std::uint64_t position = 0;
};
constexpr std::size_t kReadAheadSlots = 8;

// A WAV read as it is: the file is read (the kernel's copy, about a tenth
// of the search) on a thread of its own, a few blocks ahead, so that the
// detector's thread only filters. Its frame counts are the input's own, so
// Collect's InputFrameAt reads nothing the reading thread changes.
// False, having fed nothing, for a decoded input (its decoding has a
// thread already) or when the thread cannot start.
template <class Stopped, class Feed>
bool FeedReadAhead(IInputReader& input, const Stopped& stopped, const Feed& feed, bool& wasStopped) {
    if (input.Decoded()) return false;
    bool outOfMemory = false;  // the reading thread's, read after its end
    std::unique_ptr<CReadAhead<ReadBlock>> ahead;
    try {
        ahead.reset(new CReadAhead<ReadBlock>(std::vector<ReadBlock>(kReadAheadSlots), [&](ReadBlock& b) {
            std::size_t n = 0;
            const unsigned char* block = input.NextBlock(n);
            if (block == nullptr) return false;
            try {
                if (b.bytes.size() < n) b.bytes.resize(n);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return false;
            }
            std::memcpy(b.bytes.data(), block, n);
            b.size = n;
            b.position = input.ProgressPosition();
            return true;
        }));
    } catch (const std::system_error&) { return false; }
    for (;;) {
        if (stopped()) {
            wasStopped = true;
            ahead->Stop();
            return true;
        }
        const ReadBlock* b = ahead->Next();
        if (b == nullptr) break;
        feed(b->bytes.data(), b->size, b->position);
    }
    if (outOfMemory) throw std::bad_alloc();
    return true;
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

bool ParseToneProfile(const std::string& text, ToneProfile& profile) {
    if (text == "exact") {
        profile = ToneProfile::Exact;
    } else if (text == "telephone") {
        profile = ToneProfile::Telephone;
    } else {
        return false;
    }
    return true;
}

const char* ToneProfileName(ToneProfile profile) { return profile == ToneProfile::Telephone ? "telephone" : "exact"; }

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

    InputOptions options;
    options.channel = request.channel;
    options.decodedRate = kToneRate;
    // The telephone profile's limits are in hertz and milliseconds, but its
    // speed and its talk-off figures are those of the telephone rate.
    options.alwaysDecode = request.profile == ToneProfile::Telephone;
    options.maxSeconds = request.maxInputSeconds;
    options.maxSecondsNote = request.maxInputNote;
    std::string reason;
    const std::unique_ptr<IInputReader> opened = OpenSearchInput(request.inputPath, options, reason);
    if (!opened) return Refused(reason);
    IInputReader& input = *opened;
    if (request.onInputOpened) request.onInputOpened(input.ProgressPerSecond());
    if (request.profile == ToneProfile::Telephone) {
        if (detector.InitTelephoneDTMF(input.FeedFormat(), 0, capacity, 0) == 0) return Refused("out of memory");
    } else {
        if (detector.InitDTMF(input.FeedFormat(), 0, capacity, 0) == 0) return Refused("out of memory");
        detector.SetThreshold(request.threshold);
    }
    detector.ReportDigits(request.reportDigits ? 1 : 0);

    ToneSearchResult result;
    result.sampleRate = input.Rate();
    result.channel = input.HeardChannel();
    result.dataBytes = input.ProgressRange();
    if (progress) progress(0, result.dataBytes);
    const auto stopped = [&] { return request.stop && request.stop->load(std::memory_order_relaxed); };
    const auto feed = [&](const unsigned char* block, std::size_t n, std::uint64_t position) {
        if (progress) progress(position, result.dataBytes);
        const int matched = detector.Process(block, int(n));
        Collect(detector, matched, codes, input, result.detections);
    };
    try {
        if (!FeedReadAhead(input, stopped, feed, result.stopped)) {
            for (;;) {
                if (stopped()) {
                    result.stopped = true;
                    break;
                }
                std::size_t n = 0;
                const unsigned char* block = input.NextBlock(n);
                if (block == nullptr) break;
                feed(block, n, input.ProgressPosition());
            }
        }
        // A key still sounding at the end (or at the stop) is a press too.
        detector.FinishKeyPress();
        Collect(detector, 0, codes, input, result.detections);
        SortDetections(result.detections);
    } catch (const std::bad_alloc&) { return Refused("out of memory"); }
    result.ok = true;
    if (result.stopped) return result;
    if (progress && input.ProgressPosition() < result.dataBytes) progress(result.dataBytes, result.dataBytes);
    if (input.EndedEarly()) {
        result.endedEarly = true;
        result.incomplete = input.Incomplete();
        result.reason = input.EndReason();
    }
    return result;
}
