#include "tools/sondrel4/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zf::sondrel4 {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kDrumRate = 22050;
constexpr int kHatRate = 44100;
constexpr double kMiddleC = 261.6255653;
// Tonal waves repeat every 64 samples at C-4, so loops of whole periods stay in tune.
constexpr int kPeriod = 64;
const std::uint32_t kTonalRate = static_cast<std::uint32_t>(std::lround(kMiddleC * kPeriod));

// Fixed-seed noise: the module must be byte-identical on every build.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

s3m::Instrument Make(const char* name, const std::vector<double>& wave, std::uint32_t rate,
                     double peak = 0.95) {
  double max = 1e-9;
  for (double v : wave) max = std::max(max, std::abs(v));
  s3m::Instrument ins;
  ins.name = name;
  ins.c4speed = rate;
  ins.pcm16.reserve(wave.size());
  for (double v : wave) {
    ins.pcm16.push_back(static_cast<std::int16_t>(std::lround(v / max * peak * 32767)));
  }
  return ins;
}

// Short fades keep one-shot samples from clicking at either end.
void FadeEdges(std::vector<double>& wave, int in, int out) {
  const int n = static_cast<int>(wave.size());
  for (int i = 0; i < in && i < n; ++i) wave[i] *= static_cast<double>(i) / in;
  for (int i = 0; i < out && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / out;
}

// Noise brightened by differencing: the basis of the hats and the crash.
std::vector<double> HighNoise(std::uint32_t seed, int count) {
  Noise noise(seed);
  std::vector<double> out(count);
  double a = 0, b = 0;
  for (double& v : out) {
    const double x = noise.Next();
    v = x - 2 * a + b;
    b = a;
    a = x;
  }
  return out;
}

s3m::Instrument NoiseHit(const char* name, std::uint32_t seed, double seconds, double decay,
                         int rate = kHatRate) {
  const int n = static_cast<int>(seconds * rate);
  std::vector<double> wave = HighNoise(seed, n);
  for (int i = 0; i < n; ++i) wave[i] *= std::exp(-i / (decay * rate));
  FadeEdges(wave, 8, 64);
  return Make(name, wave, static_cast<std::uint32_t>(rate));
}

// A looped tone: `until` samples in which harmonic weights and level change with time,
// then `loop` samples in which they stay as they were at `until`.
template <typename Harmonics, typename Level>
s3m::Instrument LoopedTone(const char* name, int until, int loop, Harmonics harmonics,
                           Level level) {
  std::vector<double> wave(until + loop);
  for (int i = 0; i < until + loop; ++i) {
    const double t = static_cast<double>(std::min(i, until)) / kTonalRate;
    wave[i] = harmonics(i, t) * level(t);
  }
  s3m::Instrument ins = Make(name, wave, kTonalRate);
  ins.loop = true;
  ins.loopStart = static_cast<std::uint32_t>(until);
  ins.loopEnd = static_cast<std::uint32_t>(until + loop);
  return ins;
}

}  // namespace

s3m::Instrument Kick() {
  const int n = kDrumRate / 2;
  Noise noise(0x4b1c);
  std::vector<double> wave(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    phase += kTwoPi * (46 + 125 * std::exp(-t / 0.035)) / kDrumRate;
    wave[i] = std::tanh(1.8 * std::sin(phase)) * std::exp(-t / 0.26) +
              0.25 * noise.Next() * std::exp(-t / 0.003);
  }
  FadeEdges(wave, 4, 200);
  return Make("kick", wave, kDrumRate);
}

s3m::Instrument Snare() {
  const int n = kDrumRate * 35 / 100;
  Noise noise(0x5a4e);
  std::vector<double> wave(n);
  double smooth = 0, last = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double body = 0.6 * std::sin(kTwoPi * 185 * t) * std::exp(-t / 0.06) +
                        0.3 * std::sin(kTwoPi * 330 * t) * std::exp(-t / 0.03);
    const double x = noise.Next();
    smooth += 0.55 * (x - last - smooth);  // bright but not harsh
    last = x;
    wave[i] = body + 0.9 * smooth * std::exp(-t / 0.11);
  }
  FadeEdges(wave, 4, 200);
  return Make("snare", wave, kDrumRate);
}

s3m::Instrument ClosedHat() {
  return NoiseHit("closed hat", 0xc105, 0.1, 0.022);
}
s3m::Instrument OpenHat() {
  return NoiseHit("open hat", 0x09e7, 0.45, 0.16);
}
// A long tail: a lower rate keeps the module small.
s3m::Instrument Crash() {
  return NoiseHit("crash", 0xc7a5, 1.6, 0.5, 32000);
}

s3m::Instrument Bass() {
  // A filtered saw whose cutoff falls after the attack, over a sine sub.
  return LoopedTone(
      "bass", kPeriod * 120, kPeriod * 16,
      [](int i, double t) {
        const double cutoff = 2.5 + 14 * std::exp(-t / 0.12);
        double sum = 0.6 * std::sin(kTwoPi * i / kPeriod);
        for (int h = 1; h <= 30; ++h) {
          const double weight = 1.0 / h / std::sqrt(1 + std::pow(h / cutoff, 4));
          sum += weight * std::sin(kTwoPi * h * i / kPeriod);
        }
        return sum;
      },
      [](double t) { return std::min(1.0, t / 0.003) * (0.65 + 0.35 * std::exp(-t / 0.15)); });
}

s3m::Instrument Pad() {
  // Three slightly detuned saws and a soft octave: every partial repeats within the loop.
  constexpr int kLoop = 16384, kBase = kLoop / kPeriod;
  constexpr int kVoices[] = {kBase, kBase + 1, kBase - 1, 2 * kBase + 3};
  constexpr double kGains[] = {1.0, 0.8, 0.8, 0.3};
  return LoopedTone(
      "pad", 6000, kLoop,
      [&](int i, double) {
        double sum = 0;
        for (int v = 0; v < 4; ++v) {
          for (int h = 1; h <= 24 && h * kVoices[v] * 2 < kLoop; ++h) {
            const double weight = kGains[v] / h / (1 + (h / 6.0) * (h / 6.0));
            sum += weight * std::sin(kTwoPi * std::fmod(double(h) * kVoices[v] * i, kLoop) / kLoop);
          }
        }
        return sum;
      },
      [](double t) { return std::pow(std::min(1.0, t / 0.35), 1.5); });
}

s3m::Instrument Lead() {
  // Two pulse waves a few cents apart; a bright attack settling to a steady tone.
  constexpr int kLoop = 16384, kBase = kLoop / kPeriod;
  constexpr double kDuty = 0.3;
  return LoopedTone(
      "lead", 8192, kLoop,
      [&](int i, double) {
        double sum = 0;
        for (int v : {kBase, kBase + 1}) {
          for (int h = 1; h <= 16; ++h) {
            const double weight = std::sin(std::numbers::pi * h * kDuty) / h;
            sum += weight * std::sin(kTwoPi * std::fmod(double(h) * v * i, kLoop) / kLoop);
          }
        }
        return sum;
      },
      [](double t) { return std::min(1.0, t / 0.004) * (0.75 + 0.25 * std::exp(-t / 0.08)); });
}

s3m::Instrument Bell() {
  // Two-operator FM at a 3.5 ratio gives the inharmonic shimmer of a bell.
  const int n = kDrumRate * 16 / 10;
  std::vector<double> wave(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double index = 2.0 * std::exp(-t / 0.25);
    wave[i] = std::sin(kTwoPi * kMiddleC * t + index * std::sin(kTwoPi * 3.5 * kMiddleC * t)) *
                  std::exp(-t / 0.6) +
              0.2 * std::sin(kTwoPi * 2 * kMiddleC * t) * std::exp(-t / 0.3);
  }
  FadeEdges(wave, 8, 400);
  return Make("bell", wave, kDrumRate);
}

}  // namespace zf::sondrel4
