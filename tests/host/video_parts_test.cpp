// The parts of the video path before ffmpeg's encoder: the colour
// conversion against the BT.709 formulas, and the Matroska stream of timed
// pictures as ffmpeg reads it back from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/capture/matroska_writer.h"
#include "platform/host/capture/picture_stream.h"
#include "platform/host/capture/rgb_picture.h"
#include "platform/host/capture/yuv_picture.h"
#include "tests/support/run_program.h"

// Passed to posix_spawn so the spawned shell gets this process's environment.
extern char** environ;

namespace hosttest {
namespace {

using Bytes = std::vector<unsigned char>;
using Pixels = std::vector<std::uint32_t>;

// --- The conversion, checked against the formulas in floating point. ---

struct Exact {
  // Unrounded values on the 8-bit limited-range scale.
  double y, cb, cr;
};

// Uses the low 24 bits as R, G, B. Luma 0..255 maps to 16..235, and each colour difference,
// divided by 2(1-K), maps around 128 with a span of 224. Example: white has luma 255, so Y is 16 +
// 219 = 235 and Cb and Cr are 128; black gives Y 16.
Exact exact(std::uint32_t p) {
  const double r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double luma = kr * r + kg * g + kb * b;  // 0..255
  return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / (2 * (1 - kb)) / 255,
          128 + 224 * (r - luma) / (2 * (1 - kr)) / 255};
}

// Correctly rounded: within half a step of the exact value.
bool rounded(unsigned char got, double want) {
  // The 1e-9 lets a result exactly half a step away pass despite floating-point error; for
  // example, want 127.5 accepts got 127 or 128.
  return std::fabs(got - want) <= 0.5 + 1e-9;
}

// Row-major, with exactly width words per row and no gaps.
struct Screen {
  int width, height;
  Pixels pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Deterministic for a seed; masking keeps only the 24 colour bits, so the top byte is always zero.
Screen randomScreen(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Screen s{width, height, Pixels(static_cast<std::size_t>(width) * height)};
  for (std::uint32_t& p : s.pixels) p = random() & 0xffffff;
  return s;
}

// Checks every value of a conversion against the screen it came from: the
// luma of the screen pixel under it (black in the padding), the chroma of
// the average of the four luma positions it covers.
void expectConverted(const Screen& s, int scale, const Bytes& yuv) {
  // Positions at or past side×scale count as padding, so the converted sides may be larger than
  // the enlarged screen; chroma is checked on w/2 by h/2.
  const int w = host::yuvSide(s.width, scale), h = host::yuvSide(s.height, scale);
  // The layout is a w×h luma plane followed by Cb and Cr planes of (w/2)×(h/2) each. For a 16×12
  // picture that is 192 + 48 + 48 = 288 bytes.
  ASSERT_EQ(yuv.size(), static_cast<std::size_t>(w) * h * 3 / 2);
  const auto source = [&](int x, int y) -> std::uint32_t {
    if (x >= s.width * scale || y >= s.height * scale) return 0;  // padding is black
    // Nearest-neighbour enlargement: each screen pixel covers a scale×scale block.
    return s.at(x / scale, y / scale);
  };
  // Reporting stops after five failures, so a broken conversion does not flood the log.
  int wrong = 0;
  for (int y = 0; y < h && wrong < 5; ++y) {
    for (int x = 0; x < w && wrong < 5; ++x) {
      const unsigned char got = yuv[static_cast<std::size_t>(y) * w + x];
      if (!rounded(got, exact(source(x, y)).y)) {
        ADD_FAILURE() << "Y at " << x << "," << y << ": " << int{got};
        ++wrong;
      }
    }
  }
  const std::size_t lumaSize = static_cast<std::size_t>(w) * h;
  const std::size_t chromaSize = lumaSize / 4;
  for (int y = 0; y < h / 2 && wrong < 5; ++y) {
    for (int x = 0; x < w / 2 && wrong < 5; ++x) {
      double cb = 0, cr = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // The exact Cb and Cr of the four positions are averaged after conversion. Because the
          // formulas are linear, this equals converting the averaged colour.
          const Exact e = exact(source(2 * x + dx, 2 * y + dy));
          cb += e.cb / 4;
          cr += e.cr / 4;
        }
      }
      const std::size_t i = static_cast<std::size_t>(y) * (w / 2) + x;
      // The Cb plane starts right after the luma plane, and Cr starts a quarter of the luma size
      // later.
      const unsigned char gotCb = yuv[lumaSize + i], gotCr = yuv[lumaSize + chromaSize + i];
      if (!rounded(gotCb, cb) || !rounded(gotCr, cr)) {
        ADD_FAILURE() << "chroma at " << x << "," << y << ": " << int{gotCb} << "," << int{gotCr}
                      << " for " << cb << "," << cr;
        ++wrong;
      }
    }
  }
}

// Levels 0, 3, ..., 255 give 86 per component, so 86^3 = 636056 colours fill a screen 7396 wide
// and 86 high.
TEST(VideoPictures, EveryColourIsConvertedCorrectlyRounded) {
  // Every 3rd level of each component: 86^3 colours, one pixel each.
  Screen s{86 * 86, 86, {}};
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 3) {
        s.pixels.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
      }
    }
  }
  Bytes yuv;
  // At scale 2 each colour covers one whole 2×2 chroma block, so its chroma is checked against
  // that colour alone.
  host::toYuv420(s.pixels.data(), s.width, s.height, s.width, 2, &yuv);
  expectConverted(s, 2, yuv);
  // The ends of the range, exactly.
  const Screen bw{2, 1, {0x000000, 0xffffff}};
  // With a 4×2 luma plane, yuv[0] is a luma value of black and yuv[2] one of white. The Cb plane
  // starts at 8, with one sample per screen pixel.
  host::toYuv420(bw.pixels.data(), 2, 1, 2, 2, &yuv);
  EXPECT_EQ(yuv[0], 16);
  EXPECT_EQ(yuv[2], 235);
  EXPECT_EQ(yuv[8], 128);  // Cb of black
  EXPECT_EQ(yuv[9], 128);  // Cb of white
}

TEST(VideoPictures, EnlargedPaddedAndAveragedAtEachScale) {
  struct Case {
    int width, height, scale;
  } cases[] = {{7, 5, 1}, {7, 5, 2}, {7, 5, 3}, {6, 4, 3}, {5, 3, 4}, {3, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
    const Screen s = randomScreen(c.width, c.height, 7);
    // Rows `stride` words apart, not all of them shown.
    const int stride = c.width + 3;
    // The three extra words in each row hold 0xff00ff, so reading past the width would change the
    // result.
    Pixels strided(static_cast<std::size_t>(stride) * c.height, 0xff00ff);
    for (int y = 0; y < c.height; ++y) {
      std::memcpy(&strided[static_cast<std::size_t>(y) * stride], &s.pixels[y * c.width],
                  static_cast<std::size_t>(c.width) * 4);
    }
    Bytes yuv;
    host::toYuv420(strided.data(), c.width, c.height, stride, c.scale, &yuv);
    // 4:2:0 chroma halves each side, so the luma width must be even.
    EXPECT_EQ(host::yuvSide(c.width, c.scale) % 2, 0);
    expectConverted(s, c.scale, yuv);
  }
}

TEST(VideoPictures, LosslessPicturesAreTheScreenEnlarged) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const Screen s = randomScreen(7, 5, 3);
    const int stride = 9;
    Pixels strided(static_cast<std::size_t>(stride) * 5, 0xff00ff);
    for (int y = 0; y < 5; ++y) {
      std::memcpy(&strided[static_cast<std::size_t>(y) * stride], &s.pixels[y * 7], 7 * 4);
    }
    Bytes rgb;
    host::toEnlargedRgb(strided.data(), 7, 5, stride, scale, &rgb);
    const int w = 7 * scale, h = 5 * scale;
    // Four bytes per position with no padding: the width is exactly 7×scale.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t got;
        std::memcpy(&got, &rgb[(static_cast<std::size_t>(y) * w + x) * 4], 4);
        ASSERT_EQ(got, s.at(x / scale, y / scale)) << x << "," << y;
      }
    }
  }
}

TEST(VideoPictures, ConvertingChangedRowsGivesTheWholeConversion) {
  using Convert = void (*)(const std::uint32_t*, int, int, int, int, Bytes*, int, int);
  for (Convert convert : {Convert{host::toYuv420}, Convert{host::toEnlargedRgb}}) {
    for (int scale : {1, 2, 3}) {
      // Half-open ranges of screen rows: the first row, a middle band, the last row, and all rows.
      for (auto [first, end] : {std::pair{0, 1}, {3, 6}, {8, 9}, {0, 9}}) {
        SCOPED_TRACE(testing::Message() << (convert == host::toYuv420 ? "4:2:0" : "RGB")
                                        << ", scale " << scale << ", rows " << first << "-" << end);
        const Screen before = randomScreen(11, 9, 1);
        Screen after = before;
        const Screen other = randomScreen(11, 9, 2);
        for (int y = first; y < end; ++y) {
          for (int x = 0; x < 11; ++x) after.pixels[y * 11 + x] = other.at(x, y);
        }
        Bytes updated, whole;
        // Converting `before` fully and then only the changed rows of `after` into the same buffer
        // must equal a fresh conversion of `after`. That includes every output row those screen
        // rows touch and the chroma they share with neighbouring rows.
        convert(before.pixels.data(), 11, 9, 11, scale, &updated, 0, 9);
        convert(after.pixels.data(), 11, 9, 11, scale, &updated, first, end);
        convert(after.pixels.data(), 11, 9, 11, scale, &whole, 0, 9);
        EXPECT_EQ(updated, whole);
      }
    }
  }
}

// --- The stream, read back by ffmpeg. ---

// ffprobe's or ffmpeg's standard output for a file streamed in through a
// pipe, as from the capture tool.
std::string fromPipe(const std::string& path, const std::string& command) {
  // The file goes through cat so ffmpeg reads an unseekable stream, as it would from the capture
  // tool.
  const zftest::Outcome o = zftest::run(
      zftest::Invocation{{"/bin/sh", "-c", "cat '" + path + "' | " + command}, {}, {}, 60});
  // A failed command fails the test and shows its standard error, but its output is still
  // returned.
  EXPECT_EQ(o.exitCode, 0) << o.err;
  return o.out;
}

std::string probeFrames(const std::string& path) {
  // One line per decoded frame: its time and its duration in seconds.
  return fromPipe(path,
                  "ffprobe -v error -f matroska -i pipe:0 -show_entries frame=pts_time,"
                  "pkt_duration_time -of csv=p=0");
}

std::string decoded(const std::string& path, const char* pixFmt) {
  // Passthrough keeps each frame exactly once, so the raw output is the sent pictures joined in
  // order.
  return fromPipe(path, std::string("ffmpeg -v error -f matroska -i pipe:0 -fps_mode passthrough "
                                    "-f rawvideo -pix_fmt ") +
                            pixFmt + " -");
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // False if the file could not be opened or fully written.
  return static_cast<bool>(out);
}

std::string asString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

std::string asString(const Pixels& p) {
  // Pixel words as their bytes in memory; on a little-endian host each word 0x00RRGGBB becomes B,
  // G, R, 0, as bgr0 expects.
  return std::string(reinterpret_cast<const char*>(p.data()), p.size() * 4);
}

TEST(VideoStream, FfmpegReadsTheTimedPicturesBack) {
  const std::string dir = zftest::freshDir();
  struct Format {
    std::array<char, 4> fourcc;
    bool yuv;
    const char* pixFmt;
    // `stream` is the expected ffprobe line: width, height, pixel format, colour range and colour
    // space. The BGR track carries no range or space.
    const char* stream;
  } formats[] = {
      {{'I', '4', '2', '0'}, true, "yuv420p", "16,8,yuv420p,tv,bt709"},
      {{'B', 'G', 'R', '\0'}, false, "bgr0", "16,8,bgr0,unknown,unknown"},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.pixFmt);
    host::RawVideoTrack track;
    track.width = 16;
    track.height = 8;
    track.fourcc = f.fourcc;
    track.bt709Limited = f.yuv;
    // Times are in milliseconds; the test checks that times past a 16-bit span still come back
    // exact.
    const std::int64_t times[] = {0, 20, 1000, 40000, 70000};  // beyond 16 bits of ms
    // The head is followed, for each picture, by its own head and then its bytes, as they would be
    // written to a pipe.
    Bytes file = host::matroskaHead(track);
    std::string pictures;
    for (std::size_t i = 0; i < std::size(times); ++i) {
      const Screen s = randomScreen(16, 8, static_cast<unsigned>(i));
      Bytes yuv;
      if (f.yuv) host::toYuv420(s.pixels.data(), 16, 8, 16, 1, &yuv);
      const std::string picture = f.yuv ? asString(yuv) : asString(s.pixels);
      const Bytes head = host::matroskaPictureHead(times[i], picture.size());
      file.insert(file.end(), head.begin(), head.end());
      file.insert(file.end(), picture.begin(), picture.end());
      pictures += picture;
    }
    const std::string path = dir + "/" + f.pixFmt + ".mkv";
    ASSERT_TRUE(writeFile(path, file));
    EXPECT_EQ(fromPipe(path,
                       "ffprobe -v error -f matroska -i pipe:0 -show_entries "
                       "stream=width,height,pix_fmt,color_range,color_space -of csv=p=0"),
              std::string(f.stream) + "\n");
    // The last picture lasts one frame.
    EXPECT_EQ(probeFrames(path),
              "0.000000,0.020000\n0.020000,0.020000\n1.000000,0.020000\n40.000000,0.020000\n"
              "70.000000,0.020000\n");
    // Compared with == so the failure message does not print the binary pictures.
    EXPECT_TRUE(decoded(path, f.pixFmt) == pictures) << "the pictures differ";
  }
}

// A stream into a file, as into ffmpeg's pipe.
struct StreamFile {
  std::string path;
  host::PictureStream stream;
  // The file is opened close-on-exec and write-only, and its descriptor is handed to the stream.
  StreamFile(const std::string& p, int width, int height, int scale, host::PictureFormat format)
      : path(p),
        stream(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), width, height,
               scale, format, 2) {}
};

host::ConstPixels view(const Screen& s) {
  return {s.pixels.data(), s.width, s.height, s.width};
}

host::ScreenRows all(const Screen& s) {
  return {0, s.height};
}

TEST(VideoStream, SendsChangedPicturesRepeatsAtLeastEverySecondAndTheLast) {
  const std::string dir = zftest::freshDir();
  const Screen a = randomScreen(8, 6, 1);
  Screen b = a;
  // Flips the lowest red bit of pixel 3 in row 4.
  b.pixels[8 * 4 + 3] ^= 0x010000;  // one pixel of one row
  StreamFile out(dir + "/s.mkv", 8, 6, 1, host::PictureFormat::Bgr0);
  std::int64_t ms = 0;
  EXPECT_TRUE(out.stream.add(view(a), all(a), ms));
  // Time advances in 20 ms steps; hold() moves it on without a picture.
  for (ms = 20; ms <= 1400; ms += 20) {
    if (ms == 100) {
      EXPECT_TRUE(out.stream.add(view(a), all(a), ms));  // drawn, but unchanged
    } else if (ms == 1200) {
      EXPECT_TRUE(out.stream.add(view(b), all(b), ms));
    } else {
      out.stream.hold(ms);
    }
  }
  const Screen wrongSize = randomScreen(6, 8, 1);
  // A 6×8 screen is refused by an 8×6 stream and adds no frame.
  EXPECT_FALSE(out.stream.add(view(wrongSize), all(wrongSize), ms));
  EXPECT_TRUE(out.stream.finish());
  EXPECT_EQ(probeFrames(out.path),
            "0.000000,0.020000\n1.000000,0.020000\n1.200000,0.020000\n1.400000,0.020000\n");
  EXPECT_TRUE(decoded(out.path, "bgr0") ==
              asString(a.pixels) + asString(a.pixels) + asString(b.pixels) + asString(b.pixels))
      << "the pictures differ";
}

TEST(VideoStream, ConvertedPicturesFollowEachChange) {
  const std::string dir = zftest::freshDir();
  const Screen a = randomScreen(9, 7, 1);
  Screen b = a;
  for (int x = 0; x < 9; ++x) b.pixels[9 * 5 + x] = 0xffffff;
  StreamFile out(dir + "/s.mkv", 9, 7, 3, host::PictureFormat::Yuv420);
  // 9×3 = 27 and 7×3 = 21 are rounded up to the even sides 28 and 22.
  EXPECT_EQ(out.stream.width(), 28);
  EXPECT_EQ(out.stream.height(), 22);
  EXPECT_TRUE(out.stream.add(view(a), all(a), 0));
  // Only row 5 is given as changed, yet the picture must equal b converted whole.
  EXPECT_TRUE(out.stream.add(view(b), {5, 6}, 20));
  // Going back to a over all rows must restore row 5 as well.
  EXPECT_TRUE(out.stream.add(view(a), all(a), 40));
  EXPECT_TRUE(out.stream.finish());
  Bytes yuvA, yuvB;
  host::toYuv420(a.pixels.data(), 9, 7, 9, 3, &yuvA);
  host::toYuv420(b.pixels.data(), 9, 7, 9, 3, &yuvB);
  EXPECT_TRUE(decoded(out.path, "yuv420p") == asString(yuvA) + asString(yuvB) + asString(yuvA))
      << "the pictures differ";
}

TEST(VideoStream, OnlyTheChangedRowsAreRead) {
  const std::string dir = zftest::freshDir();
  const Screen a = randomScreen(8, 6, 1), b = randomScreen(8, 6, 2);
  StreamFile out(dir + "/s.mkv", 8, 6, 1, host::PictureFormat::Bgr0);
  // The first time, all of it; then rows 3 and 4 only, and no rows.
  EXPECT_TRUE(out.stream.add(view(a), {2, 3}, 0));
  EXPECT_TRUE(out.stream.add(view(b), {3, 5}, 20));
  // An empty range still makes a frame, and its picture repeats the mixed one.
  EXPECT_TRUE(out.stream.add(view(a), {4, 4}, 40));
  EXPECT_TRUE(out.stream.finish());
  Screen mixed = a;
  // The copy is 2 rows of 8 pixels of 4 bytes, rows 3 and 4 from b.
  std::memcpy(&mixed.pixels[3 * 8], &b.pixels[3 * 8], 2 * 8 * 4);
  EXPECT_EQ(probeFrames(out.path), "0.000000,0.020000\n0.020000,0.020000\n0.040000,0.020000\n");
  EXPECT_TRUE(decoded(out.path, "bgr0") ==
              asString(a.pixels) + asString(mixed.pixels) + asString(mixed.pixels))
      << "the pictures differ";
}

// Into a pipe the pictures are lent, two taking turns: each picture ffmpeg
// reads must still be the one sent, however the screen changes after it.
TEST(VideoStream, PicturesLentToAPipeArriveAsSent) {
  const std::string dir = zftest::freshDir();
  const std::string out = dir + "/out.yuv";
  int fds[2];
  // Close-on-exec keeps the write end out of the shell and ffmpeg, which otherwise would never see
  // end of input. dup2 clears the flag on the new standard input.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  const std::string command =
      "ffmpeg -v error -f matroska -i pipe:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" +
      out + "'";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  std::string want;
  {
    // Pictures of 18 KiB, more than the smallest pipe.
    host::PictureStream stream(fds[1], 64, 48, 2, host::PictureFormat::Yuv420, 2);
    // 64×48 at scale 2 is 128×96, or 18432 bytes in 4:2:0.
    Screen screen = randomScreen(64, 48, 1);
    std::mt19937 random(5);
    for (int i = 0; i < 60; ++i) {
      // A band of rows changes, or nothing.
      const int first = static_cast<int>(random() % 48);
      // Every fourth frame the band is empty, because end equals first.
      const int end = i % 4 == 3 ? first : first + 1 + static_cast<int>(random() % (48 - first));
      for (int y = first; y < end; ++y) {
        for (int x = 0; x < 64; ++x)
          screen.pixels[static_cast<std::size_t>(y * 64 + x)] =
              static_cast<std::uint32_t>(random());
      }
      EXPECT_TRUE(stream.add(view(screen), {first, end}, i * 20));
      // With a change every 20 ms, no full second passes unchanged. So only changed frames add a
      // picture to what is expected, until the last frame.
      if (first < end) {
        Bytes yuv;
        host::toYuv420(screen.pixels.data(), 64, 48, 64, 2, &yuv);
        want += asString(yuv);
      }
    }
    // The last frame was unchanged: its picture is sent again.
    want += want.substr(want.size() - 128 * 96 * 3 / 2);
    EXPECT_TRUE(stream.finish());
    // The stream lives until ffmpeg has read everything.
    int status = 0;
    // ffmpeg must also exit with status 0, meaning it decoded without error.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string got = zftest::readFile(out);
  // Sizes are checked first, so a short or long output is reported plainly.
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the pictures differ";
}

TEST(VideoStream, AFailedWriteIsReported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // A write to a pipe with no reader would otherwise kill the process with SIGPIPE; with it
  // ignored, the write fails with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  host::PictureStream stream(fds[1], 8, 6, 2, host::PictureFormat::Yuv420, 1);
  const Screen a = randomScreen(8, 6, 1), b = randomScreen(8, 6, 2);
  // Never waits on the dead reader.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(stream.add(view(i % 2 ? a : b), all(a), i * 20));
  EXPECT_FALSE(stream.finish());
}

}  // namespace
}  // namespace hosttest
