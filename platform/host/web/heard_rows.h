// Row callbacks for a host that mixes ahead of what is heard: each row is
// held until the audio output plays its first sample, by the output's own
// clock, so what the program shows keeps time with what is heard.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace host {

// The audio output's clock as heard: at wall time `wallMs` the speakers play
// what was scheduled for the output's second `outputSec`.
struct OutputTime {
  double outputSec = 0;
  double wallMs = 0;
};

class HeardRows {
 public:
  // The output plays stream frames [first, first + count) from its second
  // `startSec` to `endSec`. Pieces come in stream order; one scheduled after
  // an underrun starts later than the one before it ended.
  void scheduled(std::int64_t first, std::int64_t count, double startSec, double endSec);
  // A row that starts at stream frame `frame` was mixed; `deliver` runs once
  // it is heard. Frames never go back.
  void add(std::int64_t frame, const void* owner, std::function<void()> deliver);
  // Forgets the held rows of `owner` (a song freed), or all for nullptr.
  void drop(const void* owner);

  // Runs, in order, every held row heard by `now`; returns how many ran.
  int deliverHeard(const OutputTime& now);
  // Wall time at which the next held row is heard, by the clock as it reads
  // at `now`; none while no row is held or its frame is not yet scheduled.
  std::optional<double> nextDueMs(const OutputTime& now) const;
  std::size_t held() const { return rows_.size(); }
  // Rows delivered so far, and how late the latest of them ran after it was
  // heard, by the output's clock (the host's wake-ups decide this).
  std::int64_t delivered() const { return delivered_; }
  double latestMs() const { return latestMs_; }

 private:
  struct Piece {
    std::int64_t first;
    std::int64_t count;
    double startSec;
    double endSec;
  };
  struct Row {
    std::int64_t frame;
    const void* owner;
    std::function<void()> deliver;
  };
  std::optional<double> playSec(std::int64_t frame) const;
  void forgetPlayedPieces();

  std::deque<Piece> pieces_;
  std::deque<Row> rows_;
  std::int64_t delivered_ = 0;
  double latestMs_ = 0;
};

}  // namespace host
