// The live page's entry: its address's parameters come as name, value pairs.
// A capture runs in a worker of its own (capture_main.cpp).
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/web/live_page.h"
#include "platform/host/web/page.h"
#include "platform/host/web/page_options.h"
#include "platform/host/web/recording_link.h"
#include "timeline/timeline.h"

namespace {

int sceneInForce() {
  return g_sceneIndex;
}

}  // namespace

extern "C" {

// The page's recording as a link's rec= value; empty, with a notice, when
// it cannot be one.
EMSCRIPTEN_KEEPALIVE const char* zf_recording_link(const char* text) {
  static std::string link;
  std::string why;
  if (!host::encodeRecordingLink(text, &link, &why)) {
    zf_js_notice(("zanfir: " + why).c_str());
    link.clear();
  }
  return link.c_str();
}
}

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
  if (!options.linkError.empty()) {
    zf_js_notice(("zanfir: " + options.linkError + "; playing from the start").c_str());
  }
  host::LivePageStart start;
  start.screen = options.run.screen;
  start.atMs = options.atMs;
  start.recording = std::move(options.recording);
  start.scene = sceneInForce;
  return host::runLivePage(start);
}
