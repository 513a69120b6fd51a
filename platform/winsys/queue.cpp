/*
 * Runs the message queue, which getMessage serves in this order of priority: sent messages, posted
 * messages and queued input, a pending quit, paint requests, then timers. Sent messages are
 * delivered directly inside getMessage; everything else is returned to the caller as a MSG for
 * dispatch. When nothing is ready and blocking is allowed, the host waits until the earliest timer
 * is due.
 */
#include <algorithm>

#include "platform/trace/trace.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {

LRESULT callProc(Id id, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = find(id);
  if (!w) return 0;
  WNDPROC proc = w->cls->proc;
  // Only windows of application classes are traced, and only while tracing is active.
  if (w->cls->kind == ClassKind::App && trace::active()) {
    trace::deliverWndProc(toHandle(id), message, wParam, lParam);
  }
  return proc(toHandle(id), message, wParam, lParam);
}

void postMessage(Id id, UINT message, WPARAM wParam, LPARAM lParam) {
  Queued q;
  q.window = id;
  q.message = message;
  q.wParam = wParam;
  q.lParam = lParam;
  sys().posted.push_back(q);
}

void postQuit(int code) {
  Sys& s = sys();
  // quitSeen stays set after the quit is taken, and quitPosted reports it; quitPending clears when
  // getMessage takes the quit.
  s.quitPending = true;
  s.quitSeen = true;
  s.quitCode = code;
}

UINT_PTR setTimer(Id id, UINT_PTR timerId, UINT elapse, TIMERPROC proc) {
  Sys& s = sys();
  // A zero period would starve everything else; classic systems clamp too.
  const std::int64_t period = std::max<std::int64_t>(elapse, 10);
  for (Timer& t : s.timers) {
    // Setting an existing window and id pair restarts that timer with the new period and procedure
    // instead of adding a second timer.
    if (t.window == id && t.id == timerId) {
      t.period = period;
      t.due = now() + period;
      t.proc = proc;
      // An id of 0 is reported as 1.
      return timerId ? timerId : 1;
    }
  }
  s.timers.push_back(Timer{id, timerId, period, now() + period, proc, s.timerSeq++});
  return timerId ? timerId : 1;
}

bool killTimer(Id id, UINT_PTR timerId) {
  auto& t = sys().timers;
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const Timer& x) { return x.window == id && x.id == timerId; });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

void killTimersOf(Id id) {
  auto& t = sys().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == id; }),
          t.end());
}

std::int64_t earliestTimer() {
  // Returns kNoDeadline when there are no timers.
  std::int64_t best = kNoDeadline;
  for (const Timer& t : sys().timers) {
    if (best == kNoDeadline || t.due < best) best = t.due;
  }
  return best;
}

namespace {

// The due timer that fires first (earliest due, then oldest), or null.
Timer* dueTimer() {
  Timer* best = nullptr;
  const std::int64_t t = now();
  for (Timer& x : sys().timers) {
    if (x.due > t) continue;
    if (!best || x.due < best->due || (x.due == best->due && x.seq < best->seq)) best = &x;
  }
  return best;
}

void fill(MSG* msg, Id id, UINT message, WPARAM wParam, LPARAM lParam) {
  const Sys& s = sys();
  msg->hwnd = toHandle(id);
  msg->message = message;
  msg->wParam = wParam;
  msg->lParam = lParam;
  msg->time = static_cast<DWORD>(now());
  msg->pt = POINT{s.mouseX, s.mouseY};
}

}  // namespace

Got getMessage(MSG* msg, bool block, bool takeQuit) {
  Sys& s = sys();
  for (;;) {
    while (!s.sent.empty()) {
      const Queued q = s.sent.front();
      s.sent.pop_front();
      callProc(q.window, q.message, q.wParam, q.lParam);
    }
    bool handledInput = false;
    while (!s.posted.empty()) {
      const Queued q = s.posted.front();
      s.posted.pop_front();
      if (q.input != InputType::None) {
        // Input that yields no message still ends this pass, so any sent messages it caused are
        // delivered before the next posted one.
        if (translateInput(q, msg)) return Got::Message;
        handledInput = true;
        break;  // handling it may have sent or posted messages
      }
      // Posted messages for windows destroyed since posting are dropped; messages for id 0 pass
      // through.
      if (q.window != 0 && !find(q.window)) continue;
      fill(msg, q.window, q.message, q.wParam, q.lParam);
      return Got::Message;
    }
    if (handledInput) continue;
    if (s.quitPending) {
      // With takeQuit false the quit stays pending, and every later call keeps returning Quit.
      if (!takeQuit) return Got::Quit;
      s.quitPending = false;
      fill(msg, 0, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
      return Got::Quit;
    }
    if (const Id id = nextPaintWindow()) {
      fill(msg, id, WM_PAINT, 0, 0);
      return Got::Message;
    }
    if (Timer* t = dueTimer()) {
      fill(msg, t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
      // Late ticks are dropped: the next one keeps the cadence.
      const std::int64_t late = now() - t->due;
      // With due 100, period 30 and now 175, late is 75, so due moves to 100 + 3*30 = 190 and the
      // missed ticks are skipped.
      t->due += (late / t->period + 1) * t->period;
      return Got::Message;
    }
    if (!block) return Got::Nothing;
    // Waits until the earliest timer, or with kNoDeadline when no timer exists.
    s.host->waitUntil(earliestTimer());
  }
}

LRESULT dispatch(const MSG& msg) {
  const Id id = toId(msg.hwnd);
  // A timer with a procedure calls that procedure directly with the message time, bypassing the
  // window procedure; the call is skipped when its window is gone.
  if (msg.message == WM_TIMER && msg.lParam != 0) {
    if (id != 0 && !find(id)) return 0;
    reinterpret_cast<TIMERPROC>(msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
    return 0;
  }
  if (!find(id)) return 0;
  const LRESULT r = callProc(id, msg.message, msg.wParam, msg.lParam);
  if (msg.message == WM_PAINT) {
    // A procedure that did not validate would get WM_PAINT forever.
    if (Window* w = find(id)) {
      w->invalid.clear();
    }
  }
  return r;
}

}  // namespace winsys::detail
