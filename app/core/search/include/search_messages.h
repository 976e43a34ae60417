#pragma once
// What a sound search tells its owner. The worker thread hands every message
// to an ISearchSink; the sink's implementation decides how it travels (the
// dialog queues it to its own thread, the command line handles it on the
// spot). Every message carries the tag of the search that sent it, so an
// owner can drop late messages of a search it has already stopped.
//
// Order within one search: input info (once the input is open), sample
// statuses while learning, then progress and events in the order they
// arose, and SearchDone exactly once, last.

#include <cstdint>
#include <string>

using SearchTag = std::uint64_t;

struct ToneSearchResult;  // tone_search.h

// One detection: pattern `patternIndex` (learning order) matched in the block
// that ends `seconds` whole seconds into the input.
struct SearchEvent {
    SearchTag tag = 0;
    unsigned short patternIndex = 0;
    int sampleEntry = -1;          // request sample entry the pattern was learnt from
    std::string samplePath;        // that entry's path
    std::uint32_t seconds = 0;     // block end: (44 + data bytes fed) / (nBlockAlign * rate)
                                   // for a 44.1 kHz 16-bit WAV, else input frames / rate
    std::uint64_t endSample = 0;   // input frames (at the input's own rate) when the
                                   // matching frame completed
    std::uint32_t sampleRate = 0;  // the input's own frames per second
    int channel = 1;               // the input's channel heard, 1-based (1 for a mix)
    // 0..1, the score of whichever matcher ran (SoundSearchRequest::matcher),
    // so scores of different matchers are not comparable: envelope, the
    // square root of the smallest per-band correlation ratio; spectral, the
    // Pearson correlation of template and input over all bands; landmark,
    // the mean of two Pearson correlations at the best stretch.
    float score = 0.0f;
    double patternSeconds = 0.0;  // length the pattern spans in the input (as placed)
    float stretch = 1.0f;         // that span over the pattern's own (the landmark
                                  // matcher finds sounds played up to 1.5 % slower or faster)
};

// Outcome of learning one entry of the request's sample list.
struct SampleStatus {
    SearchTag tag = 0;
    int entry = 0;
    std::string path;
    bool learnt = false;
    std::string reason;   // "OK" when learnt, else why not, in plain words
    std::string warning;  // learnt all the same, but e.g. "the file ends before its data chunk does"
    // Shorter than its header declares (cut, or damaged): learnt from what
    // is there (`warning` says so) or refused (`reason`). Either way the
    // search is not what the user asked for: the faces end with status 4.
    bool cut = false;
};

enum class SearchEnd {
    Finished,       // the whole input was read
    Stopped,        // StopSearch ended it
    NoSamples,      // the request's sample list was empty
    InputRefused,   // the input could not be opened or used; see reason
    InitFailed,     // the detector could not be configured (or ran out of memory)
    NothingLearnt,  // no sample was learnt and the request asked to end then
};

struct SearchDone {
    SearchTag tag = 0;
    SearchEnd end = SearchEnd::Finished;
    // Plain words for every end but Stopped; for Finished only when the
    // input ended early (its data chunk is cut short, or decoding stopped
    // at damage: the reason then says where).
    std::string reason;
    bool endedEarly = false;  // Finished without reading the input to its end
    // Of those, an input that holds less than its header declares (a WAV
    // whose data chunk claims more than the file holds, a cut AIFF, W64,
    // RF64, Ogg) or whose decoder stopped at damage: sound the file was
    // meant to hold after the place the reason names was not searched.
    bool incomplete = false;
    unsigned learntCount = 0;  // patterns learnt
};

// The input was opened: what its progress positions and times refer to.
// Posted once, before any sample status and any progress; an owner sets its
// progress range 0..dataBytes from it.
// A 44.1 kHz 16-bit WAV counts progress in data bytes, a decoded input in
// its own frames (then dataBytes is the frame count, 0 when the file does
// not say, and bytesPerSecond the rate).
// The input as opened, before its first progress. Progress counts data
// bytes on the WAV road and the input's own frames on the decoded road
// (`decoded`), so the two progress fields hold frames and a frame rate
// there, whatever their names say.
struct InputInfo {
    SearchTag tag = 0;
    std::uint64_t dataBytes = 0;       // the progress range: the data chunk's S bytes, or the input's frames
    std::uint32_t bytesPerSecond = 0;  // progress units per second: bytes, or frames (the input's own rate)
    std::uint32_t sampleRate = 0;      // the input's own rate
    bool decoded = false;              // read by the decoded road
};

// Receives the messages of a search on the worker thread. Implementations
// must return quickly and never wait for the owner's thread (post, don't send).
class ISearchSink {
public:
    virtual ~ISearchSink() = default;
    virtual void PostInputInfo(const InputInfo& /*info*/) {}
    virtual void PostSampleStatus(const SampleStatus& status) = 0;
    // position: progress units read so far (data bytes, or input frames on
    // the decoded road), 0..InputInfo::dataBytes.
    virtual void PostProgress(SearchTag tag, std::uint64_t position) = 0;
    // Right after each block's progress: that block's peak (block_level.h),
    // for an overview of the input's level. Ignored unless overridden.
    virtual void PostBlockLevel(SearchTag /*tag*/, std::uint64_t /*position*/, float /*peak*/) {}
    virtual void PostEvent(const SearchEvent& event) = 0;
    virtual void PostDone(const SearchDone& done) = 0;
    // A tone search run by CSearchJob (search_job.h) posts InputInfo before
    // its first progress (the range, and bytesPerSecond: progress units per
    // second), progress, and this as its last message instead of SearchDone.
    virtual void PostToneDone(SearchTag /*tag*/, const ToneSearchResult& /*result*/) {}
};
