// The capture in the page: the demo in virtual time, exactly as the capture
// tool runs it with the same options, as fast as the page can, without
// sound. The page gets the API trace and the final screen as a PNG.
//
// What it supports: the virtual backend (core/virtual_run.h) with the tool's
// options read from the address; the trace and the final screenshot; not
// frames, sound or video.
#pragma once

#include "platform/host/capture/options.h"

namespace host {

// Runs to the end and hands the results to the page; returns the program's
// exit code.
int runCapturePage(const CaptureOptions& options);

}  // namespace host
