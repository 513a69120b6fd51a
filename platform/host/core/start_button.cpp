/*
 * Finds the first child of class "button" in the first top-level window whose rectangle can be
 * read. It clicks the centre with a move, a press and a release.
 */
#include "platform/host/core/start_button.h"

#include <vector>

#include "platform/host/run/run.h"
#include "platform/win32.h"
#include "platform/winsys/system.h"

namespace host {

bool clickStartButton(RunInput& input) {
  const HWND first = firstTopLevelWindow();
  for (HWND child : first ? winsys::childWindows(first) : std::vector<HWND>{}) {
    RECT r{};
    if (winsys::className(child) != "button" || !GetWindowRect(child, &r)) continue;
    // Integer centre: left 100 and right 201 give x 150.
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    input.mouseMove(x, y);
    input.mouseButton(x, y, true);
    input.mouseButton(x, y, false);
    return true;
  }
  return false;
}

}  // namespace host
