// The page's address as the capture tool's command line: the same table of
// options, the same wording, the parameter named as the address names it.
#include "platform/host/web/page_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::PageOptions;
using host::parsePageOptions;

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
      {{"scren", "800x600"}, "unknown parameter 'scren' (capture, screen or click)"},
  };
  for (const Case& c : cases) {
    PageOptions options;
    std::string error;
    EXPECT_FALSE(parsePageOptions(c.query, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(PageOptions, ACaptureRunsAsTheToolWithTheSameOptions) {
  PageOptions live;
  std::string error;
  ASSERT_TRUE(parsePageOptions({"screen", "800x600"}, &live, &error)) << error;
  EXPECT_FALSE(live.capture);
  EXPECT_EQ(live.run.screen.width, 800);
  EXPECT_EQ(live.run.screen.height, 600);

  PageOptions plain;
  ASSERT_TRUE(parsePageOptions({}, &plain, &error)) << error;
  EXPECT_EQ(plain.run.screen.width, 1024);
  EXPECT_EQ(plain.run.screen.height, 768);

  // No click given: the start button at 1 s, as the tool does.
  PageOptions capture;
  ASSERT_TRUE(parsePageOptions({"capture", "30"}, &capture, &error)) << error;
  EXPECT_TRUE(capture.capture);
  EXPECT_EQ(capture.run.endMs, 30000);
  const auto start = capture.run.script.sorted();
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].kind, host::InputEvent::Kind::ClickStartButton);
  EXPECT_EQ(start[0].ms, 1000);

  PageOptions clicks;
  ASSERT_TRUE(parsePageOptions(
      {"capture", "20", "screen", "800x600", "click", "1.5,10,20", "click", "3,30,40"}, &clicks,
      &error))
      << error;
  EXPECT_EQ(clicks.run.commandLine,
            "--seconds 20 --screen 800x600 --click 1.5,10,20 --click 3,30,40");
  std::vector<std::int64_t> presses;
  for (const host::InputEvent& e : clicks.run.script.sorted()) {
    if (e.kind == host::InputEvent::Kind::Press) presses.push_back(e.ms);
  }
  EXPECT_EQ(presses, (std::vector<std::int64_t>{1500, 3000}));
}

}  // namespace
