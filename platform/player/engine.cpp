/*
 * Loads module files into songs it owns, keeps one of them playing, and mixes it piece by piece,
 * either for an output's callback or for a host's pull, firing the program's row callback where
 * each row starts. Two mutexes split the work: outputMutex_ serialises opening and closing
 * outputs, while mixMutex_ (taken through Lock) guards the songs and the mixing state. A
 * thread-local flag lets player calls made from inside a row callback, whose thread already holds
 * the mixing lock, skip taking it again. Until init succeeds the rate is 0 and every mix is
 * silence.
 */
#include "platform/player/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/player/module_check.h"
#include "platform/player/silent_output.h"
#include "platform/player/song.h"
#include "platform/trace/trace.h"

namespace player {
namespace {

// Largest piece rendered at once; smaller pieces cost more calls into
// libopenmpt, and row starts never depend on it.
constexpr std::size_t kMaxPiece = 1024;
// 256 MiB: larger files are refused before any parsing.
constexpr long kMaxFileBytes = 256L << 20;

// Set on the thread that runs the program's row callback, which already
// holds the mixing lock: player calls made from the callback must not wait
// for it.
thread_local bool t_inCallback = false;

// Reads in 64 KiB chunks, appending to `bytes`, so up to one chunk past the cap may be read before
// it stops.
bool readFile(const char* name, std::vector<std::uint8_t>* bytes, std::string* reason) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) {
    *reason = std::strerror(errno);
    return false;
  }
  std::uint8_t buffer[65536];
  bool ok = true;
  while (true) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (bytes->size() > static_cast<std::size_t>(kMaxFileBytes)) {
      *reason = "file too large for a module";
      ok = false;
      break;
    }
    // A short read means either the end of the file or an error; ferror tells them apart, and EIO
    // stands in when errno was left at 0.
    if (n < sizeof buffer) {
      if (std::ferror(f)) {
        *reason = std::strerror(errno ? errno : EIO);
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

// Takes mixMutex_ unless this thread is inside a row callback, whose mix already holds it; without
// this, such a call would deadlock.
class Engine::Lock {
 public:
  explicit Lock(Engine& e) : lock_(e.mixMutex_, std::defer_lock) {
    if (!t_inCallback) lock_.lock();
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

Engine& Engine::instance() {
  static Engine engine;
  return engine;
}

// Returns 1 on success and 0 on failure; a rate outside 8000 to 192000 Hz or no channels fails,
// and the flags are ignored.
int Engine::init(int rate, int channels, unsigned /*flags*/) {
  if (rate < 8000 || rate > 192000 || channels < 1) return 0;
  // Closing from the callback would wait for the very thread it runs on.
  if (t_inCallback) return 0;
  std::lock_guard<std::mutex> outputLock(outputMutex_);
  // The old output is closed before Lock is taken: closing a device waits for its audio thread,
  // and that thread may itself be waiting in mixForOutput for the mixing lock.
  closeOutput();
  {
    Lock lock(*this);
    rate_ = rate;
    // Clears the rendered piece, so no samples made at the old rate are handed out at the new one.
    pieceFrames_ = pieceUsed_ = 0;
    pieceRow_ = -1;
  }
  silent_ = false;
  // Only Device mode opens an output: through the opener that useSoundDevice installs, or else a
  // silent real-time output. In the pull modes output_ stays null.
  if (mode_ == OutputMode::Device) {
    std::string error;
    if (deviceOpener_) {
      output_ = deviceOpener_(rate, *this, &error);
    } else {
      error = "this program was built without one";
    }
    if (!output_) {
      std::fprintf(stderr, "player: no audio device (%s); playing on without sound\n",
                   error.c_str());
      silent_ = true;
      output_ = startSilentOutput(rate, *this);
    }
  }
  {
    // Songs loaded before now follow too: a mix nobody hears costs for
    // nothing.
    Lock lock(*this);
    for (const auto& song : songs_) song->stream->setHeard(heard());
  }
  if (mode_ != OutputMode::Device) return 1;
  // With no output at all the rate goes back to 0, so mixes stay silent.
  if (!output_) {
    Lock lock(*this);
    rate_ = 0;
    return 0;
  }
  // From now on pull() hands out silence, since the output mixes the stream itself; this holds for
  // the silent output too.
  deviceOpen_ = true;
  return 1;
}

void Engine::setDeviceOpener(DeviceOpener opener) {
  std::lock_guard<std::mutex> outputLock(outputMutex_);
  deviceOpener_ = opener;
}

// The caller holds outputMutex_.
void Engine::closeOutput() {
  deviceOpen_ = false;
  output_.reset();
}

void Engine::close() {
  // From a callback it does nothing, for the same reason as in init.
  if (t_inCallback) return;
  std::lock_guard<std::mutex> outputLock(outputMutex_);
  closeOutput();
  Lock lock(*this);
  rate_ = 0;
}

// On any failure it returns null after saying why on stderr, and the song is never registered;
// damage found by moduleDamage only warns.
FMUSIC_MODULE* Engine::loadSong(const char* name) {
  if (!name) {
    std::fprintf(stderr, "player: cannot load a song without a file name\n");
    return nullptr;
  }
  auto song = std::make_unique<FMUSIC_MODULE>();
  song->name = name;
  std::string reason;
  if (!readFile(name, &song->bytes, &reason)) {
    std::fprintf(stderr, "player: cannot load %s: %s\n", name, reason.c_str());
    return nullptr;
  }
  song->stream = RowStream::open(song->bytes, heard(), &reason);
  if (!song->stream) {
    std::fprintf(stderr, "player: cannot load %s: not a module that can be played (%s)\n", name,
                 reason.c_str());
    return nullptr;
  }
  if (const std::string damage = moduleDamage(song->bytes); !damage.empty()) {
    std::fprintf(stderr, "player: warning: %s is damaged: %s; it plays as far as it goes\n", name,
                 damage.c_str());
  }
  Lock lock(*this);
  songs_.push_back(std::move(song));
  return songs_.back().get();
}

// Checks a handle against the owned songs, so a freed or foreign pointer is refused; the caller
// holds the lock.
bool Engine::known(FMUSIC_MODULE* song) const {
  return song && std::any_of(songs_.begin(), songs_.end(),
                             [song](const auto& s) { return s.get() == song; });
}

// The caller holds the lock; it also drops any pending first-row redelivery.
void Engine::stopPlaying() {
  playing_ = nullptr;
  pieceFrames_ = pieceUsed_ = 0;
  pieceRow_ = -1;
  rowsSincePlay_ = 0;
  firstRowMissed_ = redeliverFirstRow_ = false;
}

int Engine::playSong(FMUSIC_MODULE* song) {
  std::unique_ptr<RowStream> fresh;
  {
    Lock lock(*this);
    if (!known(song)) return 0;
    if (playing_ == song) return 1;
    // A stream that has not yet moved is reused as it is; playing the same song again returns 1
    // without restarting it.
    if (song->stream->position() == 0) {
      stopPlaying();
      playing_ = song;
      return 1;
    }
  }
  // Played before: start again from a new stream, built outside the lock so
  // the output never waits on it. The bytes were read once already.
  fresh = RowStream::open(song->bytes, heard(), nullptr);
  if (!fresh) return 0;
  Lock lock(*this);
  // Rechecked after relocking: the song may have been freed, or started by another call, while the
  // stream was being built.
  if (!known(song)) return 0;
  if (playing_ == song) return 1;
  song->stream = std::move(fresh);
  stopPlaying();
  playing_ = song;
  return 1;
}

int Engine::setRowCallback(FMUSIC_MODULE* song, FMUSIC_CALLBACK callback, int rowstep) {
  Lock lock(*this);
  if (!known(song)) return 0;
  // A rowstep below 1 clears the callback.
  song->callback = rowstep >= 1 ? callback : nullptr;
  song->rowstep = rowstep >= 1 ? rowstep : 0;
  // If the first row of this play has passed with no callback set, and no later row has started,
  // it is queued for delivery at the next mix. That way a callback set just after playSong still
  // sees the first row.
  if (song == playing_ && firstRowMissed_ && rowsSincePlay_ == 1 && song->callback) {
    firstRowMissed_ = false;
    redeliverFirstRow_ = true;
  }
  return 1;
}

int Engine::freeSong(FMUSIC_MODULE* song) {
  std::unique_ptr<FMUSIC_MODULE> doomed;
  {
    Lock lock(*this);
    auto it = std::find_if(songs_.begin(), songs_.end(),
                           [song](const auto& s) { return s.get() == song; });
    if (!song || it == songs_.end()) return 0;
    if (playing_ == song) stopPlaying();
    // Destroyed when `doomed` leaves scope, after the lock is released, unless the call came from
    // a callback; then mixLocked frees it once the callback's mix is done.
    doomed = std::move(*it);
    songs_.erase(it);
    // The mixer below this callback still looks at the song; let it finish.
    if (t_inCallback) released_.push_back(std::move(doomed));
  }
  return 1;
}

void Engine::setRowObserver(std::function<void(std::int64_t)> observer) {
  Lock lock(*this);
  observer_ = std::move(observer);
}

int Engine::rate() {
  Lock lock(*this);
  return rate_;
}

std::int64_t Engine::playingLengthMs() {
  Lock lock(*this);
  if (!playing_ || !playing_->stream) return 0;
  return static_cast<std::int64_t>(playing_->stream->lengthSeconds() * 1000.0);
}

void Engine::pull(std::int16_t* out, std::size_t frames) {
  if (deviceOpen_ || t_inCallback) {
    // The device owns the stream, and a callback sits inside a mix: a pull
    // must not steal from either.
    std::fill(out, out + 2 * frames, std::int16_t{0});
    return;
  }
  Lock lock(*this);
  mixLocked(out, frames);
}

void Engine::mixForOutput(std::int16_t* out, std::size_t frames) {
  Lock lock(*this);
  mixLocked(out, frames);
}

std::size_t Engine::mixAheadForOutput(std::int16_t* out, std::size_t frames) {
  Lock lock(*this);
  // Mixes only up to the next row that would fire a callback, or up to a pending redelivery, and
  // returns how many frames it mixed; it returns 0 when there is no callback to wait for.
  if (!playing_ || !playing_->callback || rate_ == 0) return 0;
  return mixLocked(out, frames, true);
}

bool Engine::calls(const FMUSIC_MODULE* song, int row) {
  // With rowstep 4, rows 0, 4, 8 and so on fire.
  return song->callback && song->rowstep >= 1 && row % song->rowstep == 0;
}

void Engine::deliver(FMUSIC_MODULE* song, int row, std::int64_t frame) {
  if (!calls(song, row)) return;
  // The observer sees the row's frame before the callback runs; t_inCallback is set around the
  // callback so that nested player calls skip the lock.
  if (observer_) observer_(frame);
  trace::deliverRowCallback();
  t_inCallback = true;
  song->callback(song, static_cast<unsigned char>(row));
  t_inCallback = false;
}

std::size_t Engine::mixLocked(std::int16_t* out, std::size_t frames, bool beforeCallback) {
  if (piece_.size() < 2 * kMaxPiece) piece_.resize(2 * kMaxPiece);
  // Frames counted before this call; a row starting after `done` frames of it falls at base +
  // done, e.g. 48000 + 512 = 48512.
  const std::int64_t base = framesMixed_.load(std::memory_order_relaxed);
  std::size_t done = 0;
  while (done < frames) {
    FMUSIC_MODULE* song = playing_;
    if (!song || rate_ == 0) {
      if (beforeCallback) break;
      std::fill(out + 2 * done, out + 2 * frames, std::int16_t{0});
      done = frames;
      break;
    }
    if (beforeCallback && redeliverFirstRow_) break;
    if (redeliverFirstRow_) {
      redeliverFirstRow_ = false;
      deliver(song, firstRow_, base + static_cast<std::int64_t>(done));
      continue;
    }
    // A new piece is rendered once the current one is used up; a rowAtStart of 0 or more is taken
    // to mean a row begins at the piece's first frame.
    if (pieceUsed_ == pieceFrames_) {
      RowStream::Piece p = song->stream->render(rate_, piece_.data(), kMaxPiece);
      pieceFrames_ = p.frames;
      pieceUsed_ = 0;
      pieceRow_ = p.rowAtStart;
    }
    // The row is handled before any frame of the piece is copied; resetting pieceRow_ ensures it
    // fires only once even when the loop comes round again.
    if (pieceUsed_ == 0 && pieceRow_ >= 0) {
      if (beforeCallback && calls(song, pieceRow_)) break;
      const int row = pieceRow_;
      pieceRow_ = -1;
      if (++rowsSincePlay_ == 1) {
        firstRow_ = row;
        firstRowMissed_ = !song->callback;
      } else {
        firstRowMissed_ = false;
      }
      deliver(song, row, base + static_cast<std::int64_t>(done));
      // The callback stopped or switched the song, so the old piece's frames must not be copied;
      // the loop starts over from the new state.
      if (playing_ != song) continue;  // the callback stopped or changed the song
    }
    const std::size_t n = std::min(frames - done, pieceFrames_ - pieceUsed_);
    std::copy_n(piece_.data() + 2 * pieceUsed_, 2 * n, out + 2 * done);
    pieceUsed_ += n;
    done += n;
  }
  // Advances by the frames actually written, which is fewer than asked for when a before-callback
  // mix stops early.
  framesMixed_.store(base + static_cast<std::int64_t>(done), std::memory_order_release);
  // Songs freed from inside a callback are destroyed only once no callback is on this thread's
  // stack.
  if (!t_inCallback) released_.clear();
  return done;
}

int Engine::outputBufferFrames() {
  std::lock_guard<std::mutex> outputLock(outputMutex_);
  // 0 with no output, as in the pull modes.
  return output_ ? output_->bufferFrames() : 0;
}

int Engine::inexactRows() {
  Lock lock(*this);
  return playing_ ? playing_->stream->inexactRows() : 0;
}

}  // namespace player
