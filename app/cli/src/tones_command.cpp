#include <cstdio>
#include <vector>

#include "commands.h"
#include "progress_meter.h"
#include "result_writers.h"
#include "tone_search.h"

int RunTonesCommand(const CliOptions& options, bool showProgress) {
    CProgressMeter meter(showProgress);
    std::uint32_t bytesPerSecond = 0;
    ToneSearchRequest request;
    request.inputPath = options.input;
    request.codes = options.codes;
    request.threshold = options.threshold;
    request.reportDigits = options.digits;
    request.onInputOpened = [&](std::uint32_t rate) { bytesPerSecond = rate; };
    bool begun = false;
    const ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t position, std::uint64_t range) {
        if (!begun) meter.Begin(range, bytesPerSecond);
        begun = true;
        meter.Update(position);
    });
    meter.Finish();
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", options.input.c_str(), result.reason.c_str());
        return 1;
    }
    if (!result.reason.empty())
        std::fprintf(stderr, "warning: %s: %s\n", options.input.c_str(), result.reason.c_str());
    CResultWriter(stdout, options.format).WriteTones(options.input, ToneRowsFromResult(result));
    return 0;
}
