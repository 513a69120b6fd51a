// The live page's entry: its address's parameters come as name, value pairs.
// A capture runs in a worker of its own (capture_main.cpp).
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/web/live_page.h"
#include "platform/host/web/page.h"
#include "platform/host/web/page_options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> query(argv + 1, argv + argc);
  host::PageOptions options;
  std::string error;
  if (!host::parsePageOptions(query, &options, &error)) {
    zf_js_fail(("zanfir: " + error).c_str());
    return 2;
  }
  if (options.capture) {
    zf_js_fail("zanfir: a capture runs in the capture worker, not in the live page");
    return 2;
  }
  return host::runLivePage(options.run.screen);
}
