// Pictures down a pipe to ffmpeg as a streaming Matroska, each with the time
// it is shown from, so an unchanged screen costs nothing until it is sent
// again. A thread of its own compares, converts and writes them: the caller
// only copies the screen.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/run/frame.h"

namespace host {

// The longest a picture stays without being sent again, so that players can
// seek anywhere and find one close by.
constexpr std::int64_t kMaxPictureGapMs = 1000;

// Screen rows first to end - 1; none when end <= first.
struct ScreenRows {
  int first = 0;
  int end = 0;
  bool empty() const { return end <= first; }
};

enum class PictureFormat {
  Yuv420,  // enlarged by the scale and converted here (BT.709, limited range)
  Bgr0,    // the screen's own words, enlarged by the scale
};

class PictureStream {
 public:
  // Takes the descriptor. At most `maxWaiting` screens wait to be written.
  // Into a pipe the pictures are lent rather than copied: the stream must
  // outlive (not only finish before) the reader's reading.
  PictureStream(int fd, int width, int height, int scale, PictureFormat format,
                std::size_t maxWaiting);
  ~PictureStream();
  PictureStream(const PictureStream&) = delete;
  PictureStream& operator=(const PictureStream&) = delete;

  // The screen as shown from `ms` on, sent if it differs from the last one
  // sent. Only `changed` is read, the rest taken to be as before (the first
  // time, all of it); false if its size is not the stream's. Waits while too
  // many screens wait.
  bool add(const ConstPixels& view, ScreenRows changed, std::int64_t ms);
  // The screen is unchanged at `ms`; it is sent again if the last time was
  // kMaxPictureGapMs ago. Nothing is sent before the first add().
  void hold(std::int64_t ms);
  // Gives up from any thread (the reader has failed): add() and hold() stop
  // waiting and take nothing more, and finish() reports a failure unless
  // everything had been written. A write under way ends when the reader
  // closes the pipe.
  void abort();
  // Sends the last picture again if it was not sent at the last time given,
  // so the video lasts until then, writes what waits and closes the pipe.
  // Whether every write succeeded.
  bool finish();

  // The pictures' size as sent.
  int width() const { return outWidth_; }
  int height() const { return outHeight_; }

 private:
  struct Item {
    std::int64_t ms = 0;
    int firstRow = 0;                   // of those in `pixels`
    std::vector<std::uint32_t> pixels;  // whole rows; none: unchanged
  };
  void run();
  // Whether every write for it succeeded.
  bool take(Item& item);
  bool write(std::int64_t ms);

  const int fd_;
  const int width_, height_, scale_;
  const PictureFormat format_;
  const std::size_t maxWaiting_;
  int outWidth_ = 0, outHeight_ = 0;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Item> queue_;
  std::vector<std::vector<std::uint32_t>> spare_;
  std::size_t screensWaiting_ = 0;
  bool anyAdded_ = false;  // the caller's
  bool ending_ = false;
  bool failed_ = false;
  bool closed_ = false;  // the thread has written all it will (and closes the pipe)

  // A picture to send, and the screen rows it does not show as they are.
  struct Picture {
    std::vector<unsigned char> bytes;
    ScreenRows stale;
  };
  void update(Picture& picture);

  // Owned by the thread: the screen as last given; two pictures of it that
  // take turns, so one can be made while the pipe still holds the pages of
  // the other (they are lent to it, not copied); the one last sent, and when.
  std::vector<std::uint32_t> screen_;
  std::array<Picture, 2> pictures_;
  int shown_ = -1;
  bool lend_ = false;
  std::int64_t sentMs_ = 0;
  std::int64_t lastMs_ = 0;
  std::thread thread_;
};

}  // namespace host
