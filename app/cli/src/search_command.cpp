/*
 * Runs the search command: the options' sound request gains its per-sample thresholds and goes to
 * the batch runner, unless a threshold error ends the run first.
 */
#include "batch_command.h"
#include "commands.h"
#include "recording.h"

int RunSearchCommand(const CliOptions& options, bool showProgress) {
    BatchRequest request = SoundRequestOf(options);
    if (const int status = SampleThresholdsOf(options, request.sampleThresholds)) return status;
    WarnAboutSampleMemory(options);
    return RunBatchCommand(options, std::move(request), showProgress);
}
