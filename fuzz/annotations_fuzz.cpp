// libFuzzer target: the annotation parser (Audacity, Raven, CSV) on any
// text. A parse either fails with a reason naming the file and a line, or
// gives annotations that keep its promises: start <= end, both finite and
// not negative, a label.
#include <cmath>
#include <cstdlib>
#include <string>

#include "annotations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const AnnotationFile file = ParseAnnotations(text, "in");
    if (!file.ok) {
        if (file.error.rfind("in:", 0) != 0 || !file.annotations.empty()) std::abort();
        return 0;
    }
    for (const Annotation& a : file.annotations) {
        if (!(a.start >= 0.0) || !(a.end >= a.start) || !std::isfinite(a.end) || a.label.empty()) std::abort();
        if (a.label.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
