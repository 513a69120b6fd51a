// The page in headless chromium (driven by browse.py) against the desktop
// capture tool: the capture page must give the tool's trace byte for byte
// and its final screen pixel for pixel, with a recording link too; the live
// page must start with the start click, sound and all, show the demo in the
// tool's rhythm, open and play offline on a second visit, fit a phone and
// take a finger as a mouse, open a link paused on the tool's picture, and
// seek to the tool's pictures and sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/web/recording_link.h"
#include "platform/winsys/look.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/story.h"

namespace e2e {
namespace {

// Runs browse.py on the built page; its files land in `out`.
int browse(const std::vector<std::string>& args, const TempDir& out) {
  std::vector<std::string> argv{"/usr/bin/python3", ZF_BROWSE, ZF_WEB_SITE};
  argv.push_back(args[0]);
  argv.push_back(out.file(""));
  argv.insert(argv.end(), args.begin() + 1, args.end());
  const zftest::Outcome o = zftest::run(zftest::Invocation{argv, "", {}, 300});
  // What the browser said belongs in the test's log.
  std::fputs(o.out.c_str(), stdout);
  std::fputs(o.err.c_str(), stderr);
  if (o.timedOut) std::fputs("browse: killed, it ran out of time\n", stderr);
  return o.exitCode;
}

std::string fileText(const TempDir& dir, const std::string& name) {
  std::string text;
  readFile(dir.file(name), &text);
  return text;
}

// Console lines the page marked as errors.
std::string consoleErrors(const TempDir& page) {
  std::string errors;
  const std::string console = fileText(page, "console.txt");
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    if (line.rfind("error:", 0) == 0) errors += line + "\n";
    start = end + 1;
  }
  return errors;
}

void expectSameTrace(const std::string& desktop, const std::string& page) {
  if (desktop == page) return;
  std::size_t at = 0, line = 1;
  while (at < desktop.size() && at < page.size() && desktop[at] == page[at]) {
    if (desktop[at++] == '\n') ++line;
  }
  const auto lineAt = [at](const std::string& s) {
    const std::size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  ADD_FAILURE() << "the traces differ from line " << line << ":\n  desktop: " << lineAt(desktop)
                << "\n  page:    " << lineAt(page) << "\n(" << desktop.size() << " and "
                << page.size() << " bytes)";
}

void expectSamePixels(const std::string& desktopPng, const std::string& pagePng) {
  Image a, b;
  std::string error;
  ASSERT_TRUE(readPng(desktopPng, &a, &error)) << error;
  ASSERT_TRUE(readPng(pagePng, &b, &error)) << error;
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  int differ = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) != b.at(x, y) && differ++ == 0) {
        ADD_FAILURE() << "first differing pixel at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differ, 0) << "pixels differ";
}

// The tool with `args` and the page with `query` on the same run.
void expectCaptureMatches(const std::vector<std::string>& args, std::int64_t endMs,
                          const std::string& query) {
  Session desktop;
  const std::string shot = desktop.dir.file("end.png");
  std::vector<std::string> all = args;
  all.push_back("--screenshot");
  const std::string click = clickAt(endMs, 0, 0);  // "T,X,Y": its T is the time
  all.push_back(click.substr(0, click.find(',')) + ":" + shot);
  ASSERT_TRUE(capture(all, &desktop));

  TempDir page;
  ASSERT_EQ(browse({query, "capture"}, page), 0) << fileText(page, "status.txt");
  EXPECT_EQ(consoleErrors(page), "");
  std::string desktopTrace;
  ASSERT_TRUE(readFile(desktop.dir.file("trace.jsonl"), &desktopTrace));
  expectSameTrace(desktopTrace, fileText(page, "trace.jsonl"));
  expectSamePixels(shot, page.file("screen.png"));
}

TEST(Page, CaptureGivesTheToolsTraceAndScreenAt1024x768) {
  expectCaptureMatches({"--seconds", "30", "--screen", "1024x768"}, 30000,
                       "?capture=30&screen=1024x768");
}

TEST(Page, CaptureWithAClickOnADancerBoxGivesTheToolsTraceAndScreenAt800x600) {
  constexpr std::int64_t kClickMs = 13010;  // between two ticks, the dancer on screen
  Session first;
  ASSERT_TRUE(capture({"--seconds", "14", "--screen", "800x600"}, &first));
  const Story s = tell(first.trace);
  const auto boxes = created(first.trace, kCheckBoxStyle, "button");
  ASSERT_FALSE(boxes.empty());
  const Record* at = placementAt(first.trace, boxes.begin()->first, kClickMs);
  ASSERT_NE(at, nullptr);
  const Point client = clientOrigin(s.mainLeft, s.mainTop);
  const Point start = startButton(first.trace, s);
  const int x = client.x + static_cast<int>(at->arg(2)) + 10;
  const int y = client.y + static_cast<int>(at->arg(3)) + 10;
  const std::string startClick = clickAt(1000, start.x, start.y);
  const std::string boxClick = clickAt(kClickMs, x, y);

  // The click reaches the demo as the box's notification.
  Session clicked;
  ASSERT_TRUE(capture(
      {"--seconds", "14", "--screen", "800x600", "--click", startClick, "--click", boxClick},
      &clicked));
  bool notified = false;
  for (const Record& r : clicked.trace) {
    notified = notified || (r.t >= kClickMs && r.delivers("WM_COMMAND"));
  }
  EXPECT_TRUE(notified) << "the click at " << boxClick << " missed the dancer";

  expectCaptureMatches(
      {"--seconds", "20", "--screen", "800x600", "--click", startClick, "--click", boxClick}, 20000,
      "?capture=20&screen=800x600&click=" + startClick + "&click=" + boxClick);
}

TEST(Page, LiveDemoStartsWithTheClickAndShowsThePictureAndTheTexts) {
  // Where things stand on the desktop: the start button, and the picture
  // whole, with one short line of text over it.
  Session desktop;
  const std::string shown = desktop.dir.file("picture.png");
  ASSERT_TRUE(capture({"--seconds", "3.5", "--screenshot", "3.4:" + shown}, &desktop));
  const Story s = tell(desktop.trace);
  const Point start = startButton(desktop.trace, s);
  const Point client = clientOrigin(s.mainLeft, s.mainTop);

  TempDir page;
  ASSERT_EQ(
      browse({"", "live", std::to_string(start.x) + "," + std::to_string(start.y), "10"}, page), 0)
      << fileText(page, "console.txt");
  EXPECT_EQ(consoleErrors(page), "");
  EXPECT_EQ(fileText(page, "audio.txt"), "running\n") << "the click did not start the sound";

  Image live, picture;
  std::string error;
  ASSERT_TRUE(readPng(page.file("screen.png"), &live, &error)) << error;
  ASSERT_TRUE(readPng(shown, &picture, &error)) << error;
  ASSERT_EQ(live.width, 1024);
  ASSERT_EQ(live.height, 768);
  // The picture fills the main window's client area below the text band;
  // the dancers cover some of it.
  const int right = s.mainLeft + s.mainWidth - 4;
  const int bottom = s.mainTop + s.mainHeight - 4;
  int same = 0, all = 0;
  for (int y = client.y + 70; y < bottom; ++y) {
    for (int x = client.x + 20; x < right; ++x) {
      ++all;
      same += live.at(x, y) == picture.at(x, y);
    }
  }
  EXPECT_GT(same, all * 6 / 10) << same << " of " << all << " pixels show the picture";
  // Texts: black on white, where the picture has neither, in the band above.
  int white = 0, black = 0;
  for (int y = client.y + 20; y < client.y + 70; ++y) {
    for (int x = client.x; x < right; ++x) {
      if (live.at(x, y) == picture.at(x, y)) continue;
      white += live.at(x, y) == 0xffffff;
      black += live.at(x, y) == 0x000000;
    }
  }
  EXPECT_GT(white, 400) << "no text's background";
  EXPECT_GT(black, 100) << "no text's letters";
}

// One number a line, as browse.py writes its times.
std::vector<double> numbers(const TempDir& dir, const std::string& name) {
  std::istringstream in(fileText(dir, name));
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// "key value..." lines, as browse.py writes its findings.
std::map<std::string, std::string> findings(const TempDir& dir, const std::string& name) {
  std::istringstream in(fileText(dir, name));
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    out[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}

TEST(Page, SecondVisitOpensAndPlaysOfflineFromItsServiceWorker) {
  Session desktop;
  ASSERT_TRUE(capture({"--seconds", "2"}, &desktop));
  const Point start = startButton(desktop.trace, tell(desktop.trace));

  TempDir page;
  ASSERT_EQ(browse({"", "offline", std::to_string(start.x) + "," + std::to_string(start.y)}, page),
            0)
      << "the page did not open offline: " << fileText(page, "offline.txt")
      << fileText(page, "console.txt");
  const auto seen = findings(page, "offline.txt");
  EXPECT_EQ(seen.at("ours"), "1");
  EXPECT_TRUE(seen.count("first-frame")) << "no picture offline";
  EXPECT_EQ(seen.count("audio") ? seen.at("audio") : "", "running")
      << "the start click did not start the sound offline";
  EXPECT_GT(std::stoi(seen.count("pictures-after-click") ? seen.at("pictures-after-click") : "0"),
            0)
      << "the demo did not run after the start click";
}

TEST(Page, HiddenForHalfAMinuteTheSoundPlaysOnNothingIsDrawnAndThePictureComesBackAtOnce) {
  constexpr int kHiddenSeconds = 30;
  Session desktop;
  ASSERT_TRUE(capture({"--seconds", "2"}, &desktop));
  const Point start = startButton(desktop.trace, tell(desktop.trace));

  TempDir page;
  ASSERT_EQ(browse({"", "hidden", std::to_string(start.x) + "," + std::to_string(start.y),
                    std::to_string(kHiddenSeconds)},
                   page),
            0)
      << fileText(page, "console.txt");
  EXPECT_EQ(consoleErrors(page), "");
  const auto seen = findings(page, "hidden.txt");
  ASSERT_EQ(seen.at("hidden-state"), "hidden") << "the page never went to the background";
  EXPECT_EQ(seen.at("underruns"), "0") << "the sound broke (ms after hiding):\n"
                                       << fileText(page, "hidden.txt");
  // Pieces of 2048 frames at 44.1 kHz kept coming for the whole time.
  EXPECT_GE(std::stod(seen.at("pieces")), 0.9 * kHiddenSeconds * 44100 / 2048);
  EXPECT_EQ(seen.at("puts-while-hidden"), "0") << "the page drew while hidden";
  EXPECT_GT(std::stoi(seen.at("pending-when-shown")), 0) << "nothing changed meanwhile";
  const int frames = std::stoi(seen.at("frames-to-first-put"));
  EXPECT_GE(frames, 0) << "nothing was put after the page was shown again";
  EXPECT_LE(frames, 1) << "the current picture came " << frames << " display frames late";
  EXPECT_EQ(seen.at("same-as-a-seek-there"), "yes")
      << "the picture put back differs from the moment's own";
}

TEST(Page, AFingerDragsAWindowByItsCaptionAsTheMouseDoes) {
  Session desktop;
  ASSERT_TRUE(capture({"--seconds", "1"}, &desktop));
  const Story s = tell(desktop.trace);
  namespace look = winsys::look;
  const int x = s.mainLeft + s.mainWidth / 2;
  const int y = s.mainTop + look::kBorder + look::kCaptionHeight / 2;
  constexpr int kDx = -100, kDy = 100;

  TempDir page;
  ASSERT_EQ(browse({"", "drag", std::to_string(x) + "," + std::to_string(y),
                    std::to_string(x + kDx) + "," + std::to_string(y + kDy)},
                   page),
            0)
      << fileText(page, "console.txt");
  Image before, mouse, touch;
  std::string error;
  ASSERT_TRUE(readPng(page.file("before.png"), &before, &error)) << error;
  ASSERT_TRUE(readPng(page.file("mouse.png"), &mouse, &error)) << error;
  ASSERT_TRUE(readPng(page.file("touch.png"), &touch, &error)) << error;
  ASSERT_EQ(mouse.width, before.width);
  ASSERT_EQ(touch.width, before.width);
  ASSERT_EQ(mouse.height, before.height);
  ASSERT_EQ(touch.height, before.height);

  // The mouse carried the whole window along the drag...
  int moved = 0, all = 0;
  for (int wy = s.mainTop; wy < s.mainTop + s.mainHeight; ++wy) {
    for (int wx = s.mainLeft; wx < s.mainLeft + s.mainWidth; ++wx) {
      ++all;
      moved += before.at(wx, wy) == mouse.at(wx + kDx, wy + kDy);
    }
  }
  EXPECT_EQ(moved, all) << "the mouse drag did not carry the window " << kDx << "," << kDy;
  // ...and the finger did exactly the same.
  int differ = 0;
  for (int py = 0; py < mouse.height; ++py) {
    for (int px = 0; px < mouse.width; ++px) differ += mouse.at(px, py) != touch.at(px, py);
  }
  EXPECT_EQ(differ, 0) << "pixels differ between the mouse drag and the finger's";
}

TEST(Page, FitsAPhoneUprightAndOnItsSideWithTheHintAndATapStartsIt) {
  Session desktop;
  ASSERT_TRUE(capture({"--seconds", "2"}, &desktop));
  const Point start = startButton(desktop.trace, tell(desktop.trace));
  const struct { int w, h; } phones[] = {{390, 844}, {844, 390}};
  for (const auto& phone : phones) {
    SCOPED_TRACE(std::to_string(phone.w) + "x" + std::to_string(phone.h));
    TempDir page;
    ASSERT_EQ(browse({"", "phone", std::to_string(phone.w) + "x" + std::to_string(phone.h),
                      std::to_string(start.x) + "," + std::to_string(start.y)},
                     page),
              0)
        << fileText(page, "console.txt");
    const auto seen = findings(page, "layout.txt");
    std::istringstream view(seen.at("viewport")), canvas(seen.at("canvas")), hint(seen.at("hint"));
    double vw = 0, vh = 0, cl = 0, ct = 0, cr = 0, cb = 0, hl = 0, ht = 0, hr = 0, hb = 0;
    view >> vw >> vh;
    canvas >> cl >> ct >> cr >> cb;
    hint >> hl >> ht >> hr >> hb;
    EXPECT_EQ(vw, phone.w) << "the page is wider than the phone";
    EXPECT_EQ(std::stod(seen.at("scroll-width")), phone.w) << "something sticks out sideways";
    EXPECT_GE(cl, 0);
    EXPECT_GE(ct, 0);
    EXPECT_LE(cr, vw);
    EXPECT_LE(cb, vh);
    // A screen of 4:3 that uses the room it has.
    EXPECT_NEAR((cr - cl) / (cb - ct), 4.0 / 3.0, 0.01);
    EXPECT_GT(std::max((cr - cl) / vw, (cb - ct) / vh), 0.8) << "the screen is needlessly small";
    EXPECT_GE(ht, cb - 0.5) << "the hint is not under the screen";
    EXPECT_LE(hb, vh);
    EXPECT_GE(hl, 0);
    EXPECT_LE(hr, vw);
    EXPECT_EQ(seen.at("hint-whole"), "1") << "the hint does not fit on one line";
    EXPECT_EQ(seen.at("hint-text"), "tap zanfir to start; drag a window by its caption");
    EXPECT_EQ(fileText(page, "audio.txt"), "running\n") << "the tap did not start the sound";
  }
}

// The program's pictures in the capture tool's rhythm (what changes when is
// the run's, paced by the sound the page plays), each put at the display
// frame after it came, at most one put a frame.
TEST(Page, PicturesKeepTheToolsRhythmAndArePutAtTheNextDisplayFrame) {
  constexpr int kSeconds = 20;
  Session first;
  ASSERT_TRUE(capture({"--seconds", "2"}, &first));
  const Point start = startButton(first.trace, tell(first.trace));
  const std::string at = std::to_string(start.x) + "," + std::to_string(start.y);

  // The tool's frames, 20 ms apart, the start click at 1 s: when they change.
  TempDir tool;
  std::string errors;
  ASSERT_EQ(runCapture({"--seconds", std::to_string(kSeconds + 2), "--click", "1," + at, "--frames",
                        tool.file("frames")},
                       &errors),
            0)
      << errors;
  std::vector<double> changes;  // ms after the click
  {
    std::string previous, frame;
    for (int k = 0;; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", k);
      const std::string path = tool.file("frames") + name;
      if (!readFile(path, &frame)) break;
      std::filesystem::remove(path);  // a thousand screens add up
      if (k > 0 && frame != previous) changes.push_back(k * 20.0 - 1000.0);
      previous.swap(frame);
    }
  }
  ASSERT_GT(changes.size(), 100u);

  TempDir page;
  ASSERT_EQ(browse({"", "timing", at, std::to_string(kSeconds + 1)}, page), 0)
      << fileText(page, "console.txt");
  EXPECT_EQ(consoleErrors(page), "");
  const std::vector<double> clicks = numbers(page, "clicks.txt");
  const std::vector<double> came = numbers(page, "came.txt");
  const std::vector<double> put = numbers(page, "put.txt");
  const std::vector<double> frames = numbers(page, "frames.txt");
  ASSERT_FALSE(clicks.empty()) << "the program never took the start click";
  ASSERT_FALSE(frames.empty());

  // The first beat after the click lines the two up: the page plays its
  // sound later than the tool's virtual output, and the pictures follow it.
  const auto firstAfter = [](const std::vector<double>& t, double from) {
    const auto it = std::lower_bound(t.begin(), t.end(), from);
    return it == t.end() ? -1.0 : *it;
  };
  // A tick the page ran late hands over its picture right after the one
  // before: one picture to the viewer, who sees them at the same frame.
  std::vector<double> shown;
  for (double t : came) {
    if (shown.empty() || t - clicks.front() - shown.back() >= 10) {
      shown.push_back(t - clicks.front());
    }
  }
  const double toolBeat = firstAfter(changes, 1000);
  const double pageBeat = firstAfter(shown, 1000);
  ASSERT_GE(toolBeat, 0);
  ASSERT_GE(pageBeat, 0);
  const double lag = pageBeat - toolBeat;
  EXPECT_LT(lag, 1000) << "the page's pictures lag the tool's by over a second";
  const auto window = [](const std::vector<double>& t, double from, double to) {
    std::vector<double> out;
    for (double v : t) {
      if (v >= from && v < to) out.push_back(v);
    }
    return out;
  };
  const std::vector<double> toolSpan = window(changes, toolBeat, kSeconds * 1000.0 - 1000);
  const std::vector<double> pageSpan = window(shown, pageBeat, kSeconds * 1000.0 - 1000 + lag);
  ASSERT_GT(toolSpan.size(), 100u);
  // Missing pictures merge two gaps into one, extra ones split a gap: count
  // the gaps by the tool's 20 ms steps.
  const auto gaps = [](const std::vector<double>& t) {
    std::map<long, int> by;
    for (std::size_t i = 1; i < t.size(); ++i) ++by[std::lround((t[i] - t[i - 1]) / 20.0) * 20];
    return by;
  };
  const auto toolGaps = gaps(toolSpan);
  const auto pageGaps = gaps(pageSpan);
  const double n = static_cast<double>(toolSpan.size());
  // The page's timer wakes a few ms early or late on a busy machine, so a
  // gap now and then lands a step off; a picture missing every other tick,
  // or twice as many, is far outside.
  EXPECT_NEAR(static_cast<double>(pageSpan.size()), n, std::max(4.0, 0.05 * n))
      << "pictures missing or extra";
  for (long step : {20L, 40L}) {
    const int want = toolGaps.count(step) ? toolGaps.at(step) : 0;
    const int got = pageGaps.count(step) ? pageGaps.at(step) : 0;
    EXPECT_NEAR(got, want, std::max(4.0, 0.2 * want)) << "gaps of " << step << " ms";
  }

  // Each picture put at the first display frame after it came, or in the
  // frame it came in; never two puts in one frame.
  int late = 0;
  for (double c : came) {
    // Still on its way when the page was asked.
    if (c > frames.back() - 50) break;
    const auto p = std::lower_bound(put.begin(), put.end(), c);
    ASSERT_NE(p, put.end()) << "a picture at " << c << " ms was never put";
    const auto framesBetween = std::upper_bound(frames.begin(), frames.end(), *p) -
                               std::upper_bound(frames.begin(), frames.end(), c);
    if (framesBetween > 1 && late++ == 0) {
      ADD_FAILURE() << "the picture at " << c << " ms was put " << framesBetween
                    << " display frames later, at " << *p << " ms";
    }
  }
  EXPECT_EQ(late, 0);
  for (std::size_t i = 1; i < put.size(); ++i) {
    const auto a = std::upper_bound(frames.begin(), frames.end(), put[i - 1]);
    const auto b = std::upper_bound(frames.begin(), frames.end(), put[i]);
    if (put[i - 1] >= frames.front() && a == b) {
      ADD_FAILURE() << "two puts in one display frame, at " << put[i - 1] << " and " << put[i];
      break;
    }
  }
}

void writeText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string linkFor(const std::string& recording) {
  std::string link, why;
  EXPECT_TRUE(host::encodeRecordingLink(recording, &link, &why)) << why;
  return link;
}

// A viewer's recording: the start button clicked, the main window dragged
// by its caption, Enter pressed.
std::string viewersRecording(const Story& s, const Point& start) {
  namespace look = winsys::look;
  const int x = s.mainLeft + s.mainWidth / 2;
  const int y = s.mainTop + look::kBorder + look::kCaptionHeight / 2;
  std::string text = "# zanfir recording 1\n";
  text += "1.203 move " + std::to_string(start.x) + " " + std::to_string(start.y) + "\n";
  text += "1.250 press " + std::to_string(start.x) + " " + std::to_string(start.y) + "\n";
  text += "1.310 release " + std::to_string(start.x) + " " + std::to_string(start.y) + "\n";
  text += "3.001 move " + std::to_string(x) + " " + std::to_string(y) + "\n";
  text += "3.020 press " + std::to_string(x) + " " + std::to_string(y) + "\n";
  for (int i = 1; i <= 5; ++i) {
    text += "3." + std::to_string(100 + 40 * i) + " move " + std::to_string(x - 20 * i) + " " +
            std::to_string(y + 12 * i) + "\n";
  }
  text += "3.400 release " + std::to_string(x - 100) + " " + std::to_string(y + 60) + "\n";
  text += "4.5 keydown Enter\n4.6 keyup Enter\n";
  return text;
}

TEST(Page, CaptureWithARecordingLinkGivesTheToolsTraceForTheSameInput) {
  Session first;
  ASSERT_TRUE(capture({"--seconds", "2"}, &first));
  const std::string recording =
      viewersRecording(tell(first.trace), startButton(first.trace, tell(first.trace)));
  TempDir dir;
  writeText(dir.file("rec.txt"), recording);
  expectCaptureMatches({"--seconds", "12", "--input", dir.file("rec.txt")}, 12000,
                       "?capture=12&rec=" + linkFor(recording));
}

// The moment a link names, paused, on the tool's picture of that moment; a
// link the page cannot read is said in one line, and the demo plays from the
// start.
TEST(Page, ALinkOpensPausedOnTheToolsPictureAndABadOneFallsBackToTheStart) {
  Session first;
  ASSERT_TRUE(capture({"--seconds", "2"}, &first));
  const std::string recording =
      viewersRecording(tell(first.trace), startButton(first.trace, tell(first.trace)));
  TempDir dir;
  writeText(dir.file("rec.txt"), recording);
  const std::string link = linkFor(recording);
  struct Case {
    std::string query;
    std::vector<std::string> tool;  // empty: the link is refused
    std::string shotAt;
    std::string says;
  };
  const Case cases[] = {
      {"?t=60", {"--seconds", "61"}, "60", "paused at 1:00.00"},
      {"?t=7.46&rec=" + link,
       {"--seconds", "8", "--input", dir.file("rec.txt")},
       "7.46",
       "paused at 0:07.46"},
      {"?t=7&rec=" + link.substr(0, link.size() / 2),
       {},
       "",
       "zanfir: rec: the link's recording is "},
      {"?t=7&rec=7" + link.substr(1), {}, "", "zanfir: rec: the link's recording is of an unknown"},
      {"?t=later", {}, "", "zanfir: t: 'later' is not a number of seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 60));
    TempDir page;
    ASSERT_EQ(browse({c.query, "at"}, page), 0) << fileText(page, "console.txt");
    EXPECT_EQ(consoleErrors(page), "");
    const auto state = findings(page, "state.txt");
    const std::string message = fileText(page, "message.txt");
    EXPECT_EQ(message.rfind(c.says, 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "not one line: " << message;
    EXPECT_EQ(state.at("title"), "zanfir");
    if (c.tool.empty()) {
      EXPECT_NE(message.find("; playing from the start"), std::string::npos) << message;
      EXPECT_EQ(state.at("paused"), "0") << "a refused link did not play from the start";
      continue;
    }
    EXPECT_EQ(state.at("paused"), "1");
    std::vector<std::string> args = c.tool;
    args.push_back("--screenshot");
    args.push_back(c.shotAt + ":" + dir.file("shot.png"));
    std::string errors;
    ASSERT_EQ(runCapture(args, &errors), 0) << errors;
    expectSamePixels(dir.file("shot.png"), page.file("screen.png"));
  }
}

// Seeks forward, back, to the start and to the next scene, each against the
// tool's run of the page's own recording: the picture there, and the sound
// the page hands the output from there on.
TEST(Page, SeeksLandOnTheToolsPictureAndSoundForwardBackToTheStartAndToTheNextScene) {
  constexpr int kFrames = 22050;
  Session first;
  ASSERT_TRUE(capture({"--seconds", "2"}, &first));
  const Point start = startButton(first.trace, tell(first.trace));
  const std::vector<std::string> moments = {"30", "5", "0", "next", "62.5", "61.02"};
  std::string list;
  for (const std::string& m : moments) list += (list.empty() ? "" : ",") + m;
  TempDir page;
  ASSERT_EQ(browse({"", "seek", std::to_string(start.x) + "," + std::to_string(start.y), list,
                    std::to_string(kFrames)},
                   page),
            0)
      << fileText(page, "console.txt");
  EXPECT_EQ(consoleErrors(page), "");
  const std::string recording = fileText(page, "recording.txt");
  ASSERT_NE(recording.find(" press "), std::string::npos) << recording;

  std::vector<std::string> args = {
      "--seconds", "70", "--input", page.file("recording.txt"), "--wav", page.file("tool.wav")};
  std::vector<std::int64_t> at;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    at.push_back(std::stoll(fileText(page, "at-" + std::to_string(i) + ".txt")));
    args.push_back("--screenshot");
    args.push_back(std::to_string(at[i] / 1000) + "." +
                   std::to_string(1000 + at[i] % 1000).substr(1) + ":" +
                   page.file("tool-" + std::to_string(i) + ".png"));
  }
  EXPECT_GT(at[3], at[2]) << "the next scene is not after the start";
  std::string errors;
  ASSERT_EQ(runCapture(args, &errors), 0) << errors;
  const std::string wav = fileText(page, "tool.wav");
  constexpr std::size_t kWavHeader = 44;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("seek to " + moments[i] + " s, at " + std::to_string(at[i]) + " ms");
    expectSamePixels(page.file("tool-" + std::to_string(i) + ".png"),
                     page.file("shot-" + std::to_string(i) + ".png"));
    const std::string heard = fileText(page, "sound-" + std::to_string(i) + ".raw");
    ASSERT_EQ(heard.size(), kFrames * 4u);
    const std::size_t from = kWavHeader + static_cast<std::size_t>(at[i] * 44100 / 1000) * 4;
    ASSERT_LE(from + heard.size(), wav.size());
    EXPECT_TRUE(wav.compare(from, heard.size(), heard) == 0)
        << "the sound from there on is not the tool's";
  }
}

// The hash the page's test mode gives what it hands the encoders: 32-bit
// words, FNV-1a style.
constexpr std::uint32_t kHashStart = 2166136261u;
std::uint32_t hashWord(std::uint32_t h, std::uint32_t word) {
  return (h ^ word) * 16777619u;
}

// A screen enlarged `scale` times as the page hands it over: bytes R, G, B,
// 255 for each pixel.
std::uint32_t pictureHash(const Image& image, int scale) {
  std::uint32_t h = kHashStart;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(image.width * scale));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      const std::uint32_t word =
          0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
      for (int j = 0; j < scale; ++j) row[static_cast<std::size_t>(x * scale + j)] = word;
    }
    for (int i = 0; i < scale; ++i) {
      for (const std::uint32_t word : row) h = hashWord(h, word);
    }
  }
  return h;
}

// Lines of numbers a program printed, in ms (each the first number of its
// line, in seconds).
std::vector<std::int64_t> millisecondsOf(const std::string& text) {
  std::vector<std::int64_t> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(std::llround(std::stod(line) * 1000));
  }
  return out;
}

std::string ffprobe(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/ffprobe", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  const zftest::Outcome o = zftest::run(zftest::Invocation{argv, "", {}, 120});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  return o.out;
}

// The first sample of a 16-bit stereo track louder than a whisper, in ms.
double firstSoundMs(const std::string& samples, std::size_t from, int rate) {
  for (std::size_t i = from; i + 4 <= samples.size(); i += 4) {
    std::int16_t left, right;
    std::memcpy(&left, samples.data() + i, 2);
    std::memcpy(&right, samples.data() + i + 2, 2);
    if (std::abs(left) > 2000 || std::abs(right) > 2000) {
      return static_cast<double>((i - from) / 4) * 1000.0 / rate;
    }
  }
  return -1;
}

// "Save video" on a viewer's recording with a drag, against the tool's run
// of the same recording: the pictures handed to the encoder are the tool's
// frames enlarged, at the moments its video has pictures; the sound before
// encoding is its WAV's; and the file decodes to both streams, of the
// stretch's length, the pictures in order at those moments, the sound in
// step with them. The viewer's own run plays on meanwhile.
TEST(Page, SavedVideoHasTheToolsPicturesAndSoundAndDecodesInStep) {
  constexpr int kRate = 44100;
  constexpr std::size_t kWavHeader = 44;
  Session first;
  ASSERT_TRUE(capture({"--seconds", "2"}, &first));
  const std::string recording =
      viewersRecording(tell(first.trace), startButton(first.trace, tell(first.trace)));
  Session tool;
  writeText(tool.dir.file("rec.txt"), recording);
  ASSERT_TRUE(capture(
      {"--seconds", "12", "--input", tool.dir.file("rec.txt"), "--frames", tool.dir.file("frames"),
       "--wav", tool.dir.file("tool.wav"), "--video", tool.dir.file("tool.mkv"), "--scale", "1"},
      &tool));
  std::string wav;
  ASSERT_TRUE(readFile(tool.dir.file("tool.wav"), &wav));
  // When the tool's video shows a new picture.
  std::vector<std::int64_t> toolTimes =
      millisecondsOf(ffprobe({"-select_streams", "v", "-show_entries", "packet=pts_time", "-of",
                              "csv=p=0", tool.dir.file("tool.mkv")}));
  ASSERT_GT(toolTimes.size(), 20u);
  // Its container starts the pictures after the sound encoder's delay.
  const std::int64_t delay = toolTimes.front();
  for (std::int64_t& t : toolTimes) t -= delay;

  struct Case {
    std::int64_t fromMs, toMs;
    int scale;
    std::string codec;  // empty: the page's choice
    std::string streams;
  };
  // The whole run at the default scale, and a stretch from a still moment
  // into the drag, unenlarged, as H.264 and as VP9.
  const Case cases[] = {{0, 12000, 2, "", "h264,video\nopus,audio\n"},
                        {2500, 3900, 1, "avc", "h264,video\nopus,audio\n"},
                        {2500, 3900, 1, "vp9", "vp9,video\nopus,audio\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.fromMs) + " to " + std::to_string(c.toMs) +
                 " ms at scale " + std::to_string(c.scale) + " " + c.codec);
    TempDir page;
    char stretch[64];
    std::snprintf(stretch, sizeof stretch, "%.3f,%.3f", static_cast<double>(c.fromMs) / 1000.0,
                  static_cast<double>(c.toMs) / 1000.0);
    ASSERT_EQ(browse({"?rec=" + linkFor(recording), "export", "-", stretch, std::to_string(c.scale),
                      c.codec},
                     page),
              0)
        << fileText(page, "video.json") << fileText(page, "console.txt");
    EXPECT_EQ(consoleErrors(page), "");

    // The pictures as handed over, against the tool's frames.
    std::vector<std::int64_t> times;
    std::istringstream pictures(fileText(page, "pictures.txt"));
    std::int64_t ms = 0;
    std::uint32_t hash = 0;
    int wrong = 0;
    while (pictures >> ms >> hash) {
      times.push_back(ms);
      ASSERT_EQ(ms % 20, 0) << ms;
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(ms / 20));
      Image frame;
      std::string error;
      ASSERT_TRUE(readPng(tool.dir.file("frames/") + name, &frame, &error)) << error;
      if (pictureHash(frame, c.scale) != hash && wrong++ < 3) {
        ADD_FAILURE() << "the picture at " << ms << " ms is not the tool's " << name;
      }
    }
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), c.fromMs);
    if (c.fromMs == 0) {
      EXPECT_EQ(times, toolTimes) << "the pictures do not come when the tool's do";
      // Seconds of rendering: the viewer's run had time to show something.
      EXPECT_GT(std::stoi(findings(page, "watch.txt").at("pictures-meanwhile")), 0)
          << "the viewer's run stood still meanwhile";
    }

    // The sound as handed over, against the tool's.
    const std::size_t begin = kWavHeader + static_cast<std::size_t>(c.fromMs * kRate / 1000) * 4;
    const std::size_t end = kWavHeader + static_cast<std::size_t>(c.toMs * kRate / 1000) * 4;
    ASSERT_LE(end, wav.size());
    std::uint32_t soundHash = kHashStart;
    for (std::size_t i = begin; i < end; i += 2) {
      soundHash = hashWord(soundHash, static_cast<unsigned char>(wav[i]) |
                                          static_cast<unsigned char>(wav[i + 1]) << 8);
    }
    std::istringstream sound(fileText(page, "sound.txt"));
    std::size_t soundFrames = 0;
    std::uint32_t pageSoundHash = 0;
    sound >> soundFrames >> pageSoundHash;
    EXPECT_EQ(soundFrames, (end - begin) / 4);
    EXPECT_EQ(pageSoundHash, soundHash) << "the sound is not the tool's";

    // The file as a player reads it.
    const std::string file = page.file(findings(page, "watch.txt").at("file"));
    EXPECT_EQ(ffprobe({"-show_entries", "stream=codec_name,codec_type", "-of", "csv=p=0", file}),
              c.streams);
    const double length =
        std::stod(ffprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file}));
    EXPECT_NEAR(length * 1000, static_cast<double>(c.toMs - c.fromMs), 20.5);
    std::vector<std::int64_t> decoded = millisecondsOf(ffprobe(
        {"-select_streams", "v", "-show_entries", "frame=pts_time", "-of", "csv=p=0", file}));
    for (std::int64_t& t : decoded) t += c.fromMs;
    EXPECT_EQ(decoded, times) << "the file's pictures are not those handed over, in order";
    if (c.fromMs == 0) {
      // The music's first beat where the tool has it, within a picture.
      const zftest::Outcome pcm = zftest::run(
          zftest::Invocation{{"/usr/bin/ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-f",
                              "s16le", "-ac", "2", "-ar", std::to_string(kRate), "-"},
                             "",
                             {},
                             120});
      ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
      const double toolBeat = firstSoundMs(wav, kWavHeader, kRate);
      ASSERT_GT(toolBeat, 0);
      EXPECT_NEAR(firstSoundMs(pcm.out, 0, kRate), toolBeat, 20.0);
    }
  }
}

// "video" on the bar where the browser can encode, a line saying why not
// where it cannot; a cancelled export says so and leaves no file behind, and
// the file of a video saved on an earlier visit goes on the next.
TEST(Page, SaveVideoIsOfferedOnlyWithWebCodecsAndACancelLeavesNothing) {
  struct Case {
    std::string codecs;
    std::string button, note;
  };
  const Case cases[] = {
      {"with", "1", ""},
      {"without", "0", "saving a video needs WebCodecs, which this browser lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codecs + " WebCodecs");
    TempDir page;
    ASSERT_EQ(browse({"", "video-controls", c.codecs}, page), 0) << fileText(page, "console.txt");
    EXPECT_EQ(consoleErrors(page), "");
    const auto seen = findings(page, "controls.txt");
    EXPECT_EQ(seen.at("button"), c.button);
    EXPECT_EQ(seen.at("note"), c.note);
    if (c.button == "0") continue;
    EXPECT_EQ(seen.at("earlier-left"), "0");
    EXPECT_EQ(seen.at("result"), "cancelled");
    EXPECT_EQ(seen.at("message"), "video cancelled");
    EXPECT_EQ(seen.at("files-left"), "0");
  }
}

}  // namespace
}  // namespace e2e
