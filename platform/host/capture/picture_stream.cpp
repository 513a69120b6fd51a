#include "platform/host/capture/picture_stream.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/capture/matroska_writer.h"
#include "platform/host/capture/pipe_feeder.h"
#include "platform/host/capture/rgb_picture.h"
#include "platform/host/capture/yuv_picture.h"

namespace host {
namespace {

constexpr long kPage = 4096;
constexpr long kLargestPipe = 1 << 20;  // what Linux grants anyone by default

// Hands the pages to the pipe, which the reader then copies from.
bool lendAll(int fd, const unsigned char* p, std::size_t size) {
  while (size > 0) {
    iovec part{const_cast<unsigned char*>(p), size};
    const ssize_t n = ::vmsplice(fd, &part, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ScreenRows unite(ScreenRows a, ScreenRows b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.first, b.first), std::max(a.end, b.end)};
}

}  // namespace

PictureStream::PictureStream(int fd, int width, int height, int scale, PictureFormat format,
                             std::size_t maxWaiting)
    : fd_(fd),
      width_(width),
      height_(height),
      scale_(scale),
      format_(format),
      maxWaiting_(maxWaiting < 1 ? 1 : maxWaiting) {
  outWidth_ = format == PictureFormat::Yuv420 ? yuvSide(width, scale) : width * scale;
  outHeight_ = format == PictureFormat::Yuv420 ? yuvSide(height, scale) : height * scale;
  for (Picture& p : pictures_) p.stale = {0, height};
  // Lent pages may change once a whole picture has gone into the pipe after
  // them, so the pipe holds no more than a picture (and as much as allowed,
  // for fewer, larger writes). Anything but a pipe gets copies.
  const auto pictureBytes =
      static_cast<long>(outWidth_) * outHeight_ * (format == PictureFormat::Yuv420 ? 3 : 8) / 2;
  long capacity = kLargestPipe;
  while (capacity > pictureBytes && capacity > kPage) capacity /= 2;
  ::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(capacity));
  const long granted = ::fcntl(fd_, F_GETPIPE_SZ);
  lend_ = granted > 0 && granted <= pictureBytes;
  thread_ = std::thread([this] { run(); });
}

PictureStream::~PictureStream() {
  finish();
}

bool PictureStream::add(const ConstPixels& view, ScreenRows changed, std::int64_t ms) {
  if (view.width != width_ || view.height != height_ || !view.pixels) return false;
  ScreenRows rows{std::max(changed.first, 0), std::min(changed.end, height_)};
  if (!anyAdded_) rows = {0, height_};
  anyAdded_ = true;
  if (rows.empty()) {
    hold(ms);
    return true;
  }
  std::vector<std::uint32_t> copy;
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return failed_ || screensWaiting_ < maxWaiting_; });
    // A failed stream is reported by finish().
    if (failed_ || ending_) return true;
    if (!spare_.empty()) {
      copy = std::move(spare_.back());
      spare_.pop_back();
    }
    ++screensWaiting_;
  }
  const auto rowWords = static_cast<std::size_t>(width_);
  copy.resize(rowWords * static_cast<std::size_t>(rows.end - rows.first));
  for (int y = rows.first; y < rows.end; ++y) {
    std::memcpy(copy.data() + static_cast<std::size_t>(y - rows.first) * rowWords,
                view.pixels + static_cast<std::ptrdiff_t>(y) * view.stridePixels,
                rowWords * sizeof(std::uint32_t));
  }
  std::lock_guard lock(mutex_);
  queue_.push_back(Item{ms, rows.first, std::move(copy)});
  ready_.notify_one();
  return true;
}

void PictureStream::hold(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  if (failed_ || ending_) return;
  queue_.push_back(Item{ms, 0, {}});
  ready_.notify_one();
}

void PictureStream::run() {
  RawVideoTrack track;
  track.width = outWidth_;
  track.height = outHeight_;
  if (format_ == PictureFormat::Yuv420) {
    track.fourcc = {'I', '4', '2', '0'};
    track.bt709Limited = true;
  } else {
    track.fourcc = {'B', 'G', 'R', '\0'};
  }
  const std::vector<unsigned char> head = matroskaHead(track);
  bool ok = writeAll(fd_, head.data(), head.size());
  while (true) {
    std::unique_lock lock(mutex_);
    if (!ok && !failed_) {
      failed_ = true;
      queue_.clear();
      room_.notify_all();
    }
    ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) break;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (ok) ok = take(item);
  }
  const bool last = !(ok && !screen_.empty() && lastMs_ > sentMs_) || write(lastMs_);
  {
    // Said before the pipe closes: its reader may fail the moment it sees
    // the end, and that is no fault of the pictures.
    std::lock_guard lock(mutex_);
    if (!last) failed_ = true;
    closed_ = true;
  }
  ::close(fd_);
}

bool PictureStream::take(Item& item) {
  lastMs_ = item.ms;
  bool changed = false;
  if (!item.pixels.empty()) {
    // Drawing does not always change the picture, and seldom all of it:
    // only the rows that differ are taken and converted again.
    const auto rowWords = static_cast<std::size_t>(width_);
    const bool first = screen_.empty();
    screen_.resize(rowWords * static_cast<std::size_t>(height_));
    const auto given = [&](int y) {
      return item.pixels.data() + static_cast<std::size_t>(y - item.firstRow) * rowWords;
    };
    const auto kept = [&](int y) {
      return screen_.data() + static_cast<std::size_t>(y) * rowWords;
    };
    const auto same = [&](int y) {
      return !first && std::memcmp(given(y), kept(y), rowWords * sizeof(std::uint32_t)) == 0;
    };
    int begin = item.firstRow;
    int end = item.firstRow + static_cast<int>(item.pixels.size() / rowWords);
    while (begin < end && same(begin)) ++begin;
    while (end > begin && same(end - 1)) --end;
    changed = begin < end;
    if (changed) {
      std::memcpy(kept(begin), given(begin),
                  static_cast<std::size_t>(end - begin) * rowWords * sizeof(std::uint32_t));
      for (Picture& p : pictures_) p.stale = unite(p.stale, {begin, end});
    }
    // The copy is free again, while the picture is written.
    std::lock_guard lock(mutex_);
    --screensWaiting_;
    spare_.push_back(std::move(item.pixels));
    room_.notify_one();
  }
  if (screen_.empty()) return true;  // nothing to show yet
  if (changed) {
    // The other picture: the pipe is done with its pages.
    shown_ = shown_ == 0 ? 1 : 0;
    update(pictures_[static_cast<std::size_t>(shown_)]);
  } else if (item.ms - sentMs_ < kMaxPictureGapMs) {
    return true;
  }
  return write(item.ms);
}

void PictureStream::update(Picture& picture) {
  if (picture.stale.empty()) return;
  if (format_ == PictureFormat::Yuv420) {
    toYuv420(screen_.data(), width_, height_, width_, scale_, &picture.bytes, picture.stale.first,
             picture.stale.end);
  } else {
    toEnlargedRgb(screen_.data(), width_, height_, width_, scale_, &picture.bytes,
                  picture.stale.first, picture.stale.end);
  }
  picture.stale = {};
}

bool PictureStream::write(std::int64_t ms) {
  sentMs_ = ms;
  const std::vector<unsigned char>& bytes = pictures_[static_cast<std::size_t>(shown_)].bytes;
  const std::vector<unsigned char> head = matroskaPictureHead(ms, bytes.size());
  return writeAll(fd_, head.data(), head.size()) &&
         (lend_ ? lendAll(fd_, bytes.data(), bytes.size())
                : writeAll(fd_, bytes.data(), bytes.size()));
}

void PictureStream::abort() {
  std::lock_guard lock(mutex_);
  // Everything was sent: the reader failing afterwards is no fault of it.
  if (closed_) return;
  failed_ = true;
  queue_.clear();
  room_.notify_all();
  ready_.notify_one();
}

bool PictureStream::finish() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    ready_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return !failed_;
}

}  // namespace host
