// The hosts' parts that need neither a display nor a running program:
// command-line values, timed input, the WAV writer, the viewport.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/capture/options.h"
#include "platform/host/capture/wav_writer.h"
#include "platform/host/cli/args.h"
#include "platform/host/core/timed_input.h"
#include "platform/host/live/keymap.h"
#include "platform/host/live/viewport.h"
#include "platform/win32.h"
#include "tests/support/run_program.h"

namespace host {
namespace {

// Each test that writes files asks for its own directory through this wrapper around
// zftest::freshDir.
std::filesystem::path tempDir() {
  return zftest::freshDir();
}

// Bytes come back as a vector so they can be indexed and compared byte by byte, as the WAV test
// below does.
std::vector<unsigned char> readAll(const std::filesystem::path& p) {
  const std::string bytes = zftest::readFile(p.string());
  return {bytes.begin(), bytes.end()};
}

// Accepted sizes run from 640x480 to 8192x8192, both ends included, with a lowercase 'x' between
// two whole numbers; a width too long for a number, as in 99999999999x768, counts as "not a size"
// rather than "larger".
TEST(ScreenOption, AcceptsSizesAndRefusesBadOnes) {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
    const char* why;
  } cases[] = {
      {"1024x768", true, 1024, 768, ""},
      {"640x480", true, 640, 480, ""},
      {"8192x8192", true, 8192, 8192, ""},
      {"639x480", false, 0, 0, "smaller than the smallest screen, 640x480"},
      {"640x479", false, 0, 0, "smaller"},
      {"0x0", false, 0, 0, "smaller"},
      {"-1024x768", false, 0, 0, "smaller"},
      {"8193x768", false, 0, 0, "larger"},
      {"1024", false, 0, 0, "not a size"},
      {"1024x", false, 0, 0, "not a size"},
      {"x768", false, 0, 0, "not a size"},
      {"1024X768", false, 0, 0, "not a size"},
      {"10.5x768", false, 0, 0, "not a size"},
      {"99999999999x768", false, 0, 0, "not a size"},
  };
  for (const Case& c : cases) {
    ScreenSize s;
    std::string error;
    EXPECT_EQ(parseScreen(c.text, &s, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s.width, c.w) << c.text;
      EXPECT_EQ(s.height, c.h) << c.text;
    } else {
      // Only a fragment of the message is checked, so `why` may be a short word such as "smaller".
      EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
    }
  }
}

// Seconds are whole digits with an optional fraction of one to three digits, read exactly as
// milliseconds: 1.0005 is refused because it is finer than 1 ms, and a bare ".5" or "5.", a sign,
// an exponent or a comma are all refused.
TEST(SecondsValue, IsExactInMilliseconds) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t ms;
  } cases[] = {
      {"0", true, 0},     {"1", true, 1000},         {"2.5", true, 2500},  {"0.02", true, 20},
      {"0.001", true, 1}, {"120", true, 120000},     {"1.0005", false, 0}, {"", false, 0},
      {".5", false, 0},   {"5.", false, 0},          {"-1", false, 0},     {"1e3", false, 0},
      {"1,5", false, 0},  {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t ms = -1;
    std::string error;
    EXPECT_EQ(parseSecondsMs(c.text, &ms, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  // Formatting drops trailing zeros: 120000 ms gives "120", 1500 gives "1.5" and 20 gives "0.02".
  EXPECT_EQ(formatSeconds(120000), "120");
  EXPECT_EQ(formatSeconds(1500), "1.5");
  EXPECT_EQ(formatSeconds(20), "0.02");
}

// The events are written out of time order, with a comment line, a blank line, a trailing comment
// and a CRLF ending, and sorted() must put them in time order.
TEST(InputScript, ParsesEventsInTimeOrder) {
  Script script;
  std::string error;
  ASSERT_TRUE(
      script.addInputText("# a comment line\n"
                          "\n"
                          "3 key alt+f4   # trailing comment\r\n"
                          "1.5 click 10 20\n"
                          "2 drag 100 100 150 50\n",
                          "in.txt", &error))
      << error;
  using K = InputEvent::Kind;
  const std::vector<InputEvent> e = script.sorted();
  // A click gives 3 events (move, press, release), a drag gives 3 + kDragSteps (move to its start,
  // press, kDragSteps moves, release) and a key gives 2 (down, up).
  ASSERT_EQ(e.size(), 3u + (3u + kDragSteps) + 2u);
  // The click: move, press, release at 1.5 s.
  EXPECT_EQ(e[0].kind, K::Move);
  EXPECT_EQ(e[1].kind, K::Press);
  EXPECT_EQ(e[2].kind, K::Release);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e[i].ms, 1500);
    EXPECT_EQ(e[i].x, 10);
    EXPECT_EQ(e[i].y, 20);
  }
  // The drag presses at its start and releases at its end, moving between.
  EXPECT_EQ(e[3].ms, 2000);
  EXPECT_EQ(e[4].kind, K::Press);
  EXPECT_EQ(e[4].x, 100);
  // The drag's moves sit at e[5] through e[4 + kDragSteps], and the last of them must reach the
  // drag's end point.
  const InputEvent& lastMove = e[4 + kDragSteps];
  EXPECT_EQ(lastMove.kind, K::Move);
  EXPECT_EQ(lastMove.x, 150);
  EXPECT_EQ(lastMove.y, 50);
  const InputEvent& release = e[5 + kDragSteps];
  EXPECT_EQ(release.kind, K::Release);
  // The release comes kDragSteps steps of kDragStepMs each after the press at 2 s.
  EXPECT_EQ(release.ms, 2000 + kDragSteps * kDragStepMs);
  for (std::size_t i = 1; i < e.size(); ++i) EXPECT_LE(e[i - 1].ms, e[i].ms);
  // The key: down then up, with Alt.
  const InputEvent& down = e[e.size() - 2];
  EXPECT_EQ(down.kind, K::Key);
  EXPECT_EQ(down.vk, VK_F4);
  EXPECT_TRUE(down.alt);
  EXPECT_TRUE(down.down);
  EXPECT_FALSE(e.back().down);
  EXPECT_EQ(down.origin, "in.txt:3");
}

TEST(InputScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"1 click 10\n", "in.txt:1: 'click' takes X Y"},
      {"\n\n1 hover 1 2\n", "in.txt:3: unknown event 'hover'"},
      {"x click 1 2\n", "in.txt:1: 'x' is not a number of seconds"},
      {"1 click 1 two\n", "in.txt:1: 'two' is not a whole number"},
      {"1 key F13\n", "in.txt:1: unknown key 'F13'"},
      {"1 key\n", "in.txt:1: 'key' takes one key name"},
      {"1 drag 1 2 3\n", "in.txt:1: 'drag' takes X1 Y1 X2 Y2"},
      {"#ok\n2\n", "in.txt:2: an event needs a kind"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(script.addInputText(c.text, "in.txt", &error)) << c.text;
    // rfind with position 0 is a starts-with test: the message must begin with `expect`, and may
    // say more after it.
    EXPECT_EQ(error.rfind(c.expect, 0), 0u) << c.text << " -> " << error;
  }
}

// Names are matched without regard to case, letters give their uppercase character code, and an
// "Alt+" prefix sets `alt`; F11, digits, a bare "alt+", several letters and Ctrl combinations are
// not known.
TEST(InputScript, KeyNames) {
  struct Case {
    const char* name;
    int vk;
    bool alt;
  } cases[] = {
      {"Enter", VK_RETURN, false}, {"ESCAPE", VK_ESCAPE, false}, {"tab", VK_TAB, false},
      {"Space", VK_SPACE, false},  {"Left", VK_LEFT, false},     {"down", VK_DOWN, false},
      {"F4", VK_F4, false},        {"Alt+F4", VK_F4, true},      {"q", 'Q', false},
      {"Alt+x", 'X', true},
  };
  for (const Case& c : cases) {
    int vk = 0;
    bool alt = false;
    ASSERT_TRUE(keyFromName(c.name, &vk, &alt)) << c.name;
    EXPECT_EQ(vk, c.vk) << c.name;
    EXPECT_EQ(alt, c.alt) << c.name;
  }
  int vk = 0;
  bool alt = false;
  for (const char* bad : {"", "alt+", "F11", "ab", "1", "Ctrl+C"}) {
    EXPECT_FALSE(keyFromName(bad, &vk, &alt)) << bad;
  }
}

struct Parsed {
  bool ok;
  std::string error;
  CaptureOptions options;
};

// A program name is put in front as argv[0], so `args` can list only the options.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zanfir-capture");
  Parsed p;
  p.ok = parseCaptureOptions(static_cast<int>(args.size()), args.data(), &p.options, &p.error);
  return p;
}

// The --click point is checked against the screen size even when --screen comes after it, so the
// points are checked only once every option is read.
TEST(CaptureOptions, RefusesBadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    const char* expect;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--screen"}, "--screen needs a value"},
      {{"--screen", "big"}, "--screen: 'big' is not a size"},
      {{"--screen=320x200"}, "--screen: 320x200 is smaller than the smallest screen"},
      {{"--seconds", "0"}, "--seconds: the run must last longer than 0 seconds"},
      {{"--seconds", "99999"}, "--seconds: at most 21600 seconds"},
      {{"--click", "1,2"}, "--click: '1,2' is not T,X,Y"},
      {{"--click", "a,2,3"}, "--click: 'a' is not a number of seconds"},
      {{"--click", "1,5000,3"}, "--click 1,5000,3: the point 5000,3 lies outside the 1024x768"},
      {{"--click", "1,700,500", "--screen", "640x480"},
       "--click 1,700,500: the point 700,500 lies outside the 640x480 screen"},
      {{"--screenshot", "5"}, "--screenshot: '5' is not T:FILE"},
      {{"--seconds", "2", "--screenshot", "3:a.png"}, "--screenshot: 3 s is after the end"},
      {{"--input", "/nonexistent/zf-input.txt"}, "/nonexistent/zf-input.txt: cannot be read"},
      {{"--trace="}, "--trace: an empty value"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    // Messages are checked by their start, as with the input script's errors.
    EXPECT_EQ(p.error.rfind(c.expect, 0), 0u) << c.args[0] << " -> " << p.error;
  }
}

// The defaults are a 1024x768 screen and a run of 120 s.
TEST(CaptureOptions, DefaultsAndTheStartClick) {
  Parsed p = parse({});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.screen.width, 1024);
  EXPECT_EQ(p.options.screen.height, 768);
  EXPECT_EQ(p.options.endMs, 120000);
  // Without input of its own, a viewer's click on the start button at 1 s.
  std::vector<InputEvent> e = p.options.script.sorted();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, InputEvent::Kind::ClickStartButton);
  EXPECT_EQ(e[0].ms, 1000);

  p = parse({"--seconds=2.5", "--click", "0.5,10,10", "--screen", "800x600", "--trace", "t.jsonl",
             "--screenshot", "2:shot.png"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.endMs, 2500);
  e = p.options.script.sorted();
  // Once a --click is given, the start-button click is gone and the three events are the click's
  // move, press and release.
  ASSERT_EQ(e.size(), 3u);  // the click only
  EXPECT_EQ(e[0].ms, 500);
  EXPECT_TRUE(std::filesystem::path(p.options.tracePath).is_absolute());
  ASSERT_EQ(p.options.screenshots.size(), 1u);
  EXPECT_EQ(p.options.screenshots[0].ms, 2000);
  EXPECT_TRUE(std::filesystem::path(p.options.screenshots[0].path).is_absolute());
}

// Assembles a little-endian 32-bit value; the top byte is cast first so that shifting it by 24
// cannot overflow a signed int.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(WavWriter, WritesACorrectHeaderAndLittleEndianSamples) {
  const auto path = tempDir() / "out.wav";
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(path.string(), &error)) << error;
  std::vector<std::int16_t> samples(2 * 3000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(i * 7 - 9000);
  // The count given to write is in stereo frames of two samples: 1000 frames from the start, then
  // 2000 frames from sample 2000 (frame 1000), so the file should hold frames 0 to 2999 without a
  // gap.
  wav.write(samples.data(), 1000);
  wav.write(samples.data() + 2000, 2000);
  ASSERT_TRUE(wav.close(&error)) << error;
  const std::vector<unsigned char> b = readAll(path);
  // The file is the 44-byte header plus 3000 frames of 4 bytes each.
  ASSERT_EQ(b.size(), 44u + 3000 * 4);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus 12000 data bytes.
  EXPECT_EQ(le32(b, 4), 36u + 3000 * 4);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le32(b, 20), 1u | 2u << 16);  // PCM, stereo
  EXPECT_EQ(le32(b, 24), 44100u);
  // The byte rate is 44100 frames a second times 4 bytes a frame; the next field packs a block
  // size of 4 with 16 bits a sample.
  EXPECT_EQ(le32(b, 28), 44100u * 4);
  EXPECT_EQ(le32(b, 32), 4u | 16u << 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), 3000u * 4);
  const auto sampleAt = [&](std::size_t i) {
    // Rebuilds a signed 16-bit sample from its two bytes, low byte first.
    return static_cast<std::int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
  };
  EXPECT_EQ(sampleAt(0), samples[0]);
  // These four check the first and last sample of each write, and the sample where the second
  // write starts.
  EXPECT_EQ(sampleAt(2 * 1000 - 1), samples[2 * 1000 - 1]);
  EXPECT_EQ(sampleAt(2 * 1000), samples[2 * 1000]);
  EXPECT_EQ(sampleAt(2 * 3000 - 1), samples[2 * 3000 - 1]);
}

TEST(WavWriter, RefusesAnUnwritablePath) {
  WavWriter wav;
  std::string error;
  // The directory "missing" is never made, so the file cannot be opened.
  EXPECT_FALSE(wav.open((tempDir() / "missing" / "out.wav").string(), &error));
  EXPECT_NE(error.find("cannot write the WAV file"), std::string::npos) << error;
}

// The largest whole scale that fits is used, centred; only when even 1x does not fit is the screen
// scaled down to keep its proportions. At 2560x1440, 2x would need 1536 rows, so 1x is centred at
// ((2560-1024)/2, (1440-768)/2) = (768, 336). At 1024x400 the width is 400*1024/768 = 533.3, cut
// to 533, at x = (1024-533)/2 = 245.
TEST(Viewport, ScalesByWholeNumbersWhenThereIsRoom) {
  struct Case {
    int outW, outH;
    Viewport expect;
  } cases[] = {
      {1024, 768, {0, 0, 1024, 768}},       // exact
      {1280, 1024, {128, 128, 1024, 768}},  // room but not for 2x: centred at 1x
      {2048, 1536, {0, 0, 2048, 1536}},     // 2x
      {2560, 1440, {768, 336, 1024, 768}},  // 1440 is short of 2x768
      {800, 600, {0, 0, 800, 600}},         // smaller: proportional fit
      {1024, 400, {245, 0, 533, 400}},      // smaller and wide: pillarbox
  };
  for (const Case& c : cases) {
    const Viewport v = fitScreen(1024, 768, c.outW, c.outH);
    EXPECT_EQ(v.x, c.expect.x) << c.outW << "x" << c.outH;
    EXPECT_EQ(v.y, c.expect.y) << c.outW << "x" << c.outH;
    EXPECT_EQ(v.width, c.expect.width) << c.outW << "x" << c.outH;
    EXPECT_EQ(v.height, c.expect.height) << c.outW << "x" << c.outH;
  }
  // For 3000x2400, 3000/1024 allows 2 and 2400/768 allows 3, so the smaller, 2, is used.
  EXPECT_EQ(wholeScaleFor(1024, 768, 3000, 2400), 2);
  EXPECT_EQ(wholeScaleFor(1024, 768, 800, 600), 1);
}

TEST(Viewport, MapsWindowPointsToScreenPixels) {
  // 2x of 640x480 is 1280x960, centred at ((1400-1280)/2, (1000-960)/2) = (60, 20).
  const Viewport v = fitScreen(640, 480, 1400, 1000);  // 2x at (60, 20)
  struct Case {
    int outX, outY, x, y;
  } cases[] = {
      {60, 20, 0, 0}, {61, 21, 0, 0},        {62, 22, 1, 1},    {60 + 1279, 20 + 959, 639, 479},
      {0, 0, 0, 0},   {1399, 999, 639, 479}, {59, 500, 0, 240},
  };
  // Points in the letterbox are clamped to the nearest edge pixel: (59, 500) maps to x 0 and y
  // (500-20)/2 = 240.
  for (const Case& c : cases) {
    int x = -1, y = -1;
    toScreenPoint(v, 640, 480, c.outX, c.outY, &x, &y);
    EXPECT_EQ(x, c.x) << c.outX << "," << c.outY;
    EXPECT_EQ(y, c.y) << c.outX << "," << c.outY;
  }
}

// Keys with no virtual key give 0, and the keypad's Enter gives the same VK_RETURN as the main
// one.
TEST(KeyMap, TakesOnlyTheKeysTheWindowSystemKnows) {
  const std::pair<SDL_Keycode, int> cases[] = {
      {SDLK_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, VK_RETURN},
      {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_TAB, VK_TAB},
      {SDLK_SPACE, VK_SPACE},
      {SDLK_LEFT, VK_LEFT},
      {SDLK_RIGHT, VK_RIGHT},
      {SDLK_UP, VK_UP},
      {SDLK_DOWN, VK_DOWN},
      {SDLK_F4, VK_F4},
      {SDLK_a, 'A'},
      {SDLK_z, 'Z'},
      {SDLK_F11, 0},
      {SDLK_LALT, 0},
      {SDLK_1, 0},
  };
  for (const auto& [key, vk] : cases) EXPECT_EQ(virtualKeyFor(key), vk) << key;
}

}  // namespace
}  // namespace host
