// The capture tool's video as a viewer gets it: one file with pictures and
// sound, read back with ffmpeg and compared with the tool's own frames.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 480;
constexpr int kFrames = 60;  // 1.2 s; the start click at 1 s opens a message box

using zftest::Invocation;
using zftest::Outcome;
using zftest::run;

fs::path freshDir(const std::string& tag) {
  return zftest::freshDir(tag);
}

Outcome captureShowcase(std::vector<std::string> args, const fs::path& cwd) {
  args.insert(args.begin(), {ZF_CAPTURE_SHOWCASE, "--screen", "640x480", "--seconds", "1.2"});
  return run(Invocation{args, cwd.string(), {}, 300});
}

std::vector<unsigned char> readPngRgb(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  if (image.width != kW || image.height != kH) return {};
  return rgb;
}

// The frames written with --frames, in order; stops at the first missing.
std::vector<std::vector<unsigned char>> readFrames(const fs::path& dir) {
  std::vector<std::vector<unsigned char>> frames;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    std::vector<unsigned char> rgb = readPngRgb(dir / name);
    if (rgb.empty()) return frames;
    frames.push_back(std::move(rgb));
  }
}

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

// The video as a player shows it at 50 frames a second (it holds only the
// pictures that changed, each from its time), decoded to RGB: every picture
// is passed to `check` in order. Returns how many there were.
template <typename F>
int decodeVideo(const fs::path& video, int width, int height, F&& check) {
  const std::string command = "ffmpeg -v error -nostdin -i '" + video.string() +
                              "' -fps_mode cfr -r 50 -f rawvideo -pix_fmt rgb24 -";
  std::unique_ptr<std::FILE, PipeCloser> in(popen(command.c_str(), "r"));
  if (!in) return -1;
  std::vector<unsigned char> picture(static_cast<std::size_t>(width) * height * 3);
  int n = 0;
  while (std::fread(picture.data(), picture.size(), 1, in.get()) == 1) check(n++, picture);
  return n;
}

std::string commandOutput(const std::string& command) {
  std::unique_ptr<std::FILE, PipeCloser> in(popen(command.c_str(), "r"));
  std::string out;
  char buf[256];
  while (in && std::fgets(buf, sizeof buf, in.get())) out += buf;
  return out;
}

std::string probe(const fs::path& video, const std::string& stream, const std::string& entries) {
  return commandOutput("ffprobe -v error -select_streams " + stream + " -show_entries stream=" +
                       entries + " -of csv=p=0 '" + video.string() + "'");
}

// When each stored picture is shown, one a line.
std::string packetTimes(const fs::path& video) {
  return commandOutput(
      "ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
      "csv=p=0 '" +
      video.string() + "'");
}

TEST(CaptureVideo, LosslessPicturesAreTheFramesPixelForPixel) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "--scale " << scale);
    const fs::path dir = freshDir(std::to_string(scale));
    const Outcome o = captureShowcase(
        {"--frames", "frames", "--video", "v.mp4", "--lossless", "--scale", std::to_string(scale)},
        dir);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::vector<std::vector<unsigned char>> frames = readFrames(dir / "frames");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    ASSERT_NE(frames[40], frames[kFrames - 1]) << "the screen should change at the click";
    const int w = kW * scale, h = kH * scale;
    int wrong = 0;
    const int decoded = decodeVideo(dir / "v.mp4", w, h, [&](int n, const auto& picture) {
      if (n >= kFrames || wrong > 0) return;
      for (int y = 0; y < h && wrong == 0; ++y) {
        for (int x = 0; x < w; ++x) {
          const unsigned char* got = &picture[(static_cast<std::size_t>(y) * w + x) * 3];
          const unsigned char* want =
              &frames[static_cast<std::size_t>(n)]
                     [(static_cast<std::size_t>(y / scale) * kW + x / scale) * 3];
          if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
            ADD_FAILURE() << "picture " << n << " differs at " << x << "," << y;
            ++wrong;
            break;
          }
        }
      }
    });
    EXPECT_EQ(decoded, kFrames);
  }
}

TEST(CaptureVideo, TheDefaultHoldsPicturesAndSoundInOnePlayableFile) {
  const fs::path dir = freshDir("");
  const Outcome o = captureShowcase({"--video", "v.mp4", "--frames", "frames"}, dir);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::vector<std::vector<unsigned char>> frames = readFrames(dir / "frames");
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  // Twice the screen's size in 4:2:0, the H.264 most players take, labelled
  // with the colours players assume for pictures of this size; as long as
  // the run, and so is the sound.
  EXPECT_EQ(probe(dir / "v.mp4", "v",
                  "codec_name,width,height,pix_fmt,color_space,color_range,start_time,duration"),
            "h264,1280,960,yuv420p,tv,bt709,0.000000,1.200000\n");
  const std::string audio =
      probe(dir / "v.mp4", "a", "codec_name,sample_rate,channels,start_time,duration");
  EXPECT_EQ(audio, "aac,44100,2,0.000000,1.200000\n");
  // A picture is stored when the screen changed, when the last one stored
  // is a second old, and at the last frame; each lasts until the next.
  std::string times;
  std::size_t sent = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i == 0 || frames[i] != frames[sent] || (i - sent) * 20 >= 1000 || i + 1 == frames.size()) {
      sent = i;
      char t[32];
      std::snprintf(t, sizeof t, "%.6f\n", static_cast<double>(i) * 0.02);
      times += t;
    }
  }
  EXPECT_EQ(packetTimes(dir / "v.mp4"), times);
  // Shown at 50 frames a second, each picture is its frame enlarged, within
  // what the encoder loses; the desktop keeps its colour.
  const int w = kW * 2, h = kH * 2;
  const int decoded = decodeVideo(dir / "v.mp4", w, h, [&](int n, const auto& picture) {
    if (n >= kFrames) return;
    const std::vector<unsigned char>& frame = frames[static_cast<std::size_t>(n)];
    double error = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          error += std::abs(picture[(static_cast<std::size_t>(y) * w + x) * 3 + c] -
                            frame[(static_cast<std::size_t>(y / 2) * kW + x / 2) * 3 + c]);
        }
      }
    }
    EXPECT_LT(error / (w * h * 3), 0.6) << "picture " << n;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(picture[static_cast<std::size_t>(i)], (0x008080 >> (16 - 8 * i)) & 0xff, 3) << i;
    }
  });
  EXPECT_EQ(decoded, kFrames);
  // Nothing is left beside the video and the frames.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"frames", "v.mp4"}));
}

TEST(CaptureVideo, OddSizesAndBadScales) {
  const fs::path dir = freshDir("");
  // 4:2:0 needs even sizes; an odd screen at scale 1 gains a column and a row.
  Outcome o = run(Invocation{{ZF_CAPTURE_SHOWCASE, "--screen", "641x481", "--seconds", "0.1",
                              "--video", "odd.mp4", "--scale", "1"},
                             dir.string(),
                             {},
                             120});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(probe(dir / "odd.mp4", "v", "width,height,duration"), "642,482,0.100000\n");
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  } cases[] = {
      {{"--video", "v.mp4", "--scale", "0"}, "--scale: '0' is not a whole number from 1 to 8"},
      {{"--video", "v.mp4", "--scale", "two"}, "--scale: 'two' is not a whole number"},
      {{"--video", "v.mp4", "--scale", "3", "--screen", "8000x600"},
       "--scale: 3 makes the video larger than 16384 pixels a side"},
      {{"--scale", "2"}, "--scale applies to --video only"},
      {{"--lossless"}, "--lossless applies to --video only"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {ZF_CAPTURE_SHOWCASE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    o = run(Invocation{args, dir.string(), {}, 60});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err.rfind(std::string("zanfir-capture: ") + c.expect, 0), 0u) << o.err;
  }
}

}  // namespace
}  // namespace hosttest
