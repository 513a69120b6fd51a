/*
 * Stands in for the real player as its Api and passes each call on, except that row callbacks are
 * registered as the static mixed. mixed queues the program's callback in HeardRows at the frame
 * rowObserver last reported, with the song as owner. g_current gives mixed its object, since
 * player callbacks carry no context. Freeing a song drops its held rows, and closing drops them
 * all.
 */
#include "platform/host/web/held_player.h"

namespace host {
namespace {

// The player's callbacks carry no context of their own.
HeldPlayer* g_current = nullptr;

}  // namespace

HeldPlayer::HeldPlayer(HeardRows& rows) : rows_(rows), real_(player::realApi()) {
  g_current = this;
  player::setApi(this);
}

HeldPlayer::~HeldPlayer() {
  player::setApi(nullptr);
  g_current = nullptr;
}

void HeldPlayer::mixed(FMUSIC_MODULE* mod, unsigned char row) {
  HeldPlayer* self = g_current;
  if (!self) return;
  const auto it = self->callbacks_.find(mod);
  if (it == self->callbacks_.end()) return;
  const FMUSIC_CALLBACK callback = it->second;
  self->rows_.add(self->rowFrame_, mod, [callback, mod, row] { callback(mod, row); });
}

float HeldPlayer::getVersion() {
  return real_.getVersion();
}

int HeldPlayer::init(int mixrate, int channels, unsigned flags) {
  return real_.init(mixrate, channels, flags);
}

FMUSIC_MODULE* HeldPlayer::loadSong(const char* name) {
  return real_.loadSong(name);
}

int HeldPlayer::playSong(FMUSIC_MODULE* mod) {
  return real_.playSong(mod);
}

int HeldPlayer::setRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK cb, int rowstep) {
  // mixed is installed only for a non-null callback. The map changes only when the real player
  // accepts the call, so mixed never runs a callback the player refused.
  const int ok = real_.setRowCallback(mod, cb ? &HeldPlayer::mixed : nullptr, rowstep);
  if (ok && cb) callbacks_[mod] = cb;
  if (ok && !cb) callbacks_.erase(mod);
  return ok;
}

int HeldPlayer::freeSong(FMUSIC_MODULE* mod) {
  const int ok = real_.freeSong(mod);
  if (ok) {
    rows_.drop(mod);
    callbacks_.erase(mod);
  }
  return ok;
}

void HeldPlayer::close() {
  real_.close();
  rows_.drop(nullptr);
}

}  // namespace host
