#pragma once
// One find as every face keeps it: the rows a sound search and a tone
// search give, each naming its input and the input's own rate (the unit of
// endSample). They are made here from the searches' messages and nowhere
// else; the writers, the batch and the dialog take them as they are.

#include <cstdint>
#include <string>
#include <vector>

#include "search_messages.h"
#include "tone_search.h"

struct SoundRow {
    std::string input;          // the input searched
    std::uint32_t seconds = 0;  // block end, whole seconds (the dialog's time)
    double startSeconds = 0.0;  // endSeconds - the pattern's span, at least 0
    double endSeconds = 0.0;    // endSample / rate
    std::uint64_t endSample = 0;
    std::uint32_t rate = 0;  // the input's own frames per second (endSample's unit)
    int channel = 1;         // the input's channel heard, 1-based (raven's Channel)
    float score = 0.0f;
    float stretch = 1.0f;  // the find's span over the pattern's (landmark matcher)
    int index = 0;         // pattern index, learning order
    int entry = -1;        // the sample list entry it was learnt from
    std::string sample;    // path as given
};

struct ToneRow {
    std::string input;  // the input searched
    bool digit = false;
    double startSeconds = 0.0;  // a key press's first frame; a code: endSeconds
    double endSeconds = 0.0;    // endSample / rate
    std::uint64_t endSample = 0;
    std::uint32_t rate = 0;  // the input's own frames per second
    int channel = 1;         // the input's channel heard, 1-based (raven's Channel)
    int index = -1;          // code index (codes only)
    std::string code;        // codes only
    char key = 0;            // digits only
};

SoundRow SoundRowFromEvent(const SearchEvent& event, const std::string& input = {});
std::vector<ToneRow> ToneRowsFromResult(const ToneSearchResult& result, const std::string& input = {});
