// How an OpenFX plug-in appears in the application: the identifiers
// projects store, the planar tracker's older identifiers, and its names,
// keywords and category path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/PluginIdentity.h"

namespace kavo::pendrel::OFX {
namespace {

// Pins the exact text of the digests for major 1, with the usage flag off and then on, so any
// change to how the digest is formed would stop matching identifiers already saved; the inequality
// shows the major takes part in the digest.
TEST(PluginIdentity, IdentifiersAreStableDigestsOfIdentifierMajorAndUse) {
  EXPECT_EQ(PluginZyID("com.example.blur", 1, false).ToString(), "039d3886-905b-fe58-d86e-4662ac934a27");
  EXPECT_EQ(PluginZyID("com.example.blur", 1, true).ToString(), "a7bd3412-d3f2-bf55-d5fa-adc8cc94a6a5");
  EXPECT_NE(PluginZyID("com.example.blur", 2, false), PluginZyID("com.example.blur", 1, false));
}

// Aliases are the digests of older majors with the usage flag off; any other identifier, or a
// major with nothing older, gets an empty list.
TEST(PluginIdentity, OnlyThePlanarTrackerAnswersForOlderMajors) {
  std::vector<zytl::ZyID> twelve;
  // Builds majors 2 through 11 in ascending order; the vectors are compared whole, so both order
  // and count must match.
  for (unsigned v = 2; v <= 11; ++v) twelve.push_back(PluginZyID(kPlanarTrackerIdentifier, v, false));
  EXPECT_EQ(PluginAliases(kPlanarTrackerIdentifier, 12), twelve);
  const std::vector<zytl::ZyID> three = {PluginZyID(kPlanarTrackerIdentifier, 1, false),
                                         PluginZyID(kPlanarTrackerIdentifier, 2, false)};
  // At major 3 the list starts at major 1, not 2, so the lower bound depends on the major asked
  // for.
  EXPECT_EQ(PluginAliases(kPlanarTrackerIdentifier, 3), three);
  // Majors 1 and 0 have no older major to answer for.
  EXPECT_TRUE(PluginAliases(kPlanarTrackerIdentifier, 1).empty());
  EXPECT_TRUE(PluginAliases(kPlanarTrackerIdentifier, 0).empty());
  // An identifier other than the planar tracker's gets nothing, even at a high major.
  EXPECT_TRUE(PluginAliases("com.borisfx.ofx.mocha", 12).empty());
}

TEST(PluginIdentity, NamesKeywordsAndCategories) {
  // The result is the first non-empty argument of the three, converted to wide text.
  EXPECT_EQ(DisplayNameFrom("Blur", "Long Blur", "B"), L"Blur");
  EXPECT_EQ(DisplayNameFrom("", "Long Blur", "B"), L"Long Blur");
  EXPECT_EQ(DisplayNameFrom("", "", "B"), L"B");
  // Two UTF-8 bytes become the single wide character U+00FC, so the conversion decodes UTF-8
  // rather than widening each byte.
  EXPECT_EQ(DisplayNameFrom("Fl\xC3\xBC" "gel", "", ""), L"Fl\u00FCgel");

  struct Case {
    const char* keywords;
    const char* identifier;
    const wchar_t* expected;
  };
  // Each result is the given keywords, a space and "ofx", plus a vendor word taken from the second
  // dot-separated part. When the second part is too short the third is used, as with "co" in
  // "uk.co.vendorname.blur". No vendor word is added for a part with "_" or of three characters or
  // fewer, and none for "blur", "a.b" or an empty identifier. Empty keywords still leave the
  // leading space.
  const Case cases[] = {
      {"", "com.borisfx.ofx.mocha", L" ofx borisfx"},
      {"soft", "uk.co.vendorname.blur", L"soft ofx vendorname"},  // second part too short: the third
      {"", "com.my_co.blur", L" ofx"},                           // "_": no vendor keyword
      {"", "com.abc.blur", L" ofx"},                             // three characters: no vendor keyword
      {"", "net.abcd.blur", L" ofx abcd"},
      {"", "blur", L" ofx"},
      {"", "a.b", L" ofx"},
      {"", "", L" ofx"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeywordsFrom(c.keywords, c.identifier), c.expected) << c.identifier;

  // Leading spaces are trimmed, and both "/" and "\" become "|".
  EXPECT_EQ(CategoryPathFrom("  Blur/Fast", false), L"Blur|Fast");
  EXPECT_EQ(CategoryPathFrom("Blur\\Fast/Very", false), L"Blur|Fast|Very");
  // Text that is only whitespace gives an empty path.
  EXPECT_EQ(CategoryPathFrom("   ", false), L"");
  // The hidden flag replaces the whole path with "Hidden", whatever the category.
  EXPECT_EQ(CategoryPathFrom("Blur", true), L"Hidden");
}

// Accepts dots, hyphens, underscores, letters and digits. "com..example" fails as well as "..", so
// any doubled dot is refused, not only a whole ".." part.
TEST(PluginIdentity, OnlyPlainIdentifiersNameFilesInTheBundle) {
  for (const char* good : {"com.example.blur", "a", "x.y-z_1"}) EXPECT_TRUE(IsSafeFileIdentifier(good)) << good;
  for (const char* bad : {"", "..", "../../etc/passwd", "a/b", "a\\b", "com..example", "a\nb"})
    EXPECT_FALSE(IsSafeFileIdentifier(bad)) << bad;
}

// Reserved characters become "%" and two lowercase hex digits, "%" itself included, so an escaped
// name cannot be mistaken for another. An empty directory gives an empty path.
TEST(DescriptorCacheFile, EscapesReservedCharactersAndHashesLongNames) {
  EXPECT_EQ(DescriptorCacheFile("/c", "com.example:blur"), "/c/com.example%3ablur.xml");
  EXPECT_EQ(DescriptorCacheFile("/c", "a/b\\c%"), "/c/a%2fb%5cc%25.xml");
  EXPECT_EQ(DescriptorCacheFile("/c", "<>\"={}?|"), "/c/%3c%3e%22%3d%7b%7d%3f%7c.xml");
  EXPECT_EQ(DescriptorCacheFile("", "com.example.blur"), "");

  const std::string longA(300, 'a');
  std::string longB = longA;
  longB.back() = 'b';
  const std::string a = DescriptorCacheFile("/c", longA);
  const std::string b = DescriptorCacheFile("/c", longB);
  // Subtracting 3 drops the "/c/" prefix, so only the file name is held to kMaxCacheFileName.
  EXPECT_LE(a.size() - 3, kMaxCacheFileName);
  // The two names differ only in their 300th character, so a plain cut to the limit would make
  // them equal.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 4), ".xml");
  // No "/" follows the directory prefix, so a long name stays a single file directly in "/c".
  EXPECT_EQ(a.find('/', 3), std::string::npos);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
