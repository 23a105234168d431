/*
 * Checks conversions between UTF-8, UTF-16 and wide text. Valid text must round-trip through every
 * pair of forms. Invalid UTF-8, lone surrogates and out-of-range wide values must become U+FFFD.
 * Fixed buffers must be written and read within their bounds. The cases sit at encoding
 * boundaries: each sequence length, the last BMP value, and the lowest and highest supplementary
 * values.
 */
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace kavo::platform;

namespace {

// One text in all three forms, so every conversion direction is checked against a known answer.
struct Valid {
  const char* utf8;
  std::u16string utf16;
  std::wstring wide;
};

TEST(UtfTest, ValidTextRoundTripsThroughAllThreeForms) {
  const Valid cases[] = {
      {"", u"", L""},
      {"plain ASCII", u"plain ASCII", L"plain ASCII"},
      {"caf\xC3\xA9", u"caf\u00e9", L"caf\u00e9"},                        // 2 bytes
      {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20ac\uffff", L"\u20ac\uffff"},      // 3 bytes, last BMP
      {"\xF0\x9F\x8E\xAC", u"\U0001F3AC", L"\U0001F3AC"},                  // surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", L"\U0010FFFF"},                  // highest code point
      {"a\xF0\x90\x80\x80z", u"a\U00010000z", L"a\U00010000z"},            // lowest pair
  };
  for (const Valid& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    EXPECT_EQ(WideToUtf16(c.wide), c.utf16);
    EXPECT_EQ(Utf16ToWide(c.utf16), c.wide);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_TRUE(IsWellFormedUtf8(c.utf8));
  }
  // A length-given string shows that an embedded NUL is converted rather than treated as the end.
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(u"\U0001F3AC"[0], 0xD83C);  // guards the table itself
}

TEST(UtfTest, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  const struct {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"\x80", L"\ufffd"},                            // stray continuation
      {"a\xC3", L"a\ufffd"},                          // truncated at end
      {"\xC3(", L"\ufffd("},                          // bad continuation keeps next char
      {"\xC0\xAF", L"\ufffd\ufffd"},                  // overlong 2-byte
      {"\xE0\x80\xAF", L"\ufffd\ufffd\ufffd"},        // overlong 3-byte
      {"\xED\xA0\x80", L"\ufffd\ufffd\ufffd"},        // encoded surrogate
      {"\xF4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xF0\x9F\x8E", L"\ufffd"},                    // truncated 4-byte: one subpart
      {"\xF0\x9F\x8E" "A", L"\ufffdA"},
      {"\xFF\xFE", L"\ufffd\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(Utf8ToWide(c.in), c.out);
    // The UTF-16 result must equal the wide expectation converted, so both decoders must replace
    // the same subparts.
    EXPECT_EQ(Utf8ToUtf16(c.in), WideToUtf16(c.out));
    EXPECT_FALSE(IsWellFormedUtf8(c.in));
    // The ASCII around the bad sequence shows that a fault anywhere makes the whole string
    // ill-formed.
    EXPECT_FALSE(IsWellFormedUtf8("ok " + c.in + " ok"));
  }
  // A replacement character written out is itself well formed.
  EXPECT_TRUE(IsWellFormedUtf8("\xEF\xBF\xBD"));
  EXPECT_TRUE(IsWellFormedUtf8(std::string("a\0b", 3)));
  EXPECT_TRUE(IsWellFormedUtf8(""));
}

TEST(UtfTest, LoneSurrogatesAndOutOfRangeWideBecomeReplacement) {
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83C}), L"\ufffd");                   // high at end
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83C, u'x'}), L"\ufffdx");            // high then BMP
  EXPECT_EQ(Utf16ToWide(std::u16string{0xDF2C, 0xD83C}), L"\ufffd\ufffd");     // reversed pair
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  // A surrogate, a value above U+10FFFF and a negative value each become one U+FFFD, which is
  // three bytes in UTF-8.
  const std::wstring badWide{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                             static_cast<wchar_t>(-1)};
  EXPECT_EQ(WideToUtf8(badWide), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf16(badWide), u"\ufffd\ufffd\ufffd");
}

TEST(UtfTest, CopyIntoFixedBufferTruncatesAndTerminates) {
  char16_t buf[6];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // The return value counts the code units written, without the terminator.
  EXPECT_EQ(CopyToUtf16Buffer(std::wstring_view(L"abc"), buf, 6), 3u);
  EXPECT_EQ(std::u16string(buf), u"abc");

  std::fill(std::begin(buf), std::end(buf), u'#');
  // Capacity 6 leaves room for 5 units plus the NUL, so 8 characters in give 5 out.
  EXPECT_EQ(CopyToUtf16Buffer(std::wstring_view(L"abcdefgh"), buf, 6), 5u);
  EXPECT_EQ(std::u16string(buf, 6), std::u16string(u"abcde\0", 6));

  // The cut would fall inside the pair: the pair goes entirely.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // "abcd" plus the pair is 6 units, and with the terminator that makes 7, which exceeds 6, so the
  // pair is dropped and 4 is returned.
  EXPECT_EQ(CopyUtf8ToUtf16Buffer("abcd\xF0\x9F\x8E\xAC", buf, 6), 4u);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  // "abc" plus the pair is exactly 5 units, so it fits with the terminator.
  EXPECT_EQ(CopyToUtf16Buffer(std::u16string_view(u"abc\U0001F3AC"), buf, 6), 5u);
  EXPECT_EQ(std::u16string(buf), u"abc\U0001F3AC");

  buf[0] = u'#';
  // Capacity 1 holds only the terminator; capacity 0 writes nothing, and a null buffer returns 0.
  EXPECT_EQ(CopyToUtf16Buffer(std::wstring_view(L"abc"), buf, 1), 0u);
  EXPECT_EQ(buf[0], u'\0');
  buf[0] = u'#';
  EXPECT_EQ(CopyToUtf16Buffer(std::wstring_view(L"abc"), buf, 0), 0u);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(CopyToUtf16Buffer(std::wstring_view(L"abc"), nullptr, 4), 0u);
}

TEST(UtfTest, ReadBufferStopsAtTerminatorOrBound) {
  const char16_t terminated[8] = u"hi\U0001F3AC";
  // Bound 8 covers the whole array, so reading ends at the NUL after the pair.
  EXPECT_EQ(ReadUtf16Buffer(terminated, 8), L"hi\U0001F3AC");
  EXPECT_EQ(ReadUtf16BufferAsUtf8(terminated, 8), "hi\xF0\x9F\x8E\xAC");
  // No terminator inside the bound: never reads past it.
  const char16_t full[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(ReadUtf16Buffer(full, 4), L"abcd");
  EXPECT_EQ(ReadUtf16Buffer(full, 2), L"ab");
  // A bound that splits the pair leaves a lone surrogate, replaced.
  EXPECT_EQ(ReadUtf16Buffer(terminated, 3), L"hi\ufffd");
  EXPECT_EQ(ReadUtf16Buffer(nullptr, 10), L"");
  EXPECT_EQ(ReadUtf16Buffer(full, 0), L"");
}

}  // namespace
