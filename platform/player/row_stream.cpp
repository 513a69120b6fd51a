#include "platform/player/row_stream.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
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
    auto module = std::make_unique<openmpt::module_ext>(bytes, log);
    module->set_repeat_count(-1);
    // Dither noise would make the samples depend on nothing but luck; none.
    module->ctl_set_integer("dither", 0);
    std::unique_ptr<RowStream> stream(new RowStream(std::move(module)));
    if (!heard && !stream->setHeard(false))
      throw std::runtime_error("libopenmpt cannot mute channels");
    return stream;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

RowStream::RowStream(std::unique_ptr<openmpt::module_ext> module) : module_(std::move(module)) {}
RowStream::~RowStream() = default;

bool RowStream::setHeard(bool heard) {
  // Muted channels are left out of the mix; the playback state moves on.
  auto* controls =
      static_cast<openmpt::ext::interactive*>(module_->get_interface(openmpt::ext::interactive_id));
  if (!controls) return false;
  for (int c = 0; c < module_->get_num_channels(); ++c)
    controls->set_channel_mute_status(c, !heard);
  heard_ = heard;
  return true;
}

std::int64_t RowStream::tickFrames(int rate) const {
  const std::int64_t tempo = std::max<std::int32_t>(1, module_->get_current_tempo());
  return std::max<std::int64_t>(1, std::int64_t{rate} * 5 / (2 * tempo));
}

// Tempo slides (T0x, T1x) change the length of the row's later ticks.
bool RowStream::rowSlidesTempo() const {
  const int channels = module_->get_num_channels();
  for (int c = 0; c < channels; ++c) {
    const std::string effect = module_->format_pattern_row_channel_command(
        pattern_, row_, c, openmpt::module::command_effect);
    if (effect != "T") continue;
    if (module_->get_pattern_row_channel_command(pattern_, row_, c,
                                                 openmpt::module::command_parameter) < 0x20)
      return true;
  }
  return false;
}

std::size_t RowStream::nextPieceLimit(int rate) {
  if (!started_ || careful_) return 1;
  while (pos_ > candidate_ + kMargin) {
    // The row outlasts its speed (a pattern delay): a new row can only
    // begin at a later tick.
    candidate_ += tickFrames(rate);
  }
  if (pos_ >= candidate_ - kMargin) return 1;
  return static_cast<std::size_t>(candidate_ - kMargin - pos_);
}

RowStream::Piece RowStream::render(int rate, std::int16_t* out, std::size_t maxFrames) {
  if (rate != rate_) {
    // Ticks measured at another rate say nothing here; probe to the next row.
    if (started_) careful_ = true;
    rate_ = rate;
  }
  const std::size_t n =
      std::clamp<std::size_t>(nextPieceLimit(rate), 1, std::max<std::size_t>(maxFrames, 1));
  std::size_t got = 0;
  if (heard_) {
    got = module_->read_interleaved_stereo(rate, n, out);
  } else {
    // The muted mix is silence: taken as floats, it skips the conversion to
    // 16 bits that nobody would hear.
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
  if (got > 0 && (!started_ || order != order_ || row != row_)) {
    if (n != 1) ++inexactRows_;
    started_ = true;
    order_ = order;
    row_ = row;
    pattern_ = module_->get_current_pattern();
    piece.rowAtStart = row;
    // Placed at the piece start when inexact, so the next prediction errs early
    // and its probing finds that row exactly again.
    const std::int64_t rowStart = pos_;
    candidate_ =
        rowStart + std::int64_t{std::max(1, module_->get_current_speed())} * tickFrames(rate);
    careful_ = rowSlidesTempo();
  }
  pos_ += static_cast<std::int64_t>(n);
  return piece;
}

}  // namespace player
