// Property keys made from plug-in names: the escaping table, the leading
// marker, and that any byte string comes back from its key.
#include <gtest/gtest.h>

#include <QString>
#include <random>
#include <string>

#include "foundation/xml/PropertyKey.h"
#include "foundation/xml/QStringToStdString.h"

using kavo::pendrel::EscapeXmlName;
using kavo::pendrel::MakePropertyKey;
using kavo::pendrel::PropertyKeyEscapeSet;
using kavo::pendrel::QStringToStdString;
using kavo::pendrel::UnescapePropertyKey;

namespace {

TEST(PropertyKey, TableOfNames) {
  const struct {
    std::string name;
    std::string key;
  } cases[] = {
      {"Blur Amount", "Blur_20Amount"},
      {"a_b.c", "a_5fb_2ec"},
      {"Size", "Size"},
      {"3D", "_1a3D"},
      {"xmlData", "_1axmlData"},
      {"XMLData", "XMLData"},
      {"xm", "xm"},
      {"xml", "_1axml"},
      {"", ""},
      {"\xC2\xA3", "_c2_a3"},              // pound sign
      {"\xC2\xAC", "_c2_ac"},              // not sign
      {"caf\xC3\xA9", "caf\xC3\xA9"},      // other bytes above 0x7F pass
      {"9 lives", "_1a9_20lives"},          // marker, then the escapes
      {"a\x1A" "b", "a_1ab"},
      {"\x1A" "3D", "_1a_1a3D"},            // not the same key as "3D"
      {"\"<>'-:%;`!$^&*()+={}[]@~#,.?/|\\",
       "_22_3c_3e_27_2d_3a_25_3b_60_21_24_5e_26_2a_28_29_2b_3d_7b_7d_5b_5d_40_7e_23_2c_2e_3f_2f_7c_5c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakePropertyKey(c.name), c.key) << c.name;
    EXPECT_EQ(UnescapePropertyKey(c.key), c.name) << c.key;
  }
  EXPECT_EQ(PropertyKeyEscapeSet().size(), 37u);
}

TEST(PropertyKey, UnescapeReadsEitherCaseAndStopsAtTheEnd) {
  EXPECT_EQ(UnescapePropertyKey("Blur_20Amount"), "Blur Amount");
  EXPECT_EQ(UnescapePropertyKey("a_5Fb_2Ec"), "a_b.c");
  EXPECT_EQ(UnescapePropertyKey("_1A3D"), "3D");
  // Keys no name gives: an underscore without two hexadecimal digits after
  // it stays, and nothing past the end is read.
  EXPECT_EQ(UnescapePropertyKey("a_"), "a_");
  EXPECT_EQ(UnescapePropertyKey("a_2"), "a_2");
  EXPECT_EQ(UnescapePropertyKey("a_zz"), "a_zz");
  EXPECT_EQ(UnescapePropertyKey("_"), "_");
  const std::string truncated = "x_4";
  EXPECT_EQ(UnescapePropertyKey(std::string_view(truncated.data(), 2)), "x_");
}

TEST(PropertyKey, CacheFileNameSetUsesPercentAndNoMarker) {
  const std::string set = "%\"<>:={}?/|\\";
  EXPECT_EQ(EscapeXmlName("a:b", set.data(), set.size(), '%', false), "a%3ab");
  EXPECT_EQ(EscapeXmlName("3D", set.data(), set.size(), '%', false), "3D");
  EXPECT_EQ(EscapeXmlName("100%", set.data(), set.size(), '%', false), "100%25");
  EXPECT_EQ(EscapeXmlName("a b", nullptr, 5, '%', false), "a b");
}

// Random byte strings: each comes back from its key, distinct names give
// distinct keys, and no key starts with a digit or "xml" or holds a byte of
// the set except in an escape.
TEST(PropertyKey, RandomBytesRoundTrip) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> byte(0, 255);
  // Bias towards the interesting bytes so escapes, markers and leading
  // digits show up often.
  const std::string interesting = std::string(PropertyKeyEscapeSet()) + "0123456789xml";
  std::uniform_int_distribution<size_t> pick(0, interesting.size() - 1);
  const std::string_view set = PropertyKeyEscapeSet();
  for (int n = 0; n < 20000; ++n) {
    std::string name;
    const int size = length(random);
    for (int i = 0; i < size; ++i)
      name += (byte(random) & 1) ? interesting[pick(random)] : static_cast<char>(byte(random));
    const std::string key = MakePropertyKey(name);
    ASSERT_EQ(UnescapePropertyKey(key), name) << "key " << key;
    ASSERT_EQ(MakePropertyKey(name), key) << "the same name gives the same key";
    if (!key.empty()) {
      ASSERT_FALSE(key[0] >= '0' && key[0] <= '9') << key;
      ASSERT_NE(key.substr(0, 3), "xml") << key;
    }
    for (size_t i = 0; i < key.size(); ++i) {
      if (key[i] == '_') {
        ASSERT_LT(i + 2, key.size());
        i += 2;
        continue;
      }
      ASSERT_EQ(set.find(key[i]), std::string_view::npos) << "byte " << int(static_cast<unsigned char>(key[i]));
    }
  }
}

TEST(PropertyKey, QStringToStdStringIsUtf8) {
  EXPECT_EQ(QStringToStdString(QString()), "");
  EXPECT_EQ(QStringToStdString(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80")),
            "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80");
}

}  // namespace
