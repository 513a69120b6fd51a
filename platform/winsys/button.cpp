/*
 * Implements the button window procedure for push buttons, check boxes and group boxes, with each
 * window's pressed, checked and tracking state kept in its class data. Mouse messages drive a
 * small tracking state. Left-down arms the button, the pressed look follows the pointer while the
 * button is held, and left-up inside notifies the parent with WM_COMMAND. Painting reads the state
 * back through buttonPressed and buttonChecked, so a window that has never had a mouse message
 * paints unpressed and unchecked.
 */
#include <memory>
#include <utility>

#include "platform/winsys/procs.h"

namespace winsys::detail {
namespace {

// Stored in Window::classData and made on first write, so it exists only once the mouse has
// touched the button.
struct ButtonState : ClassData {
  bool pressed = false;
  bool checked = false;
  bool tracking = false;  // the mouse went down on the button and is held
};

// Returns null when the window has no class data yet or holds class data of another type; the
// dynamic_cast tells the two apart.
const ButtonState* stateOf(const Window& w) {
  return dynamic_cast<const ButtonState*>(w.classData.get());
}

ButtonState& stateOf(Window& w) {
  // Any class data that is not a ButtonState is replaced here.
  if (!stateOf(std::as_const(w))) w.classData = std::make_unique<ButtonState>();
  return static_cast<ButtonState&>(*w.classData);
}

bool inside(const Window& w, LPARAM lParam) {
  // Coordinates are read as signed 16-bit values, so a pointer dragged left of the button (low
  // word 0xFFFF) gives x = -1 and counts as outside.
  const int x = static_cast<std::int16_t>(LOWORD(lParam));
  const int y = static_cast<std::int16_t>(HIWORD(lParam));
  return x >= 0 && y >= 0 && x < width(w) && y < height(w);
}

void setPressed(Window& w, bool pressed) {
  ButtonState& state = stateOf(w);
  // Repaints only when the pressed look actually changes, so mouse moves inside a pressed button
  // cause no redraws.
  if (state.pressed == pressed) return;
  state.pressed = pressed;
  invalidateClient(w, Region(clientBounds(w)), false);
}

}  // namespace

bool buttonPressed(const Window& w) {
  const ButtonState* state = stateOf(w);
  return state && state->pressed;
}

bool buttonChecked(const Window& w) {
  const ButtonState* state = stateOf(w);
  return state && state->checked;
}

LRESULT CALLBACK buttonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  const Id id = toId(h);
  Window* w = find(id);
  // A handle that no longer names a window gets 0 and nothing else happens.
  if (!w) return 0;
  const DWORD type = w->style & BS_TYPEMASK;
  const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
  switch (message) {
    case WM_ERASEBKGND:
      // A group box is transparent inside: what lies beneath shows through.
      if (type == BS_GROUPBOX) return 1;
      return defWindowProc(id, message, wParam, lParam);
    case WM_PAINT:
      paintWith(id, [&](gdi::Painter& p, Window& win) {
        const RECT r{0, 0, width(win), height(win)};
        if (type == BS_GROUPBOX) {
          gdi::drawGroupBox(p, r, win.text.c_str());
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
          // BS_CHECKBOX draws its checked state but never changes it here; only BS_AUTOCHECKBOX
          // toggles on click.
          gdi::drawCheckBox(p, r, win.text.c_str(), buttonChecked(win));
        } else {
          // Any type that is not a group box or check box, including unlisted low-nibble values,
          // is drawn as a push button.
          gdi::drawPushButton(p, r, win.text.c_str(), buttonPressed(win));
        }
      });
      return 0;
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      // Check boxes track too, so a release over them can count as a click, but only push buttons
      // show a pressed look.
      stateOf(*w).tracking = true;
      if (push) setPressed(*w, true);
      return 0;
    case WM_MOUSEMOVE:
      if (stateOf(*w).tracking && push) setPressed(*w, inside(*w, lParam));
      return 0;
    case WM_LBUTTONUP: {
      ButtonState& state = stateOf(*w);
      if (!state.tracking) return 0;
      state.tracking = false;
      if (push) setPressed(*w, false);
      // Releasing outside the button cancels the click: no toggle and no WM_COMMAND.
      if (!inside(*w, lParam)) return 0;
      if (type == BS_AUTOCHECKBOX) {
        state.checked = !state.checked;
        invalidateClient(*w, Region(clientBounds(*w)), false);
      }
      // The control id is the low word of the menu handle given at creation. For id 101, wParam is
      // 101, because BN_CLICKED puts 0 in the high word.
      const WORD controlId = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(w->menu));
      callProc(w->parent, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
               reinterpret_cast<LPARAM>(h));
      return 0;
    }
    default:
      return defWindowProc(id, message, wParam, lParam);
  }
}

}  // namespace winsys::detail
