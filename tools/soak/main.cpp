// Runs the demo for hours of virtual time and reports, every few virtual
// minutes, what it holds: windows, GDI objects, the flying windows' records
// and the process's resident memory. With --check it fails when windows or
// GDI objects outgrow what the effects hold, or memory outgrows the records.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "effects/dancer.h"
#include "effects/rings.h"
#include "effects/scroller.h"
#include "platform/host/cli/args.h"
#include "platform/host/cli/options.h"
#include "platform/host/core/virtual_run.h"
#include "platform/host/data/data_dir.h"
#include "platform/winsys/system.h"
#include "shell/data_files.h"
#include "shell/shell.h"
#include "timeline/timeline.h"

namespace {

// Allowed resident growth per record held, and for the allocator's slack.
constexpr long kBytesPerRecord = 256;
// Added to the per-record allowance, so small resident changes never fail the check.
constexpr long kSlackKiB = 4096;
// A sanitizer's quarantine and shadow make resident memory say nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeaningful = false;
#else
// When false, resident memory is still printed but never fails the run.
constexpr bool kMemoryMeaningful = true;
#endif

// The defaults are 600 virtual minutes (10 hours), with a report every 10 virtual minutes.
struct Options {
  double minutes = 600;
  double everyMinutes = 10;
  host::ScreenSize screen;
  std::string dataDir;
  bool check = false;
};

const char kUsage[] = R"(Usage: zanfir-soak [OPTION]...
Runs the demo headless in virtual time and reports what it holds.

  --hours H        virtual hours to run (default 10)
  --minutes M      virtual minutes to run, instead of --hours
  --every M        report every M virtual minutes (default 10)
  --screen WxH     screen size (default 1024x768)
  --data DIR       the folder that holds sondrel4.s3m and quimbel2.bmp
  --check          exit 1 if windows or GDI objects outgrow what the effects
                   hold, or memory grows by more than the flying windows'
                   records explain
)";

// Positive and sane: a soak of a million hours says nothing more.
bool parsePositive(std::string_view text, double* out, std::string* why) {
  // strtod needs a nul-terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  // This rejects empty text, trailing characters (as in "10x"), zero, negatives, NaN (since !(v >
  // 0) holds for it) and anything above 1e6.
  if (end == copy.c_str() || *end != '\0' || !(v > 0) || v > 1e6) {
    *why = "'" + copy + "' is not a number above 0 and at most 1000000";
    return false;
  }
  *out = v;
  return true;
}

// False, with the message printed, on a bad command line.
bool parseOptions(int argc, char** argv, Options* o, bool* help) {
  const host::OptionSpec table[] = {
      {"--hours", "H",
       [o](std::string_view v, std::string* why) {
         double hours = 0;
         if (!parsePositive(v, &hours, why)) return false;
         // --hours and --minutes both set o->minutes, so the run length is kept in minutes either
         // way.
         o->minutes = hours * 60;
         return true;
       }},
      {"--minutes", "M",
       [o](std::string_view v, std::string* why) { return parsePositive(v, &o->minutes, why); }},
      {"--every", "M",
       [o](std::string_view v, std::string* why) {
         return parsePositive(v, &o->everyMinutes, why);
       }},
      {"--screen", "WxH",
       [o](std::string_view v, std::string* why) { return host::parseScreen(v, &o->screen, why); }},
      {"--data", "DIR",
       [o](std::string_view v, std::string*) {
         // The folder is not checked here; enterDataDir checks it in main.
         o->dataDir = v;
         return true;
       }},
      {"--check", "",
       [o](std::string_view, std::string*) {
         o->check = true;
         return true;
       }},
  };
  std::string error;
  if (!host::parseOptions(table, argc, argv, help, &error)) {
    std::fprintf(stderr, "zanfir-soak: %s\nTry 'zanfir-soak --help'.\n", error.c_str());
    return false;
  }
  return true;
}

// The process's resident memory, in KiB (0 if unknown).
long residentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

int liveRings(const RingSet& set) {
  int n = 0;
  // A ring slot counts as live only while it holds a window.
  for (const Ring& r : set.slots) n += r.window != nullptr;
  return n;
}

struct Held {
  int windows = 0;
  int gdi = 0;
  int boxes = 0;
  int rings = 0;
  int flying = 0;
  long records = 0;
  long rssKiB = 0;
};

// records counts every node in the scroller's list, while flying counts only those whose window
// still exists.
Held measure() {
  Held h;
  h.windows = winsys::liveWindowCount();
  h.gdi = winsys::liveGdiObjectCount();
  for (HWND box : g_dancer.boxes) h.boxes += box != nullptr;
  h.rings = liveRings(g_ripples) + liveRings(g_dancer.jointRings);
  for (const ScrollWindowNode* n = g_scroller.head; n; n = n->next) {
    ++h.records;
    h.flying += n->record.window != nullptr;
  }
  h.rssKiB = residentKiB();
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool help = false;
  if (!parseOptions(argc, argv, &o, &help)) return 2;
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!host::enterDataDir("zanfir-soak", o.dataDir, DataFileNames)) return 2;
  // For example, 600 minutes gives 36,000,000 ms.
  const auto endMs = static_cast<std::int64_t>(o.minutes * 60000);
  const auto everyMs = static_cast<std::int64_t>(o.everyMinutes * 60000);
  const auto wallStart = std::chrono::steady_clock::now();
  // The first report comes one interval in, not at time 0.
  std::int64_t nextReport = everyMs;
  bool haveBase = false, failed = false;
  Held base, worst;

  std::printf("%9s %8s %5s %6s %6s %8s %8s %10s %8s\n", "virtual", "windows", "gdi", "boxes",
              "rings", "flying", "records", "rss KiB", "wall s");
  // The idle hook reads the clock through this pointer, which is only set once demo exists, before
  // demo.run() can call the hook.
  host::VirtualRun* run = nullptr;
  host::VirtualRunHooks hooks;
  hooks.noStartButton = [](std::int64_t) { std::fprintf(stderr, "no start button to click\n"); };
  hooks.idle = [&] {
    const std::int64_t now = run->nowMs();
    // Between reports the hook returns true without measuring; the first idle at or after endMs
    // always reports.
    if (now < nextReport && now < endMs) return true;
    nextReport += everyMs;
    const Held h = measure();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Virtual time is printed as hours:minutes, so 5,400,000 ms shows as 1:30.
    std::printf("%6lld:%02lld %8d %5d %6d %6d %8d %8ld %10ld %8.1f\n",
                static_cast<long long>(now / 3600000), static_cast<long long>(now / 60000 % 60),
                h.windows, h.gdi, h.boxes, h.rings, h.flying, h.records, h.rssKiB, wall);
    std::fflush(stdout);
    // Everything alive belongs to the main window, a dancer box, a ring or
    // a flying window in flight.
    const int accounted = 1 + h.boxes + h.rings + h.flying;
    if (h.windows != accounted) {
      std::printf("  windows: %d alive, the demo holds %d\n", h.windows, accounted);
      failed = true;
    }
    // The first report becomes the baseline, and the GDI object count must never rise above it
    // afterwards.
    if (!haveBase) {
      base = worst = h;
      haveBase = true;
    } else if (h.gdi > base.gdi) {
      std::printf("  GDI objects grew from %d\n", base.gdi);
      failed = true;
    }
    worst.flying = std::max(worst.flying, h.flying);
    worst.windows = std::max(worst.windows, h.windows);
    // Integer arithmetic: 100 more records than the baseline allow 100 * 256 / 1024 = 25 KiB, plus
    // 4096 KiB of slack.
    const long allowed = (h.records - base.records) * kBytesPerRecord / 1024 + kSlackKiB;
    if (kMemoryMeaningful && h.rssKiB - base.rssKiB > allowed) {
      std::printf("  memory grew by %ld KiB, more than the %ld KiB its records explain\n",
                  h.rssKiB - base.rssKiB, allowed);
      failed = true;
    }
    // Returning false at the end closes the demo the way a user would.
    return now < endMs;
  };
  host::VirtualRunConfig config;
  config.entry = WinMain;
  config.screenWidth = o.screen.width;
  config.screenHeight = o.screen.height;
  // The only input is a click on the start button at kStartClickMs.
  config.input = {host::startButtonClick(host::kStartClickMs)};
  host::VirtualRun demo(config, hooks);
  run = &demo;
  const int code = demo.run();
  // The peaks come only from report times, not from every moment of the run.
  std::printf("exit code %d; at most %d windows, %d flying at once; scene %d, step %d\n", code,
              worst.windows, worst.flying, g_sceneIndex, g_stepCount.load());
  // A nonzero exit code from the demo counts as a failure too.
  if (code != 0) failed = true;
  std::printf("%s\n", failed ? "FAILED" : "steady");
  // Without --check the process exits 0 even after printing FAILED; bad options or a bad data
  // folder give 2.
  return o.check && failed ? 1 : 0;
}
