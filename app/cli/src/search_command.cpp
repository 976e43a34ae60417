#include "batch_command.h"
#include "commands.h"

int RunSearchCommand(const CliOptions& options, bool showProgress) {
    BatchRequest request;
    request.kind = BatchRequest::Kind::Sound;
    request.samples = options.samples;
    request.threshold = options.threshold;
    request.coarseThreshold = options.coarse;
    request.matcher = options.matcher;
    return RunBatchCommand(options, std::move(request), showProgress);
}
