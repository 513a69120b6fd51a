// The real player behind the seven calls: its songs, the one that plays,
// the output and the mixer, shared by the program's thread and the output's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/player.h"
#include "platform/player/control.h"
#include "platform/player/output.h"

namespace player {

class Engine {
 public:
  static Engine& instance();

  int init(int rate, int channels, unsigned flags);
  FMUSIC_MODULE* loadSong(const char* name);
  int playSong(FMUSIC_MODULE* song);
  int setRowCallback(FMUSIC_MODULE* song, FMUSIC_CALLBACK callback, int rowstep);
  int freeSong(FMUSIC_MODULE* song);
  void close();

  void setOutputMode(OutputMode mode) { mode_ = mode; }
  // How Device mode reaches a sound device; without one it plays silently.
  using DeviceOpener = std::unique_ptr<Output> (*)(int rate, Engine& engine, std::string* error);
  void setDeviceOpener(DeviceOpener opener);
  int rate();
  std::int64_t playingLengthMs();
  void pull(std::int16_t* out, std::size_t frames);
  std::int64_t framesMixed() const { return framesMixed_.load(std::memory_order_acquire); }
  void setRowObserver(std::function<void(std::int64_t)> observer);

  // Called by the open output on its own thread.
  void mixForOutput(std::int16_t* out, std::size_t frames);
  // The same, ahead of time: stops before a row whose callback the program
  // would get, so an output nobody hears can sleep until that row is due.
  // Mixes nothing unless a song plays with a callback: a song or callback
  // set later must not find the stream run ahead. Returns the frames mixed.
  std::size_t mixAheadForOutput(std::int16_t* out, std::size_t frames);

  // For tests and measurements: the open output's buffer (0 when none or
  // pulled), and the playing song's rows that could not be placed exactly.
  int outputBufferFrames();
  int inexactRows();

 private:
  Engine() = default;
  class Lock;
  // Returns the frames mixed: all of them, unless `beforeCallback` stops it
  // where the program's callback would be called.
  std::size_t mixLocked(std::int16_t* out, std::size_t frames, bool beforeCallback = false);
  static bool calls(const FMUSIC_MODULE* song, int row);
  void deliver(FMUSIC_MODULE* song, int row, std::int64_t frame);
  void stopPlaying();
  bool known(FMUSIC_MODULE* song) const;
  void closeOutput();
  // Whether anybody hears the mix: not when pulled unheard, nor when no
  // sound device could be opened.
  bool heard() const { return mode_ != OutputMode::PullUnheard && !silent_; }

  // Held while mixing (and so while the program's callback runs) and by
  // every call that changes what plays.
  std::mutex mixMutex_;
  std::vector<std::unique_ptr<FMUSIC_MODULE>> songs_;
  // Songs freed from inside a row callback, released once mixing returns.
  std::vector<std::unique_ptr<FMUSIC_MODULE>> released_;
  FMUSIC_MODULE* playing_ = nullptr;
  int rate_ = 0;
  std::function<void(std::int64_t)> observer_;
  std::vector<std::int16_t> piece_;
  std::size_t pieceFrames_ = 0;
  std::size_t pieceUsed_ = 0;
  int pieceRow_ = -1;
  // Rows reached since the song last started, and whether the first of them
  // passed with no callback installed: a callback installed right after
  // PlaySong, while the output already mixed that row, still receives it.
  int rowsSincePlay_ = 0;
  int firstRow_ = -1;
  bool firstRowMissed_ = false;
  bool redeliverFirstRow_ = false;

  // Serialises opening and closing the output. Closing waits for the
  // output's thread, so it is never done under the mixing lock.
  std::mutex outputMutex_;
  std::unique_ptr<Output> output_;
  std::atomic<bool> deviceOpen_{false};
  DeviceOpener deviceOpener_ = nullptr;  // under outputMutex_
  // The output plays into nothing (there was no sound device).
  std::atomic<bool> silent_{false};
  std::atomic<OutputMode> mode_{OutputMode::Device};
  std::atomic<std::int64_t> framesMixed_{0};
};

}  // namespace player
