/*
 * Runs the tones command: a Tones batch request is filled from the options' codes, threshold,
 * digits, profile and channel, and is handed to the batch runner.
 */
#include "batch_command.h"
#include "commands.h"

int RunTonesCommand(const CliOptions& options, bool showProgress) {
    BatchRequest request;
    request.kind = BatchRequest::Kind::Tones;
    request.codes = options.codes;
    request.threshold = options.threshold;
    request.digits = options.digits;
    request.profile = options.profile;
    request.channel = options.channel;
    return RunBatchCommand(options, std::move(request), showProgress);
}
