// The whole demo, 120 virtual seconds at the default screen, read back from
// the trace, a screenshot and the sound it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "tests/e2e/capture.h"
#include "tests/e2e/scenes.h"
#include "tests/e2e/story.h"

namespace e2e {
namespace {

// Per timer tick (1-based): the steps it saw and the entries applied by its end.
struct Ticks {
  // Slot 0 stands for the time before the first tick, so tick k lives at index k and steps[k - 1]
  // is valid for k = 1.
  std::vector<int> steps{0};
  std::vector<int> applied{0};
  // 0 when the trace holds no tick.
  int last() const { return static_cast<int>(steps.size()) - 1; }
  // The entry whose switches are in force during tick k.
  int inForce(int k) const { return applied[k] - 1; }
};

// Story's tick count rises by one at a time, so each push_back lands at index tick; steps is fixed
// by the tick's first record, while applied is overwritten until the tick's last record. Records
// of tick 0 come before any timer and are skipped.
Ticks ticksOf(const std::vector<Record>& trace, const Story& s) {
  Ticks t;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (s.at[i].tick == 0) continue;
    if (s.at[i].tick > t.last()) {
      t.steps.push_back(s.at[i].steps);
      t.applied.push_back(s.at[i].applied);
    }
    t.applied[s.at[i].tick] = s.at[i].applied;
  }
  return t;
}

// Rings are the group-box buttons: zero-sized, untitled children of the main window, created
// exactly on the cadence ticks, each living 80 ticks while ripples stay on and at most 160
// otherwise, with never more than 16 alive at once.
void checkRings(const std::vector<Record>& trace, const Story& s, const Ticks& t) {
  const auto rings = created(trace, kGroupBoxStyle, "button");
  std::multiset<int> made;
  for (const auto& [ring, i] : rings) {
    const Record& r = trace[i];
    EXPECT_EQ(r.str(2), "");
    EXPECT_EQ(r.arg(6), 0);
    EXPECT_EQ(r.arg(7), 0);
    EXPECT_EQ(r.arg(8), s.mainWindow);
    // A multiset, so two rings born in one tick cannot match a single cadence tick.
    made.insert(s.at[i].tick);
  }
  // A ring every fifth tick, counted from the first, while the switch is on.
  std::multiset<int> cadences;
  for (int k = 1; k <= t.last(); ++k) {
    // Candidate ticks are 1, 6, 11, ...; inForce of -1, before any entry is applied, is excluded
    // before it indexes the table.
    if ((k - 1) % 5 == 0 && t.inForce(k) >= 0 && kSceneRipples[t.inForce(k)]) cadences.insert(k);
  }
  ASSERT_FALSE(cadences.empty());
  EXPECT_EQ(made, cadences);

  const auto destroys = callsByWindow(trace, "DestroyWindow");
  std::map<int, int> liveChange;
  for (const auto& [ring, i] : rings) {
    const int born = s.at[i].tick;
    const auto d = destroys.find(ring);
    if (d == destroys.end()) {
      // A ring never destroyed must have been born within the last 160 ticks of the run.
      EXPECT_GT(born + 160, t.last()) << "ring " << ring << " outlived its slot";
      continue;
    }
    ASSERT_EQ(d->second.size(), 1u) << "ring " << ring;
    EXPECT_EQ(trace[d->second[0]].ret.i, 1);
    const int died = s.at[d->second[0]].tick;
    // While the switch stays on the rotation reuses a slot 16 cadences later.
    if (t.inForce(died) >= 0 && kSceneRipples[t.inForce(died)]) {
      // Sixteen slots at five ticks apiece: 16 × 5 = 80 ticks from birth to destruction.
      EXPECT_EQ(died - born, 80) << "ring " << ring;
    } else {
      EXPECT_LE(died - born, 160) << "ring " << ring;
    }
    // A sweep line over ticks: +1 at birth, -1 at death, summed in tick order by the map, gives
    // the number alive; a birth and a death in the same tick net out before the check.
    ++liveChange[born];
    --liveChange[died];
  }
  int live = 0;
  for (const auto& [tick, change] : liveChange) {
    live += change;
    EXPECT_LE(live, 16) << "at tick " << tick;
  }
}

// Exactly nine 20×20 untitled check boxes, children of the main window, all made in the first tick
// where an entry from kDancerEntry on is in force and a new music step arrived, and none destroyed
// during the run.
void checkDancer(const std::vector<Record>& trace, const Story& s, const Ticks& t) {
  const auto boxes = created(trace, kCheckBoxStyle, "button");
  ASSERT_EQ(boxes.size(), 9u);
  int firstBeat = 0;
  for (int k = 1; k <= t.last() && !firstBeat; ++k) {
    if (t.inForce(k) >= kDancerEntry && t.steps[k] > t.steps[k - 1]) firstBeat = k;
  }
  const auto destroys = callsByWindow(trace, "DestroyWindow");
  for (const auto& [box, i] : boxes) {
    const Record& r = trace[i];
    EXPECT_EQ(s.at[i].tick, firstBeat) << "box " << box;
    EXPECT_EQ(r.str(2), "");
    EXPECT_EQ(r.arg(6), 20);
    EXPECT_EQ(r.arg(7), 20);
    EXPECT_EQ(r.arg(8), s.mainWindow);
    EXPECT_EQ(destroys.count(box), 0u) << "box " << box;
  }
}

void checkFlyingWindows(const std::vector<Record>& trace, const Story& s, const Ticks& t) {
  const auto windows = created(trace, kFlyingStyle, "TVKWindowScrollClass");
  // One window at each new slot of two steps, while the switch is on.
  std::multiset<int> spawned, slots;
  for (int k = 1; k <= t.last(); ++k) {
    const bool on = t.inForce(k) >= 0 && kSceneScroller[t.inForce(k)];
    // A slot opens when the halved step count rises: steps 3 then 4 open one (1 to 2), steps 4
    // then 5 do not.
    if (on && t.steps[k] / 2 > t.steps[k - 1] / 2) slots.insert(k);
  }
  for (const auto& [w, i] : windows) spawned.insert(s.at[i].tick);
  ASSERT_FALSE(slots.empty());
  EXPECT_EQ(spawned, slots);

  const auto moves = callsByWindow(trace, "SetWindowPos");
  const auto destroys = callsByWindow(trace, "DestroyWindow");
  const int W = s.screenWidth, H = s.screenHeight;
  for (const auto& [w, i] : windows) {
    SCOPED_TRACE("flying window " + std::to_string(w));
    const Record& made = trace[i];
    EXPECT_EQ(made.str(2), "con");
    EXPECT_EQ(made.arg(4), W);
    EXPECT_EQ(made.arg(8), 0);
    // Shown, then painted at once; deliveries inside the calls come between.
    std::vector<const Record*> next;
    // Delivery records have an empty call and are skipped; the next two real calls after the
    // creation are taken.
    for (std::size_t j = i + 1; j < trace.size() && next.size() < 2; ++j) {
      if (!trace[j].call.empty()) next.push_back(&trace[j]);
    }
    ASSERT_EQ(next.size(), 2u);
    EXPECT_TRUE(next[0]->is("ShowWindow") && next[0]->arg(0) == w && next[0]->arg(1) == 5);
    EXPECT_TRUE(next[1]->is("UpdateWindow") && next[1]->arg(0) == w);

    // The speed bound uses the entry in force at the spawn tick, even if later entries change the
    // divisor.
    const int divisor = kSceneDivisor[t.inForce(s.at[i].tick)];
    const auto& path = moves.at(w);
    // Each window is created at x = W, so its first move tells its speed; at W = 1024 and divisor
    // 40 it must lie in 25 to 49.
    const std::int64_t speed = W - trace[path[0]].arg(2);
    EXPECT_GE(speed, W / divisor);
    EXPECT_LE(speed, 2 * (W / divisor) - 1);
    int tick = s.at[i].tick;
    std::int64_t x = W;
    // The n-th move must fall n - 1 ticks after the spawn and sit at x = W - n × speed, keeping
    // the created width.
    for (std::size_t m : path) {
      const Record& r = trace[m];
      ASSERT_EQ(s.at[m].tick, tick) << "one move every tick from the spawn on";
      x -= speed;
      EXPECT_EQ(r.arg(2), x);
      EXPECT_EQ(r.arg(4), made.arg(6));
      // The bob lowers the top edge and lengthens the window by the same dy.
      const std::int64_t dy = r.arg(3) - made.arg(5);
      EXPECT_EQ(r.arg(5) - made.arg(7), dy);
      if (!kSceneWave[t.inForce(tick)]) {
        EXPECT_EQ(dy, 0);
      }
      // Integer division: the bob never exceeds H / 20 pixels either way.
      EXPECT_LE(std::abs(dy), H / 20);
      ++tick;
    }
    const Record& lastMove = trace[path.back()];
    const auto d = destroys.find(w);
    // Off screen once the right edge x + width is below 0; tick has already been advanced past the
    // last move, so the destruction must come in the very next tick.
    if (lastMove.arg(2) + lastMove.arg(4) < 0) {
      if (tick > t.last()) continue;  // it would go at the tick after the run
      ASSERT_NE(d, destroys.end()) << "left the screen but was not destroyed";
      ASSERT_EQ(d->second.size(), 1u);
      EXPECT_EQ(s.at[d->second[0]].tick, tick);
      EXPECT_EQ(trace[d->second[0]].ret.i, 1);
    } else {
      EXPECT_EQ(d, destroys.end()) << "destroyed while on the screen";
      // A window still on screen must have moved on every tick up to the run's last.
      EXPECT_EQ(tick - 1, t.last()) << "stopped moving while on the screen";
    }
  }
}

// Every TextOutA comes after the first WM_COMMAND, shows the text of the entry given by the
// applied count, passes its length as count, lies at x 50 to 99 and y 30 to 39, and follows a
// picture BitBlt in the same paint exactly when that entry shows the picture.
void checkTexts(const std::vector<Record>& trace, const Story& s) {
  std::set<int> shown;
  bool started = false, pictureInPaint = false;
  // The 480×360 picture is centred in the main window's outer size; a 640-wide window would put it
  // at x 80.
  const int pictureX = (s.mainWidth - 480) / 2, pictureY = (s.mainHeight - 360) / 2;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Record& r = trace[i];
    if (r.delivers("WM_COMMAND")) started = true;
    // Each paint resets the flag, so only a BitBlt within the current paint counts.
    if (r.is("BeginPaint")) pictureInPaint = false;
    if (r.is("BitBlt")) {
      EXPECT_EQ(r.arg(1), pictureX);
      EXPECT_EQ(r.arg(2), pictureY);
      pictureInPaint = true;
    }
    if (!r.is("TextOutA")) continue;
    ASSERT_TRUE(started) << "text painted before the start";
    // The applied count itself names the entry here, capped at 11.
    const int entry = std::min(s.at[i].applied, kSceneCount - 1);
    EXPECT_TRUE(textOfEntry(entry, r.str(3))) << "entry " << entry << ": '" << r.str(3) << "'";
    EXPECT_EQ(r.arg(4), static_cast<std::int64_t>(r.str(3).size()));
    EXPECT_GE(r.arg(1), 50);
    EXPECT_LE(r.arg(1), 99);
    EXPECT_GE(r.arg(2), 30);
    EXPECT_LE(r.arg(2), 39);
    EXPECT_EQ(pictureInPaint, kScenePicture[entry]) << "entry " << entry;
    shown.insert(entry);
  }
  // All twelve entries, the empty entry 0 included, must be painted at least once.
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(kSceneCount));
  EXPECT_EQ(s.at.back().applied, kSceneCount - 1) << "the terminal entry is never applied";
}

// The picture from the BMP file, checked where no text can lie.
void checkPicture(const Image& shot, const Story& s) {
  std::string bmp;
  ASSERT_TRUE(readFile(std::string(ZF_DATA_DIR) + "/quimbel2.bmp", &bmp));
  // 1078 bytes are the 54 bytes of file and info headers plus 256 four-byte palette entries; bytes
  // 10, 28 and 30 then hold the pixel offset, bit count and compression.
  ASSERT_GE(bmp.size(), 1078u);
  std::uint32_t offset = 0;
  std::memcpy(&offset, bmp.data() + 10, 4);
  ASSERT_EQ(bmp[28], 8) << "an uncompressed 8-bit picture";
  ASSERT_EQ(bmp[30], 0);
  const auto palette = [&](int index) {
    const auto* p = reinterpret_cast<const unsigned char*>(bmp.data()) + 54 + 4 * index;
    // Palette entries are stored blue, green, red; they are repacked as 0x00RRGGBB to match the
    // screenshot.
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  };
  const Point client = clientOrigin(s.mainLeft, s.mainTop);
  const int left = client.x + (s.mainWidth - 480) / 2, top = client.y + (s.mainHeight - 360) / 2;
  // Rows at or below clientBottom are skipped, so any part of the picture cut off by the window's
  // lower edge is not compared.
  const int clientBottom = s.mainTop + s.mainHeight - 3;
  int compared = 0;
  // Every seventh pixel from row 80 on, below the texts at y 30 to 39; BMP rows run bottom-up, so
  // picture row py is file row 359 - py, and 480 one-byte pixels need no row padding.
  for (int py = 80; py < 360 && top + py < clientBottom; py += 7) {
    for (int px = 0; px < 480; px += 7) {
      const std::size_t at = offset + static_cast<std::size_t>(359 - py) * 480 + px;
      ASSERT_LT(at, bmp.size());
      ASSERT_EQ(shot.at(left + px, top + py), palette(static_cast<unsigned char>(bmp[at])))
          << "picture pixel " << px << "," << py;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

void checkSound(const std::string& path, int seconds) {
  std::string wav;
  ASSERT_TRUE(readFile(path, &wav));
  ASSERT_GE(wav.size(), 44u);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, wav.data() + at, 4);
    return v;
  };
  const auto u16 = [&](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, wav.data() + at, 2);
    return v;
  };
  // The fixed 44-byte PCM header: format at 20, channels at 22, rate at 24, bits at 34, data size
  // at 40.
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1) << "PCM";
  EXPECT_EQ(u16(22), 2) << "stereo";
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  // Four bytes a frame, two channels of 16 bits; 120 s gives 120 × 44100 × 4 = 21,168,000 bytes.
  const std::uint32_t bytes = static_cast<std::uint32_t>(seconds) * 44100 * 4;
  EXPECT_EQ(u32(40), bytes);
  // The RIFF size counts all bytes after its own first 8: the 36 header bytes left plus the data.
  EXPECT_EQ(u32(4), bytes + 36);
  EXPECT_EQ(wav.size(), bytes + 44u);
  // The music plays after the start click at 1 s.
  const std::string later = wav.substr(44 + 2 * 44100 * 4, 44100 * 4);
  // The second of sound from 2 s on starts at byte 44 + 2 × 176400; it passes if any byte is
  // non-zero.
  EXPECT_NE(later.find_first_not_of('\0'), std::string::npos) << "silence at 2 s";
}

// One 120 s capture with a screenshot at 5 s and a WAV; every check reads the same trace, its
// Story and per-tick table.
TEST(WholeRun, AllThreeEffectsComeAndGoInTheirStages) {
  Session run;
  const std::string shot = run.dir.file("shot.png"), wav = run.dir.file("sound.wav");
  ASSERT_TRUE(capture({"--screenshot", "5:" + shot, "--wav", wav}, &run));
  const Story s = tell(run.trace);
  ASSERT_NE(s.mainWindow, 0);
  ASSERT_EQ(s.screenWidth, 1024);
  const Ticks t = ticksOf(run.trace, s);
  {
    SCOPED_TRACE("rings");
    checkRings(run.trace, s, t);
  }
  {
    SCOPED_TRACE("dancer");
    checkDancer(run.trace, s, t);
  }
  {
    SCOPED_TRACE("flying windows");
    checkFlyingWindows(run.trace, s, t);
  }
  {
    SCOPED_TRACE("texts");
    checkTexts(run.trace, s);
  }
  for (const Record& r : run.trace) {
    if (!r.is("SetWindowPos")) continue;
    // Every move keeps the same second argument, 0, and the same flags.
    EXPECT_EQ(r.arg(1), 0);
    EXPECT_EQ(r.arg(6), kMoveFlags);
    EXPECT_EQ(r.ret.i, 1) << "every effect window stays alive while it moves";
  }
  ASSERT_FALSE(run.trace.empty());
  EXPECT_TRUE(run.trace.back().isExit);
  EXPECT_EQ(run.trace.back().exitCode, 0);
  // The exit record comes at exactly 120000 ms.
  EXPECT_EQ(run.trace.back().t, 120000);

  Image image;
  std::string error;
  ASSERT_TRUE(readPng(shot, &image, &error)) << error;
  ASSERT_EQ(image.width, 1024);
  ASSERT_EQ(image.height, 768);
  EXPECT_EQ(image.at(0, 0), 0x008080u) << "the desktop";
  checkPicture(image, s);
  checkSound(wav, 120);
}

}  // namespace
}  // namespace e2e
