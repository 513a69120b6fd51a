/*
 * Writes numbered PNG frame files in index order while the caller keeps running. add() copies the
 * screen into a Job on the caller's thread and queues it. Encoder threads take jobs, reuse the PNG
 * of a recently seen picture found by its hash or encode a new one, and file the bytes in done_
 * under the frame's index. The single writer thread takes done_ entries strictly in index order
 * and writes each file. All shared state sits under one mutex, with three condition variables; the
 * first failure stops every thread, and finish() must run before the threads can end.
 */
#include "platform/host/capture/frame_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/winsys/gdi/png.h"

// Header only, every function inlined: no library to link, here or in the
// browser build.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace host {
namespace {

// Distinct pictures remembered: the demo's loops bring a picture back about
// a second later, some thirty pictures on.
constexpr std::size_t kRecentPictures = 64;

// XXH3's 128 bits over the pixels, seeded with the size: equal hashes stand
// for equal pictures (a false match is about 2^-128 likely).
std::array<std::uint64_t, 2> hashPicture(const std::vector<std::uint32_t>& px, int width,
                                         int height) {
  // Width goes in the high 32 bits and height in the low, so 640x480 seeds with 640<<32 | 480, and
  // a 2x3 and a 3x2 picture with the same pixels hash differently.
  const std::uint64_t seed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32) |
                             static_cast<std::uint32_t>(height);
  const XXH128_hash_t h = XXH3_128bits_withSeed(px.data(), px.size() * sizeof px[0], seed);
  return {h.low64, h.high64};
}

// Under a temporary name first: a frame file that exists is complete, even
// when the disk filled while it was written.
bool writeWhole(const std::string& path, const std::vector<unsigned char>& bytes,
                std::string* error) {
  // The bytes go to path plus ".part", and the final name appears only through the rename below.
  const std::string part = path + kPartSuffix;
  std::error_code ec;
  if (!winsys::gdi::writeFile(part, bytes, error)) {
    // The error names the temporary file; it is rewritten to name the frame the user asked for.
    if (const std::size_t at = error->find(part); at != std::string::npos) {
      error->replace(at, part.size(), path);
    }
    std::filesystem::remove(part, ec);
    return false;
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    *error = "cannot write " + path + ": " + ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

// Zero-padded to six digits: index 42 gives frame-000042.png. Past 999999 the name just grows
// longer, which isFrameFileName still accepts.
std::string frameFileName(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

// One trailing ".part" is stripped, then the name needs "frame-", at least six characters, ".png",
// and only digits in between: "frame-000042.png.part" matches, "frame-12.png" is too short.
bool isFrameFileName(const std::string& name) {
  std::string_view rest(name);
  const std::string_view part(kPartSuffix);
  if (rest.size() > part.size() && rest.substr(rest.size() - part.size()) == part) {
    rest.remove_suffix(part.size());
  }
  constexpr std::string_view kHead = "frame-", kTail = ".png";
  if (rest.size() < kHead.size() + 6 + kTail.size() || rest.substr(0, kHead.size()) != kHead ||
      rest.substr(rest.size() - kTail.size()) != kTail) {
    return false;
  }
  rest = rest.substr(kHead.size(), rest.size() - kHead.size() - kTail.size());
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The threads start at once and wait on jobReady_ and resultReady_. They see every member already
// built, because the body runs after all initialisers.
FrameWriter::FrameWriter(std::string directory, unsigned encoders, std::size_t maxInFlight)
    : directory_(std::move(directory)), maxInFlight_(std::max<std::size_t>(1, maxInFlight)) {
  for (unsigned i = 0; i < std::max(1u, encoders); ++i) {
    encoders_.emplace_back([this] { encodeLoop(); });
  }
  writer_ = std::thread([this] { writeLoop(); });
}

// Joins the threads if finish() was not called; a second finish() finds nothing to join and
// returns the same result.
FrameWriter::~FrameWriter() {
  std::string ignored;
  finish(&ignored);
}

bool FrameWriter::add(const ConstPixels& view, bool changed) {
  std::unique_lock lock(mutex_);
  // Blocks while maxInFlight_ frames sit between add() and their file: with a limit of 4,
  // nextIndex_ 10 and written_ 6, it waits for the writer.
  room_.wait(lock, [this] {
    return failed_ || static_cast<std::size_t>(nextIndex_ - written_) < maxInFlight_;
  });
  // Once finish() has set stopping_, no more frames are taken.
  if (failed_ || stopping_) return false;
  const std::int64_t index = nextIndex_++;
  // An unchanged frame skips the encoders and goes straight to done_ as a null entry, which the
  // writer fills with the previous bytes. Frame 0 is always encoded because nothing comes before
  // it.
  if (!changed && index > 0) {
    done_.emplace(index, nullptr);
    resultReady_.notify_one();
    return true;
  }
  Job job;
  job.index = index;
  job.width = std::max(0, view.width);
  job.height = std::max(0, view.height);
  if (!spare_.empty()) {
    job.pixels = std::move(spare_.back());
    spare_.pop_back();
  }
  // The lock is released for the copy so encoders and the writer keep going meanwhile.
  lock.unlock();
  // The copy is the one thing done on the caller's thread.
  const auto w = static_cast<std::size_t>(job.width);
  job.pixels.resize(w * static_cast<std::size_t>(job.height));
  // Rows are copied one by one because the view's stride may be wider than its width.
  for (int y = 0; view.pixels && y < job.height; ++y) {
    const std::uint32_t* row = view.pixels + static_cast<std::size_t>(y) * view.stridePixels;
    std::copy_n(row, w, job.pixels.data() + static_cast<std::size_t>(y) * w);
  }
  // Empty pixels are later passed to encodePng as a null pointer.
  if (!view.pixels) job.pixels.clear();
  lock.lock();
  jobs_.push_back(std::move(job));
  jobReady_.notify_one();
  return true;
}

// The hash is taken outside the lock. A hit returns the stored bytes and marks them as just used.
// A miss encodes outside the lock and then stores the result.
FrameWriter::Bytes FrameWriter::encode(Job& job) {
  const Hash hash = hashPicture(job.pixels, job.width, job.height);
  {
    std::lock_guard lock(mutex_);
    for (Recent& r : recent_) {
      if (r.hash == hash) {
        r.lastUse = ++useClock_;
        return r.bytes;
      }
    }
  }
  std::string error;
  auto bytes = std::make_shared<std::vector<unsigned char>>(winsys::gdi::encodePng(
      job.pixels.empty() ? nullptr : job.pixels.data(), job.width, job.height, job.width, &error));
  // An empty result from encodePng counts as a failure.
  if (bytes->empty()) {
    std::lock_guard lock(mutex_);
    failLocked("--frames: " + error);
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  // Counts real encodes only; recent-picture hits and repeats are not counted.
  ++encoded_;
  Recent entry{hash, bytes, ++useClock_};
  // When full, the entry with the smallest lastUse, the least recently used, is replaced.
  if (recent_.size() < kRecentPictures) {
    recent_.push_back(std::move(entry));
  } else {
    *std::min_element(recent_.begin(), recent_.end(), [](const Recent& x, const Recent& y) {
      return x.lastUse < y.lastUse;
    }) = std::move(entry);
  }
  return bytes;
}

void FrameWriter::encodeLoop() {
  while (true) {
    std::unique_lock lock(mutex_);
    jobReady_.wait(lock, [this] { return stopping_ || failed_ || !jobs_.empty(); });
    // While stopping, jobs still queued are drained before the thread ends; a failure ends it at
    // once.
    if (failed_ || jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Bytes bytes = encode(job);
    lock.lock();
    // Null bytes means encode() already failed and called failLocked.
    if (!bytes) return;
    // The pixel buffer goes back to spare_ for add() to reuse.
    spare_.push_back(std::move(job.pixels));
    done_.emplace(job.index, std::move(bytes));
    resultReady_.notify_one();
  }
}

void FrameWriter::writeLoop() {
  Bytes last;
  while (true) {
    std::unique_lock lock(mutex_);
    // Waits for the next index in order, not for any finished frame, so later frames wait in done_
    // until the earlier ones arrive.
    resultReady_.wait(lock, [this] {
      return failed_ || done_.count(written_) != 0 || (stopping_ && written_ == nextIndex_);
    });
    if (failed_ || done_.count(written_) == 0) return;
    const std::int64_t index = written_;
    auto node = done_.extract(index);
    lock.unlock();
    // A null entry keeps `last`, so the previous picture's bytes are written again under the new
    // name.
    if (node.mapped()) last = std::move(node.mapped());
    std::string error;
    const std::string path = (std::filesystem::path(directory_) / frameFileName(index)).string();
    const bool wrote = last && writeWhole(path, *last, &error);
    lock.lock();
    if (!wrote) {
      failLocked("--frames: " + (last ? error : "nothing to repeat for " + path));
      return;
    }
    // Raising written_ frees room, and one waiting add() is woken.
    ++written_;
    room_.notify_one();
  }
}

// Only the first message is kept. Queued jobs are dropped, and every waiter is woken so it sees
// failed_ and returns.
void FrameWriter::failLocked(const std::string& message) {
  if (!failed_) error_ = message;
  failed_ = true;
  jobs_.clear();
  jobReady_.notify_all();
  resultReady_.notify_all();
  room_.notify_all();
}

bool FrameWriter::finish(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobReady_.notify_all();
    resultReady_.notify_all();
  }
  // Encoders are joined before the writer, so every frame they file is in done_ by the time the
  // writer finishes draining.
  for (std::thread& t : encoders_) {
    if (t.joinable()) t.join();
  }
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  if (failed_) *error = error_;
  return !failed_;
}

std::int64_t FrameWriter::writtenCount() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::int64_t FrameWriter::encodedCount() const {
  std::lock_guard lock(mutex_);
  return encoded_;
}

}  // namespace host
