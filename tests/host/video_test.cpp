// The capture tool's video as a viewer gets it: one file with pictures and
// sound, read back with ffmpeg and compared with the tool's own frames.
#include <gtest/gtest.h>
#include <png.h>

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

using zftest::Outcome;
using zftest::run;
using zftest::RunSpec;

fs::path freshDir(const std::string& tag) {
  return zftest::freshDir(tag);
}

Outcome captureShowcase(std::vector<std::string> args, const fs::path& cwd) {
  args.insert(args.begin(), {ZF_CAPTURE_SHOWCASE, "--screen", "640x480", "--seconds", "1.2"});
  return run(RunSpec{args, cwd.string(), {}, 300});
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

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

// Every picture of the video, decoded to RGB, passed to `check` in order.
// Returns how many there were.
template <typename F>
int decodeVideo(const fs::path& video, int width, int height, F&& check) {
  const std::string command =
      "ffmpeg -v error -nostdin -i '" + video.string() + "' -f rawvideo -pix_fmt rgb24 -";
  std::unique_ptr<std::FILE, PipeCloser> in(popen(command.c_str(), "r"));
  if (!in) return -1;
  std::vector<unsigned char> picture(static_cast<std::size_t>(width) * height * 3);
  int n = 0;
  while (std::fread(picture.data(), picture.size(), 1, in.get()) == 1) check(n++, picture);
  return n;
}

std::string probe(const fs::path& video, const std::string& stream, const std::string& entries) {
  const std::string command = "ffprobe -v error -select_streams " + stream +
                              " -show_entries stream=" + entries + " -of csv=p=0 '" +
                              video.string() + "'";
  std::unique_ptr<std::FILE, PipeCloser> in(popen(command.c_str(), "r"));
  std::string out;
  char buf[256];
  while (in && std::fgets(buf, sizeof buf, in.get())) out += buf;
  return out;
}

TEST(CaptureVideo, LosslessPicturesAreTheFramesPixelForPixel) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "--scale " << scale);
    const fs::path dir = freshDir(std::to_string(scale));
    const Outcome o = captureShowcase(
        {"--frames", "frames", "--video", "v.mp4", "--lossless", "--scale", std::to_string(scale)},
        dir);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::vector<unsigned char>> frames;
    for (int i = 0; i < kFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06d.png", i);
      frames.push_back(readPngRgb(dir / "frames" / name));
      ASSERT_FALSE(frames.back().empty()) << name;
    }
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
  const Outcome o = captureShowcase({"--video", "v.mp4"}, dir);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  // Twice the screen's size in 4:2:0, the H.264 most players take.
  EXPECT_EQ(probe(dir / "v.mp4", "v", "codec_name,width,height,pix_fmt,color_space,nb_frames"),
            "h264,1280,960,yuv420p,bt709,60\n");
  // Decoded as labelled, the desktop keeps its colour.
  int checked = 0;
  decodeVideo(dir / "v.mp4", 1280, 960, [&](int n, const auto& picture) {
    if (n != 30) return;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(picture[static_cast<std::size_t>(i)], (0x008080 >> (16 - 8 * i)) & 0xff, 3) << i;
    }
    ++checked;
  });
  EXPECT_EQ(checked, 1);
  const std::string audio = probe(dir / "v.mp4", "a", "codec_name,sample_rate,channels,duration");
  EXPECT_EQ(audio.rfind("aac,44100,2,1.2", 0), 0u) << audio;
  // Nothing is left beside the video.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"v.mp4"});
}

TEST(CaptureVideo, OddSizesAndBadScales) {
  const fs::path dir = freshDir("");
  // 4:2:0 needs even sizes; an odd screen at scale 1 gains a column and a row.
  Outcome o = run(RunSpec{{ZF_CAPTURE_SHOWCASE, "--screen", "641x481", "--seconds", "0.1",
                           "--video", "odd.mp4", "--scale", "1"},
                          dir.string(),
                          {},
                          120});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(probe(dir / "odd.mp4", "v", "width,height,nb_frames"), "642,482,5\n");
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
    o = run(RunSpec{args, dir.string(), {}, 60});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err.rfind(std::string("zanfir-capture: ") + c.expect, 0), 0u) << o.err;
  }
}

}  // namespace
}  // namespace hosttest
