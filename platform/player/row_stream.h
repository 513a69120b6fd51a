// One song's sound, rendered in pieces that never cross a row start, so the
// first sample of every row is known exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

namespace player {

class RowStream {
 public:
  // Null, with the reason in `error`, when libopenmpt cannot read `bytes`.
  // Unless `heard`, the song is mixed cheaply and the samples thrown away.
  static std::unique_ptr<RowStream> open(const std::vector<std::uint8_t>& bytes, bool heard,
                                         std::string* error);
  ~RowStream();
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;
  // Unheard, the mix skips interpolation and volume ramps and hands out
  // silence. Only the mixer's settings change, never the song's course:
  // muting channels would not do, as muted channels of some formats skip
  // their effects, and with them loops, delays and jumps.
  void setHeard(bool heard);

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
  // From the start to where the song ends or loops, in seconds.
  double lengthSeconds() const;
  // Rows whose start could only be placed within a piece, not at its sample;
  // none for the tempo and speed changes, breaks, jumps and delays of S3M.
  int inexactRows() const { return inexactRows_; }

 private:
  explicit RowStream(std::unique_ptr<openmpt::module> module);
  std::int64_t tickFrames(int rate) const;
  std::size_t nextPieceLimit(int rate);
  void startRow(int order, int row);
  bool rowRestarts(std::int64_t pieceStart) const;
  void countTick(std::int64_t frame, int rate);

  std::unique_ptr<openmpt::module> module_;
  bool heard_ = true;
  int heardInterpolation_ = 0;
  int heardRamping_ = 0;
  // Module formats by how their effects delay and repeat rows.
  enum class Family { S3m, Mod, Other };
  Family family_ = Family::Other;
  bool zeroDelayIgnored_ = false;  // S3M's SE0
  std::vector<float> unheard_;     // where an unheard mix goes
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
  // A row that loops or jumps may start again at once, with the same order
  // and row number: then only its length in ticks tells where it restarts.
  bool mayRestart_ = false;
  int rowTicks_ = 0;
  std::int64_t rowStart_ = 0;
  std::int64_t tickStart_ = 0;
  std::int64_t tickLength_ = 0;
  int ticksDone_ = 0;
  // Frame of the row's end once known, else -1.
  std::int64_t rowEnd_ = -1;
  // Each channel's last extended-command parameter, which a zero recalls.
  std::vector<int> lastExtended_;
};

}  // namespace player
