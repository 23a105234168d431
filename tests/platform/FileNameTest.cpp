// File names in wide text keep their bytes: any bytes convert to wide text
// and back unchanged, well-formed UTF-8 reads as the usual conversion reads
// it, and a name is shown with its odd bytes and control characters escaped.
#include "platform/text/FileName.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text/Utf.h"

namespace {

using kavo::platform::FileNameToWide;
using kavo::platform::ShownFileName;
using kavo::platform::WideToFileName;

TEST(FileNameTest, AnyBytesRoundTrip) {
  const std::string fixed[] = {"", "plain.kvpl", "g\xff" "ood.kvpl", "\x80", "\xc3", "\xc3\xa9t\xc3\xa9",
                               "\xed\xb2\x80",  // an encoded surrogate is no UTF-8
                               "\xe2\x82", "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "a\nb"};
  for (const std::string& name : fixed) EXPECT_EQ(WideToFileName(FileNameToWide(name)), name);
  // Random bytes, biased to the high half where the odd sequences lie.
  std::mt19937 random(137);
  for (int round = 0; round < 2000; ++round) {
    std::string name(random() % 12, '\0');
    for (char& c : name) c = static_cast<char>(random() % 3 ? 0x80 + random() % 128 : random() % 128);
    ASSERT_EQ(WideToFileName(FileNameToWide(name)), name) << round;
  }
}

TEST(FileNameTest, WellFormedNamesReadAsUtf8AndOddBytesAsEscapes) {
  const std::string utf8 = "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80.kvpl";
  EXPECT_EQ(FileNameToWide(utf8), kavo::platform::Utf8ToWide(utf8));
  EXPECT_EQ(WideToFileName(kavo::platform::Utf8ToWide(utf8)), utf8);
  EXPECT_EQ(FileNameToWide("g\xff" "ood"), std::wstring(L"g\xdcff" L"ood"));
  // A cut sequence keeps each of its bytes.
  EXPECT_EQ(FileNameToWide("\xe2\x82x"), std::wstring(L"\xdce2\xdc82x"));
}

TEST(FileNameTest, ShownNamesEscapeOddBytesAndControlCharacters) {
  const struct {
    std::string name;
    std::wstring shown;
  } cases[] = {
      {"plain.kvpl", L"plain.kvpl"},
      {"g\xff" "ood.kvpl", L"g\\xFFood.kvpl"},
      {"good\nline.kvpl", L"good\\nline.kvpl"},
      {"\r\t\x1b\x01\x7f", L"\\r\\t\\e\\x01\\x7F"},
      {"\xc2\x85", L"\\u{85}"},
      {"\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownFileName(FileNameToWide(c.name)), c.shown) << c.name;
}

}  // namespace
