#pragma once
// Harkling's search core (library harkling_core, no GUI toolkit).
//
// Two faces drive it unchanged: the dialog and harkling-cli.
//  - Sound search (sound_search.h): CSoundSearch owns one worker thread.
//    The owner hands it everything it needs in the request (input, sample
//    paths, thresholds) and implements ISearchSink (search_messages.h) for
//    the posted messages: input info, sample status, progress, events, done.
//    Messages carry a tag per search; drop those whose tag is not the
//    current search's.
//  - Tone search (tone_search.h): RunToneSearch, on the calling thread;
//    CToneSearchJob (tone_search_job.h) runs it on a worker with a stop.
//  - Sample check (sample_check.h): can a recording be learnt, and why not.
//  - Result line format shared by both faces (result_line.h).
//  - Recording searches for tuning (score_recorder.h): scores instead of
//    events, from which a search at any threshold can be replayed.
//
// Positions: progress runs over the input's data chunk bytes, 0..S, and
// ends at S. Event times are the block end's file offset divided by
// nBlockAlign * nSamplesPerSec, in whole seconds. Only the data chunk is
// read, in whole frames; chunks after it are never taken for sound.

#include "block_level.h"
#include "pcm_clip.h"
#include "result_export.h"
#include "result_line.h"
#include "score_recorder.h"
#include "search_messages.h"
#include "sound_search.h"
#include "sample_check.h"
#include "tone_search.h"
#include "tone_search_job.h"
