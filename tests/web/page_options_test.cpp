// The page's address as the capture tool's command line: the same table of
// options, the same wording, the parameter named as the address names it.
#include "platform/host/web/page_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/web/recording_link.h"

namespace {

using host::PageOptions;
using host::parsePageOptions;

// Each query is name, value pairs in address order. Click points are checked against the screen in
// force, 1024x768 by default, where x 1024 and y 600 (on 800x600) are one past the last pixel. A
// rec value's first character is read as the format version, so '2abc' reports version '2'.
TEST(PageOptions, BadValuesAreRefusedWithTheToolsWording) {
  struct Case {
    std::vector<std::string> query;
    std::string error;
  };
  const Case cases[] = {
      {{"screen", "abc"}, "screen: 'abc' is not a size such as 1024x768"},
      {{"screen", "320x200"}, "screen: 320x200 is smaller than the smallest screen, 640x480"},
      {{"screen", ""}, "screen: an empty value"},
      {{"capture", "soon"}, "capture: 'soon' is not a number of seconds such as 2 or 2.5"},
      {{"capture", "0"}, "capture: the run must last longer than 0 seconds"},
      {{"capture", "30", "click", "1,2"},
       "click: '1,2' is not T,X,Y (seconds, then a screen point)"},
      {{"capture", "30", "click", "2,1024,10"},
       "click=2,1024,10: the point 1024,10 lies outside the 1024x768 screen"},
      {{"capture", "30", "screen", "800x600", "click", "2,100,600"},
       "click=2,100,600: the point 100,600 lies outside the 800x600 screen"},
      {{"click", "2,100,100"}, "click: only a capture (capture=SECONDS) takes clicks"},
      {{"scren", "800x600"}, "unknown parameter 'scren' (capture, screen, click, t or rec)"},
      {{"capture", "30", "t", "5"},
       "t: a capture runs from the start (capture=SECONDS sets its length)"},
      {{"capture", "30", "rec", "2abc"},
       "rec: the link's recording is of an unknown format (version '2'); this page reads "
       "version '1'"},
      {{"capture", "30", "rec", "1!!"},
       "rec: the link's recording is damaged (not base64url, or cut short)"},
  };
  for (const Case& c : cases) {
    PageOptions options;
    std::string error;
    // Every case must fail, and the message must match the tool's wording exactly, character for
    // character.
    EXPECT_FALSE(parsePageOptions(c.query, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(PageOptions, ACaptureRunsAsTheToolWithTheSameOptions) {
  PageOptions live;
  std::string error;
  // A screen with no capture is a live page; only the size is taken.
  ASSERT_TRUE(parsePageOptions({"screen", "800x600"}, &live, &error)) << error;
  EXPECT_FALSE(live.capture);
  EXPECT_EQ(live.run.screen.width, 800);
  EXPECT_EQ(live.run.screen.height, 600);

  PageOptions plain;
  // An empty query gives the default 1024x768 screen.
  ASSERT_TRUE(parsePageOptions({}, &plain, &error)) << error;
  EXPECT_EQ(plain.run.screen.width, 1024);
  EXPECT_EQ(plain.run.screen.height, 768);

  // No click given: the start button at 1 s, as the tool does.
  PageOptions capture;
  // Thirty seconds becomes an end of 30000 ms. Without clicks, the script holds one start-button
  // click at 1000 ms.
  ASSERT_TRUE(parsePageOptions({"capture", "30"}, &capture, &error)) << error;
  EXPECT_TRUE(capture.capture);
  EXPECT_EQ(capture.run.endMs, 30000);
  const auto start = capture.run.script.sorted();
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].kind, host::InputEvent::Kind::ClickStartButton);
  EXPECT_EQ(start[0].ms, 1000);

  PageOptions clicks;
  // The command line is rebuilt in the tool's flag form, keeping the address order. Click times of
  // 1.5 and 3 seconds become presses at 1500 and 3000 ms.
  ASSERT_TRUE(parsePageOptions(
      {"capture", "20", "screen", "800x600", "click", "1.5,10,20", "click", "3,30,40"}, &clicks,
      &error))
      << error;
  EXPECT_EQ(clicks.run.commandLine,
            "--seconds 20 --screen 800x600 --click 1.5,10,20 --click 3,30,40");
  std::vector<std::int64_t> presses;
  // Only presses are collected, whatever other kinds of event the script holds.
  for (const host::InputEvent& e : clicks.run.script.sorted()) {
    if (e.kind == host::InputEvent::Kind::Press) presses.push_back(e.ms);
  }
  EXPECT_EQ(presses, (std::vector<std::int64_t>{1500, 3000}));
}

TEST(PageOptions, ALinkOpensTheLivePageAtItsMomentWithItsRecording) {
  std::string link, why, error;
  // The recording is a header line, then one "seconds action arguments" line per event; it encodes
  // to a single rec value.
  ASSERT_TRUE(host::encodeRecordingLink(
      "# zanfir recording 1\n1.500 press 10 20\n1.600 release 10 20\n2 keydown Alt+F4\n", &link,
      &why))
      << why;
  PageOptions live;
  // A t of 60.02 s becomes 60020 ms, and an empty `linkError` means the link was read in full.
  ASSERT_TRUE(parsePageOptions({"t", "60.02", "rec", link}, &live, &error)) << error;
  EXPECT_EQ(live.linkError, "");
  EXPECT_EQ(live.atMs, 60020);
  ASSERT_EQ(live.recording.size(), 3u);
  EXPECT_EQ(live.recording[0].kind, host::InputEvent::Kind::Press);
  EXPECT_EQ(live.recording[1].ms, 1600);
  // The "Alt+F4" key line sets `alt` on the third event.
  EXPECT_TRUE(live.recording[2].alt);

  // The capture reads it as --input: the viewer's events, no start click.
  PageOptions capture;
  // With a capture, the recording replaces the start click as the script, and the command line
  // names it as "--input rec".
  ASSERT_TRUE(parsePageOptions({"capture", "3", "rec", link}, &capture, &error)) << error;
  const auto events = capture.run.script.sorted();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, host::InputEvent::Kind::Press);
  EXPECT_EQ(capture.run.commandLine, "--seconds 3 --input rec");
}

TEST(PageOptions, ABadLinkCostsTheLivePageOnlyTheLink) {
  std::string good, why;
  ASSERT_TRUE(host::encodeRecordingLink("# zanfir recording 1\n1 press 10 20\n", &good, &why));
  std::string offScreen;
  ASSERT_TRUE(host::encodeRecordingLink("1 press 5000 20\n", &offScreen, &why));
  std::string badLine;
  ASSERT_TRUE(host::encodeRecordingLink("1 wave 5 20\n", &badLine, &why));
  struct Case {
    std::vector<std::string> query;
    std::string says;
  };
  const Case cases[] = {
      {{"t", "soon"}, "t: 'soon' is not a number of seconds"},
      {{"t", ""}, "t: "},
      {{"t", "5", "rec", good.substr(0, good.size() / 2)}, "rec: the link's recording is "},
      {{"t", "5", "rec", "9" + good.substr(1)},
       "rec: the link's recording is of an unknown format"},
      {{"rec", ""}, "rec: the link holds no recording"},
      {{"rec", offScreen}, "rec: rec:1: "},
      {{"rec", badLine}, "rec: rec:1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.back());
    PageOptions options;
    std::string error;
    ASSERT_TRUE(parsePageOptions(c.query, &options, &error)) << error;
    // `rfind(says, 0) == 0` checks that the message starts with the expected words; the rest of it
    // may vary.
    EXPECT_EQ(options.linkError.rfind(c.says, 0), 0u) << options.linkError;
    EXPECT_EQ(options.linkError.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(options.atMs, -1);
    EXPECT_TRUE(options.recording.empty());
  }
}

}  // namespace
