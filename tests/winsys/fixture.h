// A fresh headless desktop per test, with an application window class whose
// procedure records every message and can be given per-test handling.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/look.h"
#include "platform/winsys/system.h"
#include "tests/support/virtual_host.h"

namespace wstest {

struct Delivered {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

class Desktop : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  // Classes registered by every test, with these backgrounds.
  static constexpr const char* kFaceClass = "FaceClass";    // button face
  static constexpr const char* kWhiteClass = "WhiteClass";  // window white
  static constexpr const char* kGreyClass = "GreyClass";    // shadow grey

  void SetUp() override;
  void TearDown() override;

  HWND topLevel(const char* cls, int x, int y, int w, int h,
                DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  HWND child(const char* cls, HWND parent, int x, int y, int w, int h, DWORD extraStyle = 0,
             int id = 0);
  std::uint32_t pixel(int x, int y) const;
  // Pixels of a screen rectangle, row by row.
  std::vector<std::uint32_t> pixels(const RECT& r) const;
  int countColour(const RECT& r, std::uint32_t colour) const;
  // Messages of one kind delivered so far.
  std::vector<Delivered> delivered(UINT message) const;
  void click(int x, int y);

 public:
  static std::vector<Delivered>& log();
  static Handler& handler();

 protected:
  zftest::VirtualHost host;
};

}  // namespace wstest
