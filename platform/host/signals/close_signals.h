// SIGINT and SIGTERM as requests to close, like closing the window: the
// handlers only note the signal and wake the waiting thread through a pipe.
// Should a second signal come before the first was taken (the program is
// not waiting any more), the process ends the default way, so it can always
// be stopped.
#pragma once

#include <memory>
#include <string>

namespace host {

class CloseSignals {
 public:
  // One at a time per process. Null, with a reason, on failure.
  static std::unique_ptr<CloseSignals> install(std::string* error);
  ~CloseSignals();  // puts the earlier handlers back
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  // Readable once a signal has come.
  int fd() const;
  // True if a signal came since the last call.
  bool take();
  // The number of the signal that came last; 0 before any.
  int last() const;

 private:
  CloseSignals() = default;
};

}  // namespace host
