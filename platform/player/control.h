// The player as the hosts and tests drive it, beside the seven calls of
// player.h: where the sound goes, and mixing on demand in virtual time.
//
// The player is general: any module must keep its timing. Whatever an output
// mode or an optimisation saves, it may change what a song costs, never what
// it does: its rows, their callbacks and the samples where they fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/player.h"

namespace player {

enum class OutputMode {
  // The SDL2 audio device mixes on its own thread; with no device (or in a
  // program that did not call useSoundDevice) the player plays in real time
  // on a silent output (and says so once on stderr).
  Device,
  // Nothing plays by itself: the host pulls samples with pull().
  Pull,
  // As Pull, for a host that keeps no sound (a run that only traces): the
  // song is mixed without interpolation or volume ramps and handed out as
  // silence; the rows and their callbacks come at the very same samples.
  PullUnheard,
};

// Chooses the output for the next FSOUND_Init. Device is the default.
void setOutputMode(OutputMode mode);
// Lets Device mode play through SDL2's audio device. It lives in a library of
// its own (zf_player_device), so that programs that never play sound, like
// the capture tool, do not load SDL2 and the dozens of libraries behind it.
void useSoundDevice();

// Pull mode: mixes the next `frames` stereo frames (16-bit, interleaved, at
// the rate given to FSOUND_Init) into `out`, firing row callbacks as their
// rows start. With nothing playing it writes silence. The samples do not
// depend on how the host divides the stream into pieces.
void pull(std::int16_t* out, std::size_t frames);
// The rate given to the last successful FSOUND_Init; 0 before one.
int mixRate();
// The playing song's length, from its start to where it ends or loops, in
// milliseconds; 0 while none plays.
std::int64_t playingLengthMs();
// Frames produced so far by the output (pulled or played).
std::int64_t framesMixed();
// Called just before each row callback with the absolute frame at which its
// row starts; a virtual run sets its clock from it.
void setRowObserver(std::function<void(std::int64_t frame)> observer);

// Replaces the seven calls of player.h with another implementation (tests
// link doubles that report another version or refuse to start); nullptr
// restores the real player.
class Api {
 public:
  virtual ~Api() = default;
  virtual float getVersion() = 0;
  virtual int init(int mixrate, int channels, unsigned flags) = 0;
  virtual FMUSIC_MODULE* loadSong(const char* name) = 0;
  virtual int playSong(FMUSIC_MODULE* mod) = 0;
  virtual int setRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK cb, int rowstep) = 0;
  virtual int freeSong(FMUSIC_MODULE* mod) = 0;
  virtual void close() = 0;
};
void setApi(Api* api);
// The real player, for a replacement that forwards to it.
Api& realApi();

}  // namespace player
