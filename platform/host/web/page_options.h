// What the page's address asks for: ?screen=WxH for the live demo, opened
// paused at &t=SECONDS and replaying &rec= (a recording link); with
// ?capture=SECONDS and any number of &click=T,X,Y, or &rec= as the tool's
// --input, a run in virtual time exactly as the capture tool makes it with
// the same options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/capture/options.h"
#include "platform/host/core/timed_input.h"

namespace host {

struct PageOptions {
  bool capture = false;
  // The screen; for a capture also its length, its input (the start click at
  // 1 s when no click or recording is given) and the command line the tool
  // would be given.
  CaptureOptions run;
  // The live page: the moment to open at, paused (-1: play from the start),
  // and the recording to replay.
  std::int64_t atMs = -1;
  std::vector<InputEvent> recording;
  // Why the live page's link (t, rec) was refused; it then plays from the
  // start.
  std::string linkError;
};

// `query` holds the address's parameters as name, value, name, value...
// False with one line worded like the capture tool's option errors, naming
// the parameter as the address does.
bool parsePageOptions(const std::vector<std::string>& query, PageOptions* out, std::string* error);

}  // namespace host
