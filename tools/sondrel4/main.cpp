// Writes the demo's music module and says how long it plays before looping.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/s3m/s3m_writer.h"
#include "tools/sondrel4/song.h"

// Accepts "--info", an output path, or both; a path must not start with '-', and any other
// argument or a second path resets both flags so the usage message is printed and the exit code is
// 2. It always composes the module, measures its loop length and its serialised size, writes the
// file only when a path was given, and prints a summary that names "sondrel4.s3m" when nothing is
// written. Any std::exception thrown along the way is reported and gives exit code 1.
int main(int argc, char** argv) {
  bool infoOnly = false;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--info") == 0) {
      infoOnly = true;
    } else if (argv[i][0] != '-' && !output) {
      output = argv[i];
    } else {
      output = nullptr;
      infoOnly = false;
      break;
    }
  }
  if (!infoOnly && !output) {
    std::fprintf(stderr, "usage: %s [--info] [OUTPUT.s3m]\n", argv[0]);
    return 2;
  }
  try {
    const zf::s3m::Module module = zf::sondrel4::ComposeSondrel4();
    const zf::sondrel4::Length length = zf::sondrel4::MeasureLength(module);
    const std::size_t bytes = zf::s3m::Write(module).size();
    if (output) zf::s3m::WriteFile(module, output);
    std::printf("%s: %d rows, %.3f s before looping; %zu channels, %zu instruments, %zu bytes\n",
                output ? output : "sondrel4.s3m", length.rows, length.seconds,
                module.channels.size(), module.instruments.size(), bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compose-sondrel4: %s\n", e.what());
    return 1;
  }
  return 0;
}
