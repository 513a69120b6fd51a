// The player as the browser host runs it: the real one, except that row
// callbacks are not called while mixing but held in a HeardRows, so they run
// when their row is heard.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/host/web/heard_rows.h"
#include "platform/player/control.h"

namespace host {

class HeldPlayer : public player::Api {
 public:
  // Installs itself in place of the real player (one at a time); undone on
  // destruction. The run that plays it gives the player rowObserver().
  explicit HeldPlayer(HeardRows& rows);
  ~HeldPlayer() override;
  HeldPlayer(const HeldPlayer&) = delete;
  HeldPlayer& operator=(const HeldPlayer&) = delete;

  float getVersion() override;
  int init(int mixrate, int channels, unsigned flags) override;
  FMUSIC_MODULE* loadSong(const char* name) override;
  int playSong(FMUSIC_MODULE* mod) override;
  int setRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK cb, int rowstep) override;
  int freeSong(FMUSIC_MODULE* mod) override;
  void close() override;

  // Watches the frames at which rows start.
  std::function<void(std::int64_t)> rowObserver() {
    return [this](std::int64_t frame) { rowFrame_ = frame; };
  }

 private:
  static void mixed(FMUSIC_MODULE* mod, unsigned char row);

  HeardRows& rows_;
  player::Api& real_;
  std::map<FMUSIC_MODULE*, FMUSIC_CALLBACK> callbacks_;
  std::int64_t rowFrame_ = 0;
};

}  // namespace host
