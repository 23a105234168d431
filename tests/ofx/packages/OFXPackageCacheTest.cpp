// The package cache text: the quick reader and writer against the XML
// document they stand in for.
#include <gtest/gtest.h>

#include <string>

#include "ofx/packages/OFXPackageCache.h"

namespace kavo::pendrel::OFX {
namespace {

// Compares the five fields both readers fill in, so that "reads alike" means the same path, time,
// size, count and host cache version.
bool Same(const PackageCacheContents& a, const PackageCacheContents& b) {
  return a.path == b.path && a.modifiedTime == b.modifiedTime && a.size == b.size &&
         a.compatiblePluginCount == b.compatiblePluginCount && a.hostCacheVersion == b.hostCacheVersion;
}

// Plain paths include the empty one and ones with spaces, a tab, a CR LF pair, the XML special
// characters and characters beyond the basic plane; the quick writer must match the document
// writer byte for byte on each.
TEST(PackageCacheText, PlainPathsAreWrittenToTheByteAsTheDocumentWritesThem) {
  const std::wstring paths[] = {
      L"/usr/OFX/Plugins/Blur.ofx.bundle",
      L"/home/a b/Ünïcode – 色 \U0001D11E/X.ofx.bundle",
      L"/tmp/tab\there/X.ofx.bundle",
      L"/odd/&<>\"'/X.ofx.bundle",
      L"/line/\r\n/X.ofx.bundle",
      L"",
  };
  // Each path gets the same numbers, so any difference between the two writers comes from how the
  // path is escaped.
  for (const std::wstring& path : paths) {
    PackageCacheRecord record;
    record.bundlePath = path;
    // A negative time, a size beyond 32 bits and a count of 4096 check that no number is narrowed
    // or clamped; 4096 is taken, while the count of 4097 further down is refused.
    record.modifiedTime = -1700000000;
    record.size = 123456789012;
    record.compatiblePluginCount = 4096;
    // The document reader must take what the quick writer produced, and hand back the size and the
    // host's current cache version unchanged.
    const std::string text = FormatOFXPackageCache(record);
    EXPECT_EQ(text, FormatOFXPackageCacheDocument(record));
    PackageCacheContents document;
    ASSERT_TRUE(ParseOFXPackageCacheDocument(text, document));
    EXPECT_EQ(document.size, record.size);
    EXPECT_EQ(document.hostCacheVersion, kOFXHostCacheVersion);
    PackageCacheContents quick;
    // The quick reader may decline a text it cannot be sure of, such as a path with a carriage
    // return; only when it takes one must it agree with the document reader.
    if (ParseOFXPackageCacheQuick(text, quick)) {
      EXPECT_TRUE(Same(quick, document));
    }
  }
}

// Each case says whether the quick reader must take the text; anything it takes must read the same
// through the document reader, and anything it declines falls to the document reader.
TEST(PackageCacheText, TheQuickReaderTakesOnlyWhatTheDocumentReadsAlike) {
  // The four required children, with Size last; the cases vary the declaration, the root tag and
  // what surrounds these.
  const std::string body =
      "<Path>/x/A.ofx.bundle</Path><ModifiedTime>7</ModifiedTime>"
      "<CompatiblePluginCount>2</CompatiblePluginCount><Size>9</Size>";
  const std::string tail = "</OFX_Package>";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const struct {
    // Printed with a failing expectation, to name the case.
    const char* what;
    std::string text;
    bool quick;  // the quick reader must take it
  } cases[] = {
      {"as written", decl + "\n<OFX_Package Version=\"1\">\n    " + body + "\n" + tail + "\n", true},
      {"no declaration", "<OFX_Package Version=\"1\">" + body + tail, true},
      {"host cache version", "<OFX_Package Version=\"1\">" + body + "<HostCacheVersion>3</HostCacheVersion>" + tail,
       true},
      {"host cache version negative",
       "<OFX_Package Version=\"1\">" + body + "<HostCacheVersion>-1</HostCacheVersion>" + tail, false},
      {"single quotes, spaces", "  <OFX_Package  Version = ' 1 ' Other=\"x\" >" + body + "</OFX_Package >", true},
      {"line ends", "<OFX_Package Version=\"1\">\r\n" + body + "\r\n" + tail + "\r\n", true},
      {"entities",
       "<OFX_Package Version=\"1\"><Path>/a&amp;b&lt;&gt;&quot;&apos;</Path><ModifiedTime> -3 </ModifiedTime>"
       "<CompatiblePluginCount>0</CompatiblePluginCount><Size>0</Size>" + tail,
       true},
      {"first of two", "<OFX_Package Version=\"1\"><Path>/first</Path>" + body + tail, true},
      {"end tag spaced", "<OFX_Package Version=\"1\"><Path>/p</Path ><ModifiedTime>1</ModifiedTime>"
                         "<CompatiblePluginCount>1</CompatiblePluginCount><Size>1</Size>" + tail, true},
      {"utf-8 path", "<OFX_Package Version=\"1\"><Path>/\xc3\xa9/\xf0\x9d\x84\x9e</Path><ModifiedTime>1</ModifiedTime>"
                     "<CompatiblePluginCount>1</CompatiblePluginCount><Size>1</Size>" + tail, true},
      // Left to the document reader.
      {"comment", "<OFX_Package Version=\"1\"><!-- c -->" + body + tail, false},
      {"character reference", "<OFX_Package Version=\"1\"><Path>/&#65;</Path>" + body + tail, false},
      {"cdata", "<OFX_Package Version=\"1\"><Path><![CDATA[/c]]></Path>" + body + tail, false},
      {"byte-order mark", "\xef\xbb\xbf<OFX_Package Version=\"1\">" + body + tail, false},
      {"carriage return in a text", "<OFX_Package Version=\"1\"><Path>/a\rb</Path>" + body + tail, false},
      {"unknown child", "<OFX_Package Version=\"1\"><Extra>1</Extra>" + body + tail, false},
      {"empty element", "<OFX_Package Version=\"1\"><Extra/>" + body + tail, false},
      {"nested", "<OFX_Package Version=\"1\"><Path>/a<b/></Path>" + body + tail, false},
      // Malformed or not valid: never taken.
      {"duplicate attribute", "<OFX_Package Version=\"1\" Version=\"1\">" + body + tail, false},
      {"version 2", "<OFX_Package Version=\"2\">" + body + tail, false},
      {"no version", "<OFX_Package>" + body + tail, false},
      {"cut short", "<OFX_Package Version=\"1\">" + body, false},
      {"mismatched end", "<OFX_Package Version=\"1\"><Path>/p</Size>" + body + tail, false},
      {"text after the root", "<OFX_Package Version=\"1\">" + body + tail + "x", false},
      {"missing size", "<OFX_Package Version=\"1\"><Path>/p</Path><ModifiedTime>1</ModifiedTime>"
                       "<CompatiblePluginCount>1</CompatiblePluginCount>" + tail, false},
      {"count out of range", "<OFX_Package Version=\"1\"><Path>/p</Path><ModifiedTime>1</ModifiedTime>"
                             "<CompatiblePluginCount>4097</CompatiblePluginCount><Size>1</Size>" + tail, false},
      {"bad entity", "<OFX_Package Version=\"1\"><Path>/a&b</Path>" + body + tail, false},
      {"overlong utf-8", "<OFX_Package Version=\"1\"><Path>/\xc0\xaf</Path>" + body + tail, false},
      {"control character", "<OFX_Package Version=\"1\"><Path>/\x01</Path>" + body + tail, false},
      {"cdata end in a text", "<OFX_Package Version=\"1\"><Path>/]]></Path>" + body + tail, false},
      {"other root", "<Package Version=\"1\">" + body + "</Package>", false},
  };
  // For every case, the quick reader's answer is checked first, then held against the document
  // reader on the same text.
  for (const auto& c : cases) {
    PackageCacheContents quick;
    const bool took = ParseOFXPackageCacheQuick(c.text, quick);
    EXPECT_EQ(took, c.quick) << c.what;
    PackageCacheContents document;
    const bool read = ParseOFXPackageCacheDocument(c.text, document);
    // A text the quick reader declines may still be read by the document reader (a comment, CDATA
    // or a byte-order mark) or refused by both (a malformed one), so only the texts it takes are
    // compared.
    if (took) {
      EXPECT_TRUE(read) << c.what;
      EXPECT_TRUE(Same(quick, document)) << c.what;
    }
    // The combined reader must succeed exactly when the document reader does, so a quick refusal
    // never turns a readable file into a rejected one.
    PackageCacheContents either;
    EXPECT_EQ(ParseOFXPackageCache(c.text, either), read) << c.what;
  }
}

}  // namespace
}  // namespace kavo::pendrel::OFX
