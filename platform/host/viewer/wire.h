// The messages between a viewer and the processes that run its program (one
// engine running, checkpoints waiting), over a local stream socket. Both
// ends are the same build on the same machine, so records travel as they
// lie in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/core/timed_input.h"

namespace host::wire {

enum class Type : std::uint32_t {
  // viewer -> engine
  Limit = 1,  // i64: the clock may go up to this instant; i64: the ring is
              // free up to this position
  Input,      // Event: the viewer's input, stamped by the engine
  Spawn,      // Spawn + a socket: a checkpoint starts an engine on it
  Ring,       // + a PictureRing's memory, for the engine's pictures
  // engine -> viewer
  Rate,        // i32: the sound's sample rate
  Picture,     // PictureHeader, rectangles, their pixels row by row (here or
               // in the ring)
  Sound,       // i64 first sample, then interleaved stereo frames
  Scene,       // SceneMark
  Accepted,    // Event, with the instant the program receives it
  Dropped,     // i64: the replayed input after this instant was dropped
  Checkpoint,  // CheckpointNote + its socket
  Ready,       // i64: the engine stands at the instant it was sent to
  Title,       // the main window's caption
  Ended,       // Ending
  Started,     // i32: the engine's process, to stop it by
  Length,      // i64 instant, i64 ms: the song plays from about then, this long
  // viewer -> engine
  Share,  // ShareOrder: draw in the viewer's shared screen from now on, or stop
  // engine -> viewer
  Shared,  // u8: whether the engine now draws in the shared screen
};

struct Event {
  std::int64_t ms = 0;
  std::int32_t kind = 0;  // InputEvent::Kind
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t vk = 0;
  std::uint8_t down = 0;
  std::uint8_t alt = 0;
};

struct Spawn {
  std::int64_t seekMs = 0;  // sends nothing before this instant
  // A scout runs ahead of the viewer as fast as it goes, up to this
  // instant, leaving checkpoints and scene marks, and shows and plays
  // nothing; 0 for an engine the viewer watches.
  std::int64_t scoutUntilMs = 0;
  std::uint32_t eventCount = 0;  // Events follow: input after the checkpoint
  // 0 when nobody hears the sound: the first engine then mixes it the cheap
  // way and sends none (its copies mix as it does).
  std::uint8_t soundHeard = 1;
};

struct PictureHeader {
  std::int64_t ms = 0;
  std::int64_t ringAt = -1;  // where the pixels lie in the ring; -1: they follow
  std::uint32_t rectCount = 0;
  std::uint8_t whole = 0;  // the whole screen, at a seek
  // Drawn where the viewer shows it (the shared screen): no pixels come.
  std::uint8_t inPlace = 0;
};

// The memory the viewer shows from, to draw the screen in: a System V
// segment, and the pixels between row starts. A segment of -1 takes the
// screen back.
struct ShareOrder {
  std::int32_t segment = -1;
  std::int32_t stridePixels = 0;
};

struct Rect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SceneMark {
  std::int64_t ms = 0;
  std::int32_t scene = 0;
};

struct CheckpointNote {
  std::int64_t ms = 0;
  std::int32_t pid = 0;
};

struct Ending {
  std::int64_t ms = 0;
  std::int32_t code = 0;
  std::uint8_t traceWritten = 1;
};

// Bytes as received: not cleared first, since every one is written.
class Bytes {
 public:
  void resize(std::size_t size) {
    if (size > capacity_) {
      data_.reset(new std::uint8_t[size]);
      capacity_ = size;
    }
    size_ = size;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return data_.get(); }
  const std::uint8_t* end() const { return data_.get() + size_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Message {
  Type type{};
  Bytes body;
  int fd = -1;  // a socket that came with it, now the receiver's to close

  template <typename T>
  T as(std::size_t offset = 0) const {
    T value{};
    if (offset + sizeof(T) <= body.size())
      __builtin_memcpy(&value, body.data() + offset, sizeof(T));
    return value;
  }
};

// A message being put together.
class Out {
 public:
  explicit Out(Type type, std::size_t expected = 0) : type_(type) { body_.reserve(expected); }
  template <typename T>
  Out& put(const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    body_.insert(body_.end(), p, p + sizeof(T));
    return *this;
  }
  Out& bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    body_.insert(body_.end(), p, p + size);
    return *this;
  }
  Type type() const { return type_; }
  const std::vector<std::uint8_t>& body() const { return body_; }

 private:
  Type type_;
  std::vector<std::uint8_t> body_;
};

Event toWire(const InputEvent& event);
InputEvent fromWire(const Event& event);

// False once the other end is gone. `fd` (if not -1) travels with it.
bool send(int socket, const Out& message, int fd = -1);
// Blocks for the next message; false once the other end is gone or sent
// something that is not a message.
bool receive(int socket, Message* message);
// Whether a message (or the other end's going) is waiting.
bool readable(int socket, int timeoutMs = 0);

}  // namespace host::wire
