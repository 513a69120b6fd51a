// The classic desktop's colours and metrics, in one place.
#pragma once

#include <cstdint>

namespace winsys::look {

// Pixels are 0x00RRGGBB.
inline constexpr std::uint32_t kDesktop = 0x008080;
inline constexpr std::uint32_t kFace = 0xc0c0c0;        // button face, surfaces
inline constexpr std::uint32_t kHighlight = 0xffffff;   // outer top-left edge
inline constexpr std::uint32_t kLight = 0xdfdfdf;       // inner top-left edge
inline constexpr std::uint32_t kShadow = 0x808080;      // inner bottom-right edge
inline constexpr std::uint32_t kDarkShadow = 0x0a0a0a;  // outer bottom-right edge
inline constexpr std::uint32_t kText = 0x000000;
inline constexpr std::uint32_t kWindow = 0xffffff;  // check-box well, text background
inline constexpr std::uint32_t kActiveTitleLeft = 0x000080;
inline constexpr std::uint32_t kActiveTitleRight = 0x1084d0;
inline constexpr std::uint32_t kInactiveTitleLeft = 0x808080;
inline constexpr std::uint32_t kInactiveTitleRight = 0xb5b5b5;
inline constexpr std::uint32_t kTitleText = 0xffffff;
inline constexpr std::uint32_t kInactiveTitleText = 0xc0c0c0;

// Frames of top-level windows.
inline constexpr int kBorder = 3;          // frame thickness on every side
inline constexpr int kCaptionHeight = 18;  // title bar, below the top border
inline constexpr int kTitleButtonWidth = 16;
inline constexpr int kTitleButtonHeight = 14;
inline constexpr int kTaskbarHeight = 28;

// Check boxes.
inline constexpr int kCheckBoxSize = 13;

}  // namespace winsys::look
