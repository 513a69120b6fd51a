// What a run needs from whatever shows the program and takes its input: a
// clock and a way to wait, and somewhere to put each picture. The backends:
// the virtual clock (capture, soak, benchmarks), the live SDL window and the
// browser's page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/run/frame.h"

namespace host {

// What a backend may do to its run, from inside a wait or a present: the
// viewer's input, closing, and lending the screen memory to draw into.
class RunInput {
 public:
  virtual void mouseMove(int x, int y) = 0;
  virtual void mouseButton(int x, int y, bool down) = 0;  // the left button
  virtual void key(int vk, bool down, bool alt) = 0;
  // As a user closing the program would.
  virtual void requestClose() = 0;
  // The window system draws the screen into `pixels` from now on, taking the
  // picture along (null: back into memory of its own). The memory must live
  // until the screen is lent elsewhere. False if it cannot be used.
  virtual bool lendScreen(std::uint32_t* pixels, int stridePixels) = 0;
  // The caption of the program's main window, its first top-level window;
  // empty before it has one.
  virtual std::string mainWindowTitle() = 0;

 protected:
  ~RunInput() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Milliseconds since the run began, on the clock the program runs on.
  virtual std::int64_t nowMs() = 0;
  // The program has nothing to do: block until input may have arrived
  // (handed over through `input`) or until `deadlineMs` (winsys::kNoDeadline:
  // no timer armed). Returning early is allowed.
  virtual void waitUntil(std::int64_t deadlineMs, RunInput& input) = 0;
  // The screen as it stands before each wait, while the window system draws
  // it (not in a run that keeps no pixels). The pixels stay valid and
  // unchanged until the wait returns.
  virtual void present(const Frame& frame, RunInput& input) = 0;
};

}  // namespace host
