/*
 * Converts text between UTF-8, UTF-16 and wide (UTF-32) strings one code point at a time. The
 * decoders pass each code point to a sink, and the encoders write it after Sanitize has turned
 * surrogates and values above U+10FFFF into U+FFFD. The file-name functions reuse the UTF-8
 * decoder, but keep each byte of an ill-formed sequence as U+DC80 to U+DCFF instead of replacing
 * it, and turn those units back into bytes or "\xNN" text. The buffer helpers copy into, or read
 * from, fixed char16_t arrays that carry a terminator.
 */
#include "platform/text/Utf.h"

#include "platform/text/FileName.h"

#include <cstdint>

namespace kavo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Both encoders call this, so wide input holding a lone surrogate or a negative or out-of-range
// value writes U+FFFD.
char32_t Sanitize(char32_t c) { return (IsSurrogate(c) || c > 0x10FFFF) ? kReplacement : c; }

// Decodes the code point starting at p[i] into `cp` and answers the index
// after it. An ill-formed sequence answers false and ends after its maximal
// subpart (the Unicode recommendation), so decoding resynchronises on the
// next possible lead byte.
bool NextUtf8(const unsigned char* p, size_t n, size_t& i, char32_t& cp) {
  const unsigned char b0 = p[i];
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int length;
  unsigned char lo = 0x80, hi = 0xBF;  // valid range of the second byte
  // C0 and C1 could only start overlong forms. They, F5 to FF and stray continuation bytes 80 to
  // BF go to the else branch and consume one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    ++i;
    return false;
  }
  size_t j = i + 1;
  for (int k = 1; k < length; ++k, ++j) {
    const unsigned char lower = (k == 1) ? lo : 0x80;
    const unsigned char upper = (k == 1) ? hi : 0xBF;
    // i stops at the offending byte rather than past it, so that byte is decoded afresh: E2 82 41
    // gives one failure covering E2 82, then 'A'.
    if (j >= n || p[j] < lower || p[j] > upper) {
      i = j;
      return false;
    }
    // Each continuation byte adds its low six bits.
    cp = (cp << 6) | (p[j] & 0x3F);
  }
  i = j;
  return true;
}

// Decodes UTF-8 one code point at a time; each ill-formed sequence yields
// one U+FFFD.
template <class Sink>
void DecodeUtf8(std::string_view s, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char32_t cp = 0;
    sink(NextUtf8(p, n, i, cp) ? cp : kReplacement);
  }
}

// E.g. U+00E9 encodes as C3 A9: 0xC0 | (0xE9 >> 6) is C3, and 0x80 | (0xE9 & 0x3F) is A9.
void AppendUtf8(std::string& out, char32_t c) {
  c = Sanitize(c);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  c = Sanitize(c);
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // E.g. U+1F600 minus 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 =
    // DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

template <class Sink>
void DecodeUtf16(std::u16string_view s, Sink&& sink) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t u = s[i];
    // A high surrogate pairs only with a low surrogate right after it. A lone one of either kind
    // becomes U+FFFD, and the next unit is read normally.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      sink(0x10000 + ((u - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
      ++i;
    } else {
      sink(IsSurrogate(u) ? kReplacement : u);
    }
  }
}

// wchar_t is signed on Linux: go through uint32_t so negative values land
// above U+10FFFF and get replaced.
char32_t FromWide(wchar_t c) { return static_cast<char32_t>(static_cast<uint32_t>(c)); }

}  // namespace

// Stops at the first ill-formed sequence; empty input counts as well formed.
bool IsWellFormedUtf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  char32_t cp = 0;
  while (i < n)
    if (!NextUtf8(p, n, i, cp)) return false;
  return true;
}

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  // Each code point uses at least one byte, so this is an upper bound on the output length.
  out.reserve(utf8.size());
  DecodeUtf8(utf8, [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) AppendUtf8(out, FromWide(c));
  return out;
}

namespace {

constexpr char32_t kEscapedByteBase = 0xDC00;
// Only the 128 values DC80 to DCFF, for bytes 80 to FF. DC00 to DC7F are not escaped bytes, and
// AppendUtf8 turns them into U+FFFD.
bool IsEscapedByte(char32_t c) { return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF; }

}  // namespace

std::wstring FileNameToWide(std::string_view name) {
  std::wstring out;
  out.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t n = name.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    char32_t cp = 0;
    // E.g. the bytes 61 FF 62 give U+0061 U+DCFF U+0062, and WideToFileName maps these back to 61
    // FF 62.
    if (NextUtf8(p, n, i, cp)) {
      out.push_back(static_cast<wchar_t>(cp));
    } else {
      // The bytes of an ill-formed sequence are all 0x80 or above.
      for (size_t k = start; k < i; ++k) out.push_back(static_cast<wchar_t>(kEscapedByteBase + p[k]));
    }
  }
  return out;
}

std::string WideToFileName(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) {
    const char32_t code = FromWide(c);
    // Any other unit is encoded as UTF-8, so a lone surrogate outside the escaped range becomes EF
    // BF BD.
    if (IsEscapedByte(code)) out.push_back(static_cast<char>(code - kEscapedByteBase));
    else AppendUtf8(out, code);
  }
  return out;
}

std::wstring ShownFileName(std::wstring_view wide) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  out.reserve(wide.size());
  auto hexByte = [&](const wchar_t* prefix, unsigned value, const wchar_t* suffix) {
    out += prefix;
    out += static_cast<wchar_t>(kHex[(value >> 4) & 0xF]);
    out += static_cast<wchar_t>(kHex[value & 0xF]);
    out += suffix;
  };
  for (wchar_t c : wide) {
    const char32_t code = FromWide(c);
    if (IsEscapedByte(code)) hexByte(L"\\x", code - kEscapedByteBase, L"");
    else if (code == '\n') out += L"\\n";
    else if (code == '\r') out += L"\\r";
    else if (code == '\t') out += L"\\t";
    else if (code == 0x1B) out += L"\\e";
    else if (code < 0x20 || code == 0x7F) hexByte(L"\\x", code, L"");
    else if (code >= 0x80 && code < 0xA0) hexByte(L"\\u{", code, L"}");
    else out += c;
  }
  return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) AppendUtf16(out, FromWide(c));
  return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  DecodeUtf16(utf16, [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  DecodeUtf8(utf8, [&](char32_t c) { AppendUtf16(out, c); });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  DecodeUtf16(utf16, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

size_t CopyToUtf16Buffer(std::u16string_view text, char16_t* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  // One unit is kept for the terminator. With capacity 4 and a 5-unit text, 3 units are copied, or
  // 2 when text[2] is a high surrogate, and the terminator lands right after them.
  size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // Do not leave half a surrogate pair at the cut.
  if (count > 0 && count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
  for (size_t i = 0; i < count; ++i) buffer[i] = text[i];
  buffer[count] = u'\0';
  return count;
}

size_t CopyToUtf16Buffer(std::wstring_view text, char16_t* buffer, size_t capacity) {
  // The temporary u16string lives to the end of the full expression, so the view stays valid
  // during the copy.
  return CopyToUtf16Buffer(std::u16string_view(WideToUtf16(text)), buffer, capacity);
}

size_t CopyUtf8ToUtf16Buffer(std::string_view utf8, char16_t* buffer, size_t capacity) {
  return CopyToUtf16Buffer(std::u16string_view(Utf8ToUtf16(utf8)), buffer, capacity);
}

std::u16string_view Utf16BufferView(const char16_t* buffer, size_t capacity) {
  if (buffer == nullptr) return {};
  size_t n = 0;
  while (n < capacity && buffer[n] != u'\0') ++n;
  return std::u16string_view(buffer, n);
}

std::wstring ReadUtf16Buffer(const char16_t* buffer, size_t capacity) {
  // Lone surrogates in the buffer come out as U+FFFD.
  return Utf16ToWide(Utf16BufferView(buffer, capacity));
}

std::string ReadUtf16BufferAsUtf8(const char16_t* buffer, size_t capacity) {
  return Utf16ToUtf8(Utf16BufferView(buffer, capacity));
}

}  // namespace kavo::platform
