#include "platform/host/web/heard_rows.h"

#include <algorithm>
#include <utility>

namespace host {

void HeardRows::scheduled(std::int64_t first, std::int64_t count, double startSec, double endSec) {
  if (count <= 0) return;
  pieces_.push_back(Piece{first, count, startSec, endSec});
}

void HeardRows::add(std::int64_t frame, const void* owner, std::function<void()> deliver) {
  rows_.push_back(Row{frame, owner, std::move(deliver)});
}

void HeardRows::drop(const void* owner) {
  std::erase_if(rows_, [owner](const Row& r) { return !owner || r.owner == owner; });
  forgetPlayedPieces();
}

std::optional<double> HeardRows::playSec(std::int64_t frame) const {
  // Few pieces are ever kept: those from the oldest held row on.
  for (const Piece& p : pieces_) {
    if (frame >= p.first && frame < p.first + p.count) {
      return p.startSec + (p.endSec - p.startSec) * static_cast<double>(frame - p.first) /
                              static_cast<double>(p.count);
    }
  }
  return std::nullopt;
}

void HeardRows::forgetPlayedPieces() {
  // Rows come in stream order, and a row not yet held starts at or after the
  // end of every piece scheduled so far, so pieces before the first held row
  // are never asked about again.
  while (!pieces_.empty()) {
    const Piece& p = pieces_.front();
    const std::int64_t end = p.first + p.count;
    if (!rows_.empty() && end > rows_.front().frame) break;
    pieces_.pop_front();
  }
}

int HeardRows::deliverHeard(const OutputTime& now) {
  int delivered = 0;
  while (!rows_.empty()) {
    const std::optional<double> at = playSec(rows_.front().frame);
    if (!at || *at > now.outputSec) break;
    // Taken out first: the program may free its song from the callback.
    Row row = std::move(rows_.front());
    rows_.pop_front();
    ++delivered;
    ++delivered_;
    latestMs_ = std::max(latestMs_, (now.outputSec - *at) * 1000.0);
    row.deliver();
  }
  forgetPlayedPieces();
  return delivered;
}

std::optional<double> HeardRows::nextDueMs(const OutputTime& now) const {
  if (rows_.empty()) return std::nullopt;
  const std::optional<double> at = playSec(rows_.front().frame);
  if (!at) return std::nullopt;
  return now.wallMs + (*at - now.outputSec) * 1000.0;
}

}  // namespace host
