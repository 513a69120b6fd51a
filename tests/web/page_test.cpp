// The page in headless chromium (driven by browse.py) against the desktop
// capture tool: the capture page must give the tool's trace byte for byte
// and its final screen pixel for pixel; the live page must start with the
// start click, sound and all, and show the demo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace e2e
