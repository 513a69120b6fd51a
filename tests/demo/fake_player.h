// A module player double: reports a chosen version and start-up result,
// records what the demo asked of it, and lets a test fire the row callback.
#pragma once

#include <string>
#include <vector>

#include "platform/player.h"
#include "platform/player/control.h"

namespace demotest {

class FakePlayer : public player::Api {
 public:
  FakePlayer() { player::setApi(this); }
  ~FakePlayer() override { player::setApi(nullptr); }

  float getVersion() override {
    calls.push_back("version");
    return version;
  }
  int init(int mixrate, int channels, unsigned flags) override {
    calls.push_back("init " + std::to_string(mixrate) + " " + std::to_string(channels) + " " +
                    std::to_string(flags));
    return initResult;
  }
  FMUSIC_MODULE* loadSong(const char* name) override {
    calls.push_back(std::string("load ") + name);
    return song();
  }
  int playSong(FMUSIC_MODULE* mod) override {
    calls.push_back(mod == song() ? "play" : "play other");
    return 1;
  }
  int setRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK cb, int step) override {
    calls.push_back((mod == song() ? "callback " : "callback other ") + std::to_string(step));
    callback = cb;
    return 1;
  }
  int freeSong(FMUSIC_MODULE* mod) override {
    calls.push_back(mod == song() ? "free" : "free other");
    return 1;
  }
  void close() override { calls.push_back("close"); }

  // Fires the row callback `count` times, as the player would every fourth row.
  void Fire(int count) {
    for (int i = 0; i < count; ++i) callback(song(), static_cast<unsigned char>(4 * (i % 16)));
  }
  static FMUSIC_MODULE* song() {
    static char token;
    return reinterpret_cast<FMUSIC_MODULE*>(&token);
  }

  float version = 3.2f;
  int initResult = 1;
  FMUSIC_CALLBACK callback = nullptr;
  std::vector<std::string> calls;
};

}  // namespace demotest
