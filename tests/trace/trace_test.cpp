/*
 * Tests the trace writer by sending its lines to a vector and its clock to a field the test sets,
 * then compares each line with exact JSON text. It also checks that the shared reader gets the
 * same values back. SetUp starts the trace before each fixture test, and TearDown expects stop()
 * to succeed.
 */
#include "platform/trace/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_reader.h"

namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambdas capture this, so the sink appends to the fixture's lines and the clock reads now
    // until TearDown stops the trace.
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
  // The handle is written as its integer, the rect as [left, top, right, bottom], and a plain 0 as
  // an integer.
  trace::call("InvalidateRect",
              {trace::Arg::handle(reinterpret_cast<HWND>(7)), trace::Arg::rect(&r), 0},
              trace::Arg(1));
  // A null handle is written as 0 and a null rect as null.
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

// WM_MOUSEMOVE writes nothing and the exit record is not a delivery, so six calls give five lines.
TEST_F(TraceTest, DeliveriesOnlyForTheSixMessagesAndTheRowCallback) {
  HWND w = reinterpret_cast<HWND>(3);
  trace::deliverWndProc(w, WM_TIMER, 1, 0);
  trace::deliverWndProc(w, WM_MOUSEMOVE, 0, 0);
  // BN_CLICKED is 0, so wParam is written as 0.
  trace::deliverWndProc(w, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 9);
  // The expected line shows lParam written as 0 even though 0x7ffd1234 is passed.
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
  // A plain TEST, so no fixture has started the trace. The start must fail, name the path in the
  // error, and leave the trace inactive.
  EXPECT_FALSE(trace::start(
      "/nonexistent-dir/trace.jsonl", [] { return 0LL; }, &error));
  EXPECT_NE(error.find("/nonexistent-dir/trace.jsonl"), std::string::npos);
  EXPECT_FALSE(trace::active());
}

// The suites read traces back with the shared reader; what it reads must be
// what was written, escapes and all.
TEST_F(TraceTest, TheSharedReaderReadsBackWhatWasWritten) {
  now = 1020;
  const char text[] = {'a', '"', '\\', '\n', 26, '\0', static_cast<char>(0xe9)};
  RECT r{1, -2, 3, 4};
  trace::call("TextOutA",
              {trace::Arg::handle(reinterpret_cast<HDC>(9)), -5, 6,
               trace::Arg::bytes(text, sizeof text), 7},
              trace::Arg(1));
  trace::call("InvalidateRect", {0, trace::Arg::rect(&r), trace::Arg::rect(nullptr)},
              trace::Arg::null());
  trace::call("FSOUND_GetVersion", {}, trace::Arg(3.25));
  // 0x10007 sets bits in both halves of wParam, so the reader must return the full value.
  trace::deliverWndProc(reinterpret_cast<HWND>(3), WM_COMMAND, 0x10007, 2);
  trace::exitCode(4);
  std::vector<zftest::Record> records;
  std::string error;
  ASSERT_TRUE(zftest::parseLines(lines, &records, &error)) << error;
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].t, 1020);
  EXPECT_TRUE(records[0].is("TextOutA"));
  EXPECT_EQ(records[0].arg(0), 9);
  EXPECT_EQ(records[0].arg(1), -5);
  EXPECT_EQ(records[0].str(3), std::string(text, sizeof text));
  EXPECT_EQ(records[0].ret.i, 1);
  // The reader's line is the sink's line without its line feed.
  EXPECT_EQ(records[0].line + "\n", lines[0]);
  // rawArgs keeps the source text, including the spacing of the nested array.
  EXPECT_EQ(records[1].rawArgs(), (std::vector<std::string>{"0", "[1, -2, 3, 4]", "null"}));
  ASSERT_EQ(records[1].args[1].items.size(), 4u);
  EXPECT_EQ(records[1].args[1].items[1].i, -2);
  EXPECT_TRUE(records[1].ret.isNull());
  EXPECT_EQ(records[2].ret.type, zftest::Value::Type::Real);
  EXPECT_DOUBLE_EQ(records[2].ret.real, 3.25);
  EXPECT_TRUE(records[3].delivers("WM_COMMAND"));
  EXPECT_EQ(records[3].hwnd, 3);
  EXPECT_EQ(records[3].wParam, 0x10007);
  EXPECT_EQ(records[3].lParam, 2);
  EXPECT_TRUE(records[4].isExit);
  EXPECT_EQ(records[4].exitCode, 4);
}

TEST(TraceReader, RefusesMalformedRecordsAndMatchesPatterns) {
  const char* bad[] = {
      "",
      "{\"t\": 1",
      "{\"t\" 1}",
      "{\"t\": 1} x",
      "{\"t\": 1, \"call\": \"unterminated}",
      "{\"args\": [1, 2}",
      "{t: 1}",
      "{\"s\": \"\\u0100\"}",
  };
  for (const char* line : bad) {
    zftest::Record r;
    std::string error;
    EXPECT_FALSE(zftest::parseRecord(line, &r, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
  std::vector<zftest::Record> records;
  std::string error;
  EXPECT_FALSE(zftest::parseTrace("{\"t\": 1}\n{\"t\": }\n", &records, &error));
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;

  // "-1" fails because '#' matches digits only, and the trailing space fails because the whole
  // line must match.
  struct Case {
    const char* pattern;
    const char* line;
    bool matches;
  } cases[] = {
      {"{\"ret\": #}", "{\"ret\": 140234}", true},
      {"{\"ret\": #}", "{\"ret\": }", false},
      {"{\"ret\": #}", "{\"ret\": -1}", false},
      {"{\"ret\": #}", "{\"ret\": 1} ", false},
      {"[#, #]", "[1, 22]", true},
      {"[#, 5]", "[1, 6]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zftest::matchesPattern(c.pattern, c.line), c.matches) << c.pattern << " / " << c.line;
  }
}

}  // namespace
