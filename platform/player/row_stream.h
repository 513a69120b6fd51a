// One song's sound, rendered in pieces that never cross a row start, so the
// first sample of every row is known exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace openmpt {
class module_ext;
}

namespace player {

class RowStream {
 public:
  // Null, with the reason in `error`, when libopenmpt cannot read `bytes`.
  // Unless `heard`, every channel is muted: the song plays on in silence.
  static std::unique_ptr<RowStream> open(const std::vector<std::uint8_t>& bytes, bool heard,
                                         std::string* error);
  ~RowStream();
  RowStream(const RowStream&) = delete;
  // Mutes every channel, or brings them back; the song's course is the same
  // either way. False when libopenmpt cannot mute channels.
  bool setHeard(bool heard);
  RowStream& operator=(const RowStream&) = delete;

  struct Piece {
    std::size_t frames = 0;
    // Row number within its pattern when a row starts at the piece's first
    // frame, else -1.
    int rowAtStart = -1;
  };
  // Renders the next 1..maxFrames stereo frames into `out`. Where a piece
  // begins depends only on the song and the rate, never on maxFrames, so
  // any division of the stream gives the same samples.
  Piece render(int rate, std::int16_t* out, std::size_t maxFrames);

  std::int64_t position() const { return pos_; }
  // Rows whose start could only be placed within a piece, not at its sample;
  // none for the tempo and speed changes, breaks, jumps and delays of S3M.
  int inexactRows() const { return inexactRows_; }

 private:
  explicit RowStream(std::unique_ptr<openmpt::module_ext> module);
  std::int64_t tickFrames(int rate) const;
  bool rowSlidesTempo() const;
  std::size_t nextPieceLimit(int rate);

  std::unique_ptr<openmpt::module_ext> module_;
  bool heard_ = true;
  std::vector<float> unheard_;  // where a muted mix goes
  std::int64_t pos_ = 0;
  bool started_ = false;
  int rate_ = 0;
  int order_ = -1;
  int pattern_ = -1;
  int row_ = -1;
  // Earliest frame at which the next row may start, as far as the tempo and
  // speed tell; exact for rows without a tempo slide.
  std::int64_t candidate_ = 0;
  // The current row's ticks change length: probe every frame until it ends.
  bool careful_ = false;
  int inexactRows_ = 0;
};

}  // namespace player
