/*
 * Checks the canonical 36-character UUID text: hex digits in either case and hyphens at fixed
 * places, parsed into Guid fields and printed back in lower case as narrow or wide text. Any other
 * form must be refused and leave the target Guid as it was, including braces, padding, a wrong
 * length or a moved hyphen.
 */
#include "platform/uuid/UuidText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kavo::platform;

namespace {

TEST(UuidTextTest, ParsesIntoGuidFieldsAndFormatsLowerCase) {
  Guid g;
  ASSERT_TRUE(UuidFromString(std::string_view("0123ABCD-45eF-6789-aBcD-0123456789Ef"), g));
  EXPECT_EQ(g.Data1, 0x0123abcdu);
  EXPECT_EQ(g.Data2, 0x45efu);
  EXPECT_EQ(g.Data3, 0x6789u);
  // The last two groups fill Data4 byte by byte in text order, while Data1 to Data3 are read as
  // numbers.
  const uint8_t d4[8] = {0xab, 0xcd, 0x01, 0x23, 0x45, 0x67, 0x89, 0xef};
  EXPECT_EQ(0, std::memcmp(g.Data4, d4, 8));
  // Data1..3 are integers: in memory they are little-endian, unlike the text.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
  // Data1 is 0x0123abcd, so its first byte in memory is 0xcd and byte 3 is 0x01.
  EXPECT_EQ(bytes[0], 0xcd);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(UuidToString(g), "0123abcd-45ef-6789-abcd-0123456789ef");
  EXPECT_EQ(UuidToWString(g), L"0123abcd-45ef-6789-abcd-0123456789ef");

  Guid w;
  ASSERT_TRUE(UuidFromString(std::wstring_view(L"0123ABCD-45EF-6789-ABCD-0123456789EF"), w));
  EXPECT_EQ(UuidToString(w), UuidToString(g));
}

TEST(UuidTextTest, RejectsEverythingElseAndLeavesTargetUntouched) {
  const char* bad[] = {
      "",
      "0123abcd-45ef-6789-abcd-0123456789e",       // 35
      "0123abcd-45ef-6789-abcd-0123456789ef0",     // 37
      "{0123abcd-45ef-6789-abcd-0123456789ef}",
      "{123abcd-45ef-6789-abcd-0123456789e}",      // braces inside 36
      " 123abcd-45ef-6789-abcd-0123456789ef",
      "0123abcd-45ef-6789-abcd-0123456789e ",
      "0123abcd 45ef-6789-abcd-0123456789ef",
      "0123abcd-45ef-6789-abcd_0123456789ef",
      "0123abc-d45ef-6789-abcd-0123456789ef",      // hyphen moved
      "0123abcd-45ef-6789-abcd-0123456789eg",
      "0123abcd-45ef-67+9-abcd-0123456789ef",
      "0123abcd-45ef-6789-abcd-0123456789\xc3\xa9",  // 36 bytes, not hex
      "0x23abcd-45ef-6789-abcd-0123456789ef",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Guid g;
    // A marker value in Data1 shows any partial write made before the parse fails.
    g.Data1 = 0x55;
    EXPECT_FALSE(UuidFromString(std::string_view(text), g));
    EXPECT_EQ(g.Data1, 0x55u);
  }
  Guid g;
  // A wide character that narrows to a hex digit must not pass.
  std::wstring wide = L"0123abcd-45ef-6789-abcd-0123456789ef";
  // Kept only by its low byte, this character would read as a hex digit, so each wide character
  // must be checked whole.
  wide[0] = static_cast<wchar_t>(0x130);  // low byte '0'
  EXPECT_FALSE(UuidFromString(std::wstring_view(wide), g));
}

}  // namespace
