// Recordings in links: what goes in comes out, and a link that was cut,
// damaged or made by another version is refused with a reason.
#include "platform/host/web/recording_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::decodeRecordingLink;
using host::encodeRecordingLink;

// A viewer's minute: the pointer moving every 20 ms, a click now and then.
std::string longRecording(int events) {
  std::string text = "# zanfir recording 1\n";
  for (int i = 0; i < events; ++i) {
    const int ms = 1000 + 20 * i;
    text += std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1) +
            (i % 50 == 49 ? " press " : " move ") + std::to_string(100 + (i * 7) % 900) + " " +
            std::to_string(80 + (i * 13) % 600) + "\n";
  }
  return text;
}

TEST(RecordingLink, WhatGoesInComesOutInTheLinksOwnAlphabet) {
  const std::string texts[] = {"", "# zanfir recording 1\n", "1.000 start\n2.5 keydown Alt+F4\n",
                               longRecording(3000), std::string(1, '\0') + "\xff binary"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    std::string link, why, back;
    ASSERT_TRUE(encodeRecordingLink(text, &link, &why)) << why;
    EXPECT_EQ(link[0], host::kRecordingLinkVersion);
    EXPECT_EQ(
        link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    ASSERT_TRUE(decodeRecordingLink(link, &back, &why)) << why;
    EXPECT_EQ(back, text);
  }
}

TEST(RecordingLink, ACutDamagedOrForeignLinkIsRefusedWithItsReason) {
  std::string link, why;
  ASSERT_TRUE(encodeRecordingLink(longRecording(400), &link, &why)) << why;
  struct Case {
    std::string link;
    std::string reason;
  };
  const Case cases[] = {
      {"", "the link holds no recording"},
      {"2" + link.substr(1), "the link's recording is of an unknown format (version '2')"},
      {"1", "the link's recording is cut short"},
      // Cut between whole base64 groups, and inside one.
      {link.substr(0, 1 + (link.size() / 2) / 4 * 4), "the link's recording is cut short"},
      {link.substr(0, 2 + (link.size() / 2) / 4 * 4), "the link's recording is damaged"},
      {link.substr(0, link.size() - 1), "the link's recording is"},
      {link + "AAAA", "the link's recording is damaged"},
      {"1" + std::string(40, '/'), "the link's recording is damaged (not base64url"},
      {"1" + std::string(40, 'A'), "the link's recording is damaged"},
      {std::string(host::kMaxRecordingLink + 1, '1'), "the link's recording is longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 40));
    std::string text;
    std::string reason;
    EXPECT_FALSE(decodeRecordingLink(c.link, &text, &reason));
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  }
}

TEST(RecordingLink, ARecordingTooLongForAnAddressIsRefusedAndOneThatUnpacksHugeToo) {
  // Text that does not pack: every byte new.
  std::string noise;
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < host::kMaxRecordingLink; ++i) {
    state = state * 1664525u + 1013904223u;
    noise += static_cast<char>(state >> 24);
  }
  std::string link, why;
  EXPECT_FALSE(encodeRecordingLink(noise, &link, &why));
  EXPECT_EQ(why.rfind("the recording is too long for a link", 0), 0u) << why;

  // Packs into a short link, unpacks past what a recording may be.
  ASSERT_TRUE(encodeRecordingLink(std::string(host::kMaxRecordingText + 1, ' '), &link, &why));
  std::string text;
  EXPECT_FALSE(decodeRecordingLink(link, &text, &why));
  EXPECT_EQ(why, "the link's recording unpacks to more than 16 MB");
}

}  // namespace
