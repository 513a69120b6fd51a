#include "platform/trace/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace::startTo([this](const std::string& line) { lines.push_back(line); },
                   [this] { return now; });
  }
  void TearDown() override { EXPECT_TRUE(trace::stop()); }
  std::vector<std::string> lines;
  long long now = 0;
};

TEST_F(TraceTest, CallRecordsArgumentsInOrderWithTheClock) {
  now = 40;
  RECT r{1, -2, 3, 4};
  trace::call("InvalidateRect",
              {trace::Arg::handle(reinterpret_cast<HWND>(7)), trace::Arg::rect(&r), 0},
              trace::Arg(1));
  trace::call("InvalidateRect", {trace::Arg::handle(nullptr), trace::Arg::rect(nullptr), 0},
              trace::Arg(0));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      "{\"t\": 40, \"call\": \"InvalidateRect\", \"args\": [7, [1, -2, 3, 4], 0], \"ret\": 1}\n");
  EXPECT_EQ(lines[1],
            "{\"t\": 40, \"call\": \"InvalidateRect\", \"args\": [0, null, 0], \"ret\": 0}\n");
}

TEST_F(TraceTest, TextBytesAreEscapedAsLatin1AndKeepEmbeddedControls) {
  const char text[] = {'a', '"', '\\', '\n', '\r', 26, '\0', 'z', static_cast<char>(0xe9)};
  trace::call("TextOutA", {trace::Arg::bytes(text, sizeof text)}, trace::Arg(1));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"t\": 0, \"call\": \"TextOutA\", \"args\": "
            "[\"a\\\"\\\\\\n\\r\\u001a\\u0000z\\u00e9\"], \"ret\": 1}\n");
}

TEST_F(TraceTest, DeliveriesOnlyForTheSixMessagesAndTheRowCallback) {
  HWND w = reinterpret_cast<HWND>(3);
  trace::deliverWndProc(w, WM_TIMER, 1, 0);
  trace::deliverWndProc(w, WM_MOUSEMOVE, 0, 0);
  trace::deliverWndProc(w, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 9);
  trace::deliverWndProc(w, WM_CREATE, 0, 0x7ffd1234);
  trace::deliverRowCallback();
  trace::exitCode(0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "{\"t\": 0, \"deliver\": \"WndProc\", \"hwnd\": 3, \"msg\": \"WM_TIMER\", "
            "\"wParam\": 1, \"lParam\": 0}\n");
  EXPECT_EQ(lines[1],
            "{\"t\": 0, \"deliver\": \"WndProc\", \"hwnd\": 3, \"msg\": \"WM_COMMAND\", "
            "\"wParam\": 0, \"lParam\": 9}\n");
  EXPECT_EQ(lines[2],
            "{\"t\": 0, \"deliver\": \"WndProc\", \"hwnd\": 3, \"msg\": \"WM_CREATE\", "
            "\"wParam\": 0, \"lParam\": 0}\n");
  EXPECT_EQ(lines[3], "{\"t\": 0, \"deliver\": \"RowCallback\"}\n");
  EXPECT_EQ(lines[4], "{\"t\": 0, \"exit\": 0}\n");
}

TEST(TraceFile, UnwritablePathIsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(trace::start(
      "/nonexistent-dir/trace.jsonl", [] { return 0LL; }, &error));
  EXPECT_NE(error.find("/nonexistent-dir/trace.jsonl"), std::string::npos);
  EXPECT_FALSE(trace::active());
}

}  // namespace
