// What the page's address asks for: ?screen=WxH for the live demo; with
// ?capture=SECONDS and any number of &click=T,X,Y, a run in virtual time
// exactly as the capture tool makes it with the same options.
#pragma once

#include <string>
#include <vector>

#include "platform/host/capture/options.h"

namespace host {

struct PageOptions {
  bool capture = false;
  // The screen; for a capture also its length, its input (the start click at
  // 1 s when no click is given) and the command line the tool would be given.
  CaptureOptions run;
};

// `query` holds the address's parameters as name, value, name, value...
// False with one line worded like the capture tool's option errors, naming
// the parameter as the address does.
bool parsePageOptions(const std::vector<std::string>& query, PageOptions* out, std::string* error);

}  // namespace host
