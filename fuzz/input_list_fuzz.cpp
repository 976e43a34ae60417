// libFuzzer target: the input lists (search's one path a line, tune's
// INPUT<TAB>ANNOTATIONS) on any text, and the excerpt of a bad line that
// messages echo: no list entry is empty or holds a line break, and an
// excerpt stays short and shows no control byte.
#include <cstdlib>
#include <string>

#include "text_input.h"
#include "tune_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& input : ParseInputList(text))
        if (input.empty() || input.find('\n') != std::string::npos) std::abort();
    std::vector<TuneInput> pairs;
    std::string error;
    if (ParseTuneList(text, "list", pairs, error)) {
        for (const TuneInput& p : pairs)
            if (p.input.empty() || p.annotations.empty() || p.annotations.find('\t') != std::string::npos) std::abort();
    } else if (error.rfind("list:", 0) != 0 || error.size() > 300) {
        std::abort();
    }
    const std::string excerpt = LineExcerpt(text);
    if (excerpt.size() > 60 * 3 + 3) std::abort();
    for (unsigned char c : excerpt)
        if (c < 0x20 || c == 0x7F) std::abort();
    return 0;
}
