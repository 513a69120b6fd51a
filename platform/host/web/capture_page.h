// The capture in the page: the demo in virtual time, exactly as the capture
// tool runs it with the same options, as fast as the page can, without
// sound. The page gets the API trace and the final screen as a PNG.
#pragma once

#include "platform/host/capture/options.h"

namespace host {

// Runs to the end and hands the results to the page; returns the program's
// exit code.
int runCapturePage(const CaptureOptions& options);

}  // namespace host
