#include "batch_command.h"
#include "commands.h"
#include "recording.h"

int RunSearchCommand(const CliOptions& options, bool showProgress) {
    BatchRequest request;
    request.kind = BatchRequest::Kind::Sound;
    request.samples = options.samples;
    request.threshold = options.threshold;
    if (const int status = SampleThresholdsOf(options, request.sampleThresholds)) return status;
    request.coarseThreshold = options.coarse;
    request.matcher = options.matcher;
    request.keepOverlaps = options.keepOverlaps;
    request.channel = options.channel;
    WarnAboutSampleMemory(options);
    return RunBatchCommand(options, std::move(request), showProgress);
}
