#include "platform/player/row_stream.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <stdexcept>

namespace player {
namespace {

// Frames probed one at a time on each side of a predicted row start. The
// tick-length rule matches libopenmpt exactly; the margin only guards it.
constexpr std::int64_t kMargin = 8;

}  // namespace

std::unique_ptr<RowStream> RowStream::open(const std::vector<std::uint8_t>& bytes, bool heard,
                                           std::string* error) {
  try {
    std::ostringstream log;  // libopenmpt's chatter about the file stays quiet
    auto module = std::make_unique<openmpt::module>(bytes, log);
    module->set_repeat_count(-1);
    // Dither noise would make the samples depend on nothing but luck; none.
    module->ctl_set_integer("dither", 0);
    std::unique_ptr<RowStream> stream(new RowStream(std::move(module)));
    stream->setHeard(heard);
    return stream;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

RowStream::RowStream(std::unique_ptr<openmpt::module> module) : module_(std::move(module)) {
  heardInterpolation_ =
      module_->get_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH);
  heardRamping_ = module_->get_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH);
  const std::string type = module_->get_metadata("type");
  if (type == "s3m" || type == "it" || type == "mptm")
    family_ = Family::S3m;
  else if (type == "mod" || type == "xm")
    family_ = Family::Mod;
  zeroDelayIgnored_ = type == "s3m";
  lastExtended_.assign(static_cast<std::size_t>(std::max(0, module_->get_num_channels())), 0);
}
RowStream::~RowStream() = default;

void RowStream::setHeard(bool heard) {
  module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                            heard ? heardInterpolation_ : 1);
  module_->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH,
                            heard ? heardRamping_ : 0);
  heard_ = heard;
}

std::int64_t RowStream::tickFrames(int rate) const {
  const std::int64_t tempo = std::max<std::int32_t>(1, module_->get_current_tempo());
  return std::max<std::int64_t>(1, std::int64_t{rate} * 5 / (2 * tempo));
}

std::size_t RowStream::nextPieceLimit(int rate) {
  if (!started_ || careful_ || pos_ == rowEnd_) return 1;
  while (pos_ > candidate_ + kMargin) {
    // The row outlasts its speed (a pattern delay): a new row can only
    // begin at a later tick.
    candidate_ += tickFrames(rate);
  }
  if (pos_ >= candidate_ - kMargin) return 1;
  std::int64_t limit = candidate_ - kMargin - pos_;
  if (rowEnd_ > pos_) limit = std::min(limit, rowEnd_ - pos_);
  return static_cast<std::size_t>(limit);
}

// The row's length in ticks and whether it may start itself again, read
// from its commands as libopenmpt plays them: the first pattern delay of
// the row counts in S3M and IT (a zero parameter recalling the channel's
// last one, and S3M ignoring a zero delay), the last one in MOD and XM;
// fine delays add up.
void RowStream::startRow(int order, int row) {
  started_ = true;
  order_ = order;
  row_ = row;
  pattern_ = module_->get_current_pattern();
  rowStart_ = pos_;
  const int speed = std::max(1, module_->get_current_speed());
  candidate_ = pos_ + std::int64_t{speed} * tickFrames(rate_);
  careful_ = false;
  int patternDelay = 0;
  int fineDelay = 0;
  mayRestart_ = false;
  const int channels = module_->get_num_channels();
  for (int c = 0; c < channels; ++c) {
    const std::string effect = module_->format_pattern_row_channel_command(
        pattern_, row_, c, openmpt::module::command_effect);
    if (effect.size() != 1) continue;
    int param = module_->get_pattern_row_channel_command(pattern_, row_, c,
                                                         openmpt::module::command_parameter);
    const char letter = effect[0];
    // Tempo slides (T0x, T1x) change the length of the row's later ticks.
    if (letter == 'T' && param < 0x20) careful_ = true;
    if (family_ == Family::S3m) {
      if (letter == 'B' || letter == 'C') mayRestart_ = true;
      if (letter != 'S') continue;
      if (param == 0)
        param = lastExtended_[static_cast<std::size_t>(c)];
      else
        lastExtended_[static_cast<std::size_t>(c)] = param;
      const int kind = param >> 4;
      const int value = param & 0x0F;
      if (kind == 0xB && value > 0) mayRestart_ = true;
      if (kind == 0x6) fineDelay += value;
      if (kind == 0xE && patternDelay == 0 && (!zeroDelayIgnored_ || value != 0))
        patternDelay = 1 + value;
    } else if (family_ == Family::Mod) {
      if (letter == 'B' || letter == 'D') mayRestart_ = true;
      if (letter != 'E') continue;
      if (param >> 4 == 0x6 && (param & 0x0F) > 0) mayRestart_ = true;
      if (param >> 4 == 0xE) patternDelay = 1 + (param & 0x0F);
    }
  }
  rowTicks_ = (speed + fineDelay) * std::max(patternDelay, 1);
  ticksDone_ = 0;
  tickStart_ = pos_;
  tickLength_ = 0;
  rowEnd_ = mayRestart_ && !careful_ ? pos_ + std::int64_t{rowTicks_} * tickFrames(rate_) : -1;
}

bool RowStream::rowRestarts(std::int64_t pieceStart) const {
  return mayRestart_ && pieceStart == rowEnd_;
}

// Frame by frame through a row whose ticks change length: each tick lasts
// as its own tempo says, read once its first frame is mixed.
void RowStream::countTick(std::int64_t frame, int rate) {
  if (frame == tickStart_) tickLength_ = tickFrames(rate);
  if (tickLength_ > 0 && frame + 1 == tickStart_ + tickLength_) {
    tickStart_ = frame + 1;
    if (++ticksDone_ == rowTicks_) rowEnd_ = tickStart_;
  }
}

RowStream::Piece RowStream::render(int rate, std::int16_t* out, std::size_t maxFrames) {
  if (rate != rate_) {
    // Ticks measured at another rate say nothing here; probe to the next row.
    if (started_) {
      careful_ = true;
      rowEnd_ = -1;
      tickLength_ = 0;
      tickStart_ = -1;
    }
    rate_ = rate;
  }
  const std::size_t n =
      std::clamp<std::size_t>(nextPieceLimit(rate), 1, std::max<std::size_t>(maxFrames, 1));
  std::size_t got = 0;
  if (heard_) {
    got = module_->read_interleaved_stereo(rate, n, out);
  } else {
    // Nobody hears it: taken as floats, it skips the conversion to 16 bits.
    unheard_.resize(2 * n);
    got = module_->read_interleaved_stereo(rate, n, unheard_.data());
    std::fill(out, out + 2 * got, std::int16_t{0});
  }
  // A song that cannot loop ends in silence rather than stalling the output.
  std::fill(out + 2 * got, out + 2 * n, std::int16_t{0});

  Piece piece;
  piece.frames = n;
  const int order = module_->get_current_order();
  const int row = module_->get_current_row();
  const std::int64_t pieceStart = pos_;
  if (got > 0 && (!started_ || order != order_ || row != row_ || rowRestarts(pieceStart))) {
    if (n != 1) ++inexactRows_;
    // Placed at the piece start when inexact, so the next prediction errs early
    // and its probing finds that row exactly again.
    startRow(order, row);
    piece.rowAtStart = row;
    if (n != 1) tickStart_ = -1;  // the first tick's start is not known
  }
  if (careful_ && mayRestart_ && n == 1 && got > 0) countTick(pieceStart, rate);
  pos_ += static_cast<std::int64_t>(n);
  return piece;
}

double RowStream::lengthSeconds() const {
  return module_->get_duration_seconds();
}

}  // namespace player
