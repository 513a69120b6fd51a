// What a host runs: the program's entry, called as a C runtime would, and
// the files it reads by bare name from the current directory.
#pragma once

#include <span>

#include "platform/win32.h"

namespace host {

using ProgramEntry = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                             int showCommand);

struct Program {
  ProgramEntry entry = nullptr;
  std::span<const char* const> dataFiles;
  // Which of the program's scenes is in force (0 before the first); a
  // viewer marks the moments it changes. Null for a program without scenes.
  int (*scene)() = nullptr;
};

}  // namespace host
