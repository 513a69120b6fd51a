// Fuzzes the picture reader and the bitmap creation together: every input is
// a BMP file drawn into a window of a headless screen.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/bitmap_file.h"
#include "platform/winsys/system.h"
#include "tests/support/virtual_host.h"

namespace {

zftest::VirtualHost host;
HWND window = nullptr;
int memoryFile = -1;
std::string memoryPath;

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

std::int32_t le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  winsys::start(winsys::Options{320, 240, &host});
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "FuzzClass";
  RegisterClassA(&wc);
  window = CreateWindowExA(0, "FuzzClass", "", WS_POPUP | WS_VISIBLE, 10, 10, 300, 220, nullptr,
                           nullptr, nullptr, nullptr);
  winsys::pumpReady();
  memoryFile = memfd_create("picture", 0);
  if (!window || memoryFile < 0) std::abort();
  memoryPath = "/proc/self/fd/" + std::to_string(memoryFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Sides up to 16384 are legal but a bitmap of that area costs gigabytes
  // under the sanitizers; a smaller area exercises the same code.
  if (size >= 26) {
    const std::int64_t w = le32(data + 18);
    const std::int64_t h = le32(data + 22);
    if (std::llabs(w) * std::llabs(h) > (std::int64_t{1} << 22)) return -1;
  }
  if (ftruncate(memoryFile, 0) != 0 ||
      pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  HDC dc = GetDC(window);
  const int objects = winsys::liveGdiObjectCount();
  const int result = DrawBitmapFile(window, dc, memoryPath.c_str(), -3, 5);
  if (winsys::liveGdiObjectCount() != objects || (result != 0 && result != 1)) std::abort();
  ReleaseDC(window, dc);
  return 0;
}
