// The seven calls: each forwards to the installed player and, while a trace
// is written, logs itself on return.
#include "platform/player.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/player/control.h"
#include "platform/player/engine.h"
#include "platform/trace/trace.h"

namespace player {
namespace {

// getVersion answers a fixed 3.2. Every other call goes to the Engine singleton.
class RealPlayer : public Api {
 public:
  float getVersion() override { return 3.2f; }
  int init(int mixrate, int channels, unsigned flags) override {
    return Engine::instance().init(mixrate, channels, flags);
  }
  FMUSIC_MODULE* loadSong(const char* name) override { return Engine::instance().loadSong(name); }
  int playSong(FMUSIC_MODULE* mod) override { return Engine::instance().playSong(mod); }
  int setRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK cb, int rowstep) override {
    return Engine::instance().setRowCallback(mod, cb, rowstep);
  }
  int freeSong(FMUSIC_MODULE* mod) override { return Engine::instance().freeSong(mod); }
  void close() override { Engine::instance().close(); }
};

RealPlayer g_real;
// Starts at the real player. The release store in setApi pairs with the acquire load in api(), so
// a thread calling through a replacement sees that replacement fully built.
std::atomic<Api*> g_api{&g_real};

Api& api() {
  return *g_api.load(std::memory_order_acquire);
}

// Songs appear in the trace as serial numbers in order of first sight, not as
// addresses, so that two runs write the same trace.
class SongIds {
 public:
  // A null song is written as 0, so ids start at 1. try_emplace keeps an existing id and advances
  // next_ only on first sight: the first song gets 1, a second gets 2, and the first seen again is
  // still 1.
  trace::Arg arg(const FMUSIC_MODULE* song) {
    if (!song) return trace::Arg(0);
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = ids_.try_emplace(song, next_);
    if (added) ++next_;
    return trace::Arg(it->second);
  }
  void forget(const FMUSIC_MODULE* song) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.erase(song);
  }

 private:
  std::mutex mutex_;
  std::map<const FMUSIC_MODULE*, long long> ids_;
  long long next_ = 1;
};

SongIds g_songIds;

}  // namespace

void setApi(Api* replacement) {
  // Passing null puts the real player back.
  g_api.store(replacement ? replacement : &g_real, std::memory_order_release);
}

// Gives the real player even while a replacement is installed.
Api& realApi() {
  return g_real;
}

void setOutputMode(OutputMode mode) {
  Engine::instance().setOutputMode(mode);
}
void pull(std::int16_t* out, std::size_t frames) {
  Engine::instance().pull(out, frames);
}
int mixRate() {
  return Engine::instance().rate();
}
std::int64_t playingLengthMs() {
  return Engine::instance().playingLengthMs();
}
std::int64_t framesMixed() {
  return Engine::instance().framesMixed();
}
void setRowObserver(std::function<void(std::int64_t frame)> observer) {
  Engine::instance().setRowObserver(std::move(observer));
}

}  // namespace player

float FSOUND_GetVersion() {
  const float version = player::api().getVersion();
  if (trace::active())
    trace::call("FSOUND_GetVersion", {}, trace::Arg(static_cast<double>(version)));
  return version;
}

int FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags) {
  const int ok = player::api().init(mixrate, maxsoftwarechannels, flags);
  if (trace::active())
    trace::call("FSOUND_Init", {mixrate, maxsoftwarechannels, flags}, trace::Arg(ok));
  return ok;
}

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  FMUSIC_MODULE* song = player::api().loadSong(name);
  // The record is written after the call returns, so it holds the arguments and the result
  // together. Songs get ids only while a trace is active.
  if (trace::active())
    trace::call("FMUSIC_LoadSong", {trace::Arg::str(name)}, player::g_songIds.arg(song));
  return song;
}

int FMUSIC_PlaySong(FMUSIC_MODULE* mod) {
  const int ok = player::api().playSong(mod);
  if (trace::active()) trace::call("FMUSIC_PlaySong", {player::g_songIds.arg(mod)}, trace::Arg(ok));
  return ok;
}

int FMUSIC_SetRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK callback, int rowstep) {
  const int ok = player::api().setRowCallback(mod, callback, rowstep);
  if (trace::active())
    trace::call("FMUSIC_SetRowCallback", {player::g_songIds.arg(mod), rowstep}, trace::Arg(ok));
  return ok;
}

int FMUSIC_FreeSong(FMUSIC_MODULE* mod) {
  const int ok = player::api().freeSong(mod);
  if (trace::active()) {
    // The song's id is written before it is forgotten, and it is forgotten only when the free
    // succeeded and a trace is being written.
    trace::call("FMUSIC_FreeSong", {player::g_songIds.arg(mod)}, trace::Arg(ok));
    // A later song may be given the same address.
    if (ok) player::g_songIds.forget(mod);
  }
  return ok;
}

void FSOUND_Close() {
  player::api().close();
  // FSOUND_Close returns nothing, so its result is written as null.
  if (trace::active()) trace::call("FSOUND_Close", {}, trace::Arg::null());
}
