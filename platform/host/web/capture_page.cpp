#include "platform/host/web/capture_page.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/core/virtual_run.h"
#include "platform/host/web/page.h"
#include "platform/win32.h"
#include "platform/winsys/gdi/png.h"

namespace host {
namespace {

constexpr const char* kTracePath = "/capture.jsonl";
constexpr const char* kScreenPath = "/capture.png";
// How often the page hears how far the run has come.
constexpr double kProgressEveryMs = 100;

}  // namespace

int runCapturePage(const CaptureOptions& options) {
  VirtualRunConfig config;
  config.entry = WinMain;
  config.screenWidth = options.screen.width;
  config.screenHeight = options.screen.height;
  config.endMs = options.endMs;
  config.input = options.script.sorted();
  config.commandLine = options.commandLine;
  // The page keeps no sound: the music is mixed the cheap way, to the same
  // rows.
  config.soundHeard = false;

  bool shot = false;
  std::string shotError;
  double lastProgress = emscripten_get_now();
  VirtualRun* running = nullptr;
  VirtualRunHooks hooks;
  // The screen at the end, as the tool's --screenshot END:FILE takes it.
  hooks.settled = [&](std::int64_t untilMs, const ConstPixels& screen) {
    if (shot || untilMs < options.endMs) return;
    const std::vector<unsigned char> png = winsys::gdi::encodePng(
        screen.pixels, screen.width, screen.height, screen.stridePixels, &shotError);
    shot = !png.empty() && winsys::gdi::writeFile(kScreenPath, png, &shotError);
  };
  // The run has a worker to itself: it never needs to give way, and its
  // progress reaches the page as messages.
  hooks.advanced = [&] {
    if (emscripten_get_now() - lastProgress < kProgressEveryMs) return;
    zf_js_capture_progress(static_cast<double>(running->nowMs()),
                           static_cast<double>(options.endMs));
    lastProgress = emscripten_get_now();
  };
  hooks.noStartButton = [](std::int64_t ms) {
    std::fprintf(stderr, "zanfir: warning: no start button to click at %s s\n",
                 formatSeconds(ms).c_str());
  };
  hooks.closeIgnored = [&running] {
    running->stopTrace();
    zf_js_fail("zanfir: the program did not end when its main window was closed");
    emscripten_force_exit(2);
  };

  VirtualRun run(config, hooks);
  running = &run;
  std::string error;
  if (!run.startTrace(kTracePath, &error)) {
    zf_js_fail(("zanfir: " + error).c_str());
    return 2;
  }
  const double wallStart = emscripten_get_now();
  const int code = run.run();
  const double wallMs = emscripten_get_now() - wallStart;
  if (!run.traceWritten()) {
    zf_js_fail("zanfir: the trace could not be written");
    return 2;
  }
  if (!shotError.empty()) {
    zf_js_fail(("zanfir: " + shotError).c_str());
    return 2;
  }
  zf_js_capture_done(kTracePath, shot ? kScreenPath : "", code, static_cast<double>(run.nowMs()),
                     wallMs);
  return code;
}

}  // namespace host
