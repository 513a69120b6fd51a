// Numbered PNG frames written into a directory while the program runs: the
// screen is copied at once, encoded on worker threads, and the files are
// written in order by one writer thread. The bytes are those of encodePng,
// whichever thread made them.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/run/frame.h"

namespace host {

// frame-000000.png, frame-000001.png, ...
std::string frameFileName(std::int64_t index);
// What a frame file is called while it is written.
inline constexpr const char* kPartSuffix = ".part";
// Whether `name` is one of the frame files (or one left half written).
bool isFrameFileName(const std::string& name);

class FrameWriter {
 public:
  // `encoders` worker threads (at least one); at most `maxInFlight` frames
  // (at least one) are held between add() and their file being written.
  FrameWriter(std::string directory, unsigned encoders, std::size_t maxInFlight);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues the next frame. With `changed` false the previous frame's file is
  // written again and `view` is not read. Waits while too many frames are in
  // flight. False once anything has failed (see finish).
  bool add(const ConstPixels& view, bool changed);
  // Writes what is queued and stops the threads. False, with the first
  // failure, if a frame could not be encoded or written.
  bool finish(std::string* error);

  // Files written, and pictures encoded for them (the others repeated a
  // picture or were found among the recent ones).
  std::int64_t writtenCount() const;
  std::int64_t encodedCount() const;

 private:
  using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
  using Hash = std::array<std::uint64_t, 2>;
  struct Job {
    std::int64_t index = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  // A recently encoded picture, found again by its pixels' hash.
  struct Recent {
    Hash hash{};
    Bytes bytes;
    std::uint64_t lastUse = 0;
  };

  void encodeLoop();
  void writeLoop();
  Bytes encode(Job& job);
  void failLocked(const std::string& message);

  const std::string directory_;
  const std::size_t maxInFlight_;

  mutable std::mutex mutex_;
  std::condition_variable jobReady_;     // encoders wait for a job
  std::condition_variable resultReady_;  // the writer waits for the next frame
  std::condition_variable room_;         // add() waits for room
  std::deque<Job> jobs_;
  // Encoded frames by index; a null entry repeats the frame before it.
  std::map<std::int64_t, Bytes> done_;
  std::vector<std::vector<std::uint32_t>> spare_;  // pixel buffers to reuse
  std::vector<Recent> recent_;
  std::uint64_t useClock_ = 0;
  std::int64_t nextIndex_ = 0;  // of the next add()
  std::int64_t written_ = 0;    // frames whose file is written (or given up)
  std::int64_t encoded_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::string error_;

  std::vector<std::thread> encoders_;
  std::thread writer_;
};

}  // namespace host
