// The option table every host reads its command line with.
#include "platform/host/cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/cli/args.h"
#include "tests/support/run_program.h"

namespace {

// Gathers what the option handlers write; fields of options not given keep their defaults.
struct Parsed {
  bool ok = false;
  bool help = false;
  std::string error;
  host::ScreenSize screen;
  bool verbose = false;
  std::vector<std::string> data;
};

Parsed parse(std::vector<const char*> args) {
  Parsed p;
  // The handlers capture p by reference, so the table lives only for this call; a handler
  // returning false with a reason makes parseOptions fail with that text.
  const host::OptionSpec table[] = {
      {"--screen", "WxH",
       [&](std::string_view v, std::string* why) { return host::parseScreen(v, &p.screen, why); }},
      {"--data", "DIR",
       [&](std::string_view v, std::string*) {
         p.data.emplace_back(v);
         return true;
       }},
      {"--verbose", "",
       [&](std::string_view, std::string*) {
         p.verbose = true;
         return true;
       }},
  };
  // A real argv starts with the program name, which parseOptions does not read as an option.
  args.insert(args.begin(), "prog");
  p.ok = host::parseOptions(table, static_cast<int>(args.size()), args.data(), &p.help, &p.error);
  return p;
}

TEST(Options, ValuesComeSeparateOrAfterAnEqualsSign) {
  // A value may follow as the next argument or after an equals sign. A separate value is taken
  // whole, so "b=c" reaches --data unsplit, and repeated --data values keep their order.
  const Parsed p = parse({"--screen", "800x600", "--data=a", "--verbose", "--data", "b=c"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.screen.width, 800);
  EXPECT_EQ(p.screen.height, 600);
  EXPECT_TRUE(p.verbose);
  EXPECT_EQ(p.data, (std::vector<std::string>{"a", "b=c"}));
  EXPECT_FALSE(p.help);
}

// Once help is seen, the options after it, even unknown ones, go unread and the parse still
// succeeds.
TEST(Options, HelpStopsTheReading) {
  for (const char* flag : {"--help", "-h"}) {
    const Parsed p = parse({"--verbose", flag, "--no-such"});
    EXPECT_TRUE(p.ok && p.help) << flag;
  }
}

// Each error names the argument as typed, any =value included. A flag given a value is refused,
// not ignored, and an empty value is refused in both forms.
TEST(Options, EachMistakeIsOneLineNamingTheOption) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"screen"}, "unknown option 'screen'"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"--screen"}, "--screen needs a value"},
      {{"--screen="}, "--screen: an empty value"},
      {{"--data", ""}, "--data: an empty value"},
      {{"--verbose=yes"}, "--verbose takes no value"},
      {{"--screen", "10x10"}, "--screen: 10x10 is smaller than the smallest screen, 640x480"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

// Runs the built program: a bad option exits with code 2 and writes two lines on stderr, the error
// prefixed with the program name, then a pointer to --help.
TEST(Options, TheLiveProgramSaysWhatWasWrongAndHowToGetHelp) {
  const zftest::Outcome o =
      zftest::run(zftest::Invocation{{ZF_LIVE, "--screen", "10x10"}, "", {}, 30});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err,
            "zanfir: --screen: 10x10 is smaller than the smallest screen, 640x480\n"
            "Try 'zanfir --help'.\n");
}

}  // namespace
