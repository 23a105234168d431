// The UTF-8, UTF-16 and UTF-32 converters and the fixed UTF-16 buffers of
// the plug-in boundary.
#include <cstring>
#include <memory>
#include <string>

#include "platform/text/FileName.h"
#include "platform/text/Utf.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::platform;
using pendrel::fuzz::FuzzInput;

namespace {

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool AllScalars(const std::wstring& w) {
  for (wchar_t c : w)
    if (!IsScalar(static_cast<uint32_t>(c))) return false;
  return true;
}

bool NoLoneSurrogates(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// A buffer of exactly `capacity` units on the heap, so that the sanitizer
// sees any access past it.
std::unique_ptr<char16_t[]> Buffer(size_t capacity, char16_t fill) {
  std::unique_ptr<char16_t[]> buffer(new char16_t[capacity ? capacity : 1]);
  for (size_t i = 0; i < capacity; ++i) buffer[i] = fill;
  return buffer;
}

void CheckBufferCopy(std::u16string_view text, size_t capacity, size_t written, const char16_t* buffer) {
  if (capacity == 0) {
    FUZZ_CHECK(written == 0);
    return;
  }
  FUZZ_CHECK(written < capacity);
  FUZZ_CHECK(buffer[written] == 0);
  FUZZ_CHECK(written <= text.size());
  FUZZ_CHECK(std::u16string_view(buffer, written) == text.substr(0, written));
  // Cut short only as far as the buffer forces, and never inside a pair.
  if (written < text.size()) {
    FUZZ_CHECK(written + 2 >= capacity);
    FUZZ_CHECK(!(written > 0 && buffer[written - 1] >= 0xD800 && buffer[written - 1] <= 0xDBFF &&
                 text[written] >= 0xDC00 && text[written] <= 0xDFFF));
  }
}

}  // namespace

PENDREL_FUZZ_TARGET(utf) {
  FuzzInput in(data, size);
  const size_t capacity = in.Byte() % 80;
  const std::string bytes = in.Rest();

  // UTF-8 in.
  const std::wstring wide = Utf8ToWide(bytes);
  FUZZ_CHECK(AllScalars(wide));
  FUZZ_CHECK(wide.size() <= bytes.size());
  const std::string utf8 = WideToUtf8(wide);
  FUZZ_CHECK(Utf8ToWide(utf8) == wide);
  FUZZ_CHECK(WideToUtf8(Utf8ToWide(utf8)) == utf8);
  // Well-formed exactly when nothing is lost on the way through.
  FUZZ_CHECK(IsWellFormedUtf8(bytes) == (utf8 == bytes));
  FUZZ_CHECK(IsWellFormedUtf8(utf8));
  const std::u16string utf16 = Utf8ToUtf16(bytes);
  FUZZ_CHECK(utf16 == WideToUtf16(wide));
  FUZZ_CHECK(NoLoneSurrogates(utf16));
  FUZZ_CHECK(Utf16ToWide(utf16) == wide);
  FUZZ_CHECK(Utf16ToUtf8(utf16) == utf8);

  // File names: any bytes come back as themselves; a well-formed name reads as
  // its text; a shown name holds no control character and no kept byte.
  const std::wstring name = FileNameToWide(bytes);
  FUZZ_CHECK(WideToFileName(name) == bytes);
  if (utf8 == bytes) FUZZ_CHECK(name == wide);
  for (wchar_t c : ShownFileName(name)) {
    const uint32_t u = static_cast<uint32_t>(c);
    FUZZ_CHECK(u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && !(u >= 0xDC80 && u <= 0xDCFF));
  }

  // The same bytes as UTF-16 units and as UTF-32 units, any values.
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(&units[0], bytes.data(), units.size() * 2);
  const std::wstring fromUnits = Utf16ToWide(units);
  FUZZ_CHECK(AllScalars(fromUnits));
  if (NoLoneSurrogates(units)) FUZZ_CHECK(WideToUtf16(fromUnits) == units);
  FUZZ_CHECK(Utf8ToUtf16(Utf16ToUtf8(units)) == WideToUtf16(fromUnits));
  std::wstring points(bytes.size() / 4, L'\0');
  if (!points.empty()) std::memcpy(&points[0], bytes.data(), points.size() * 4);
  const std::string pointsUtf8 = WideToUtf8(points);
  FUZZ_CHECK(AllScalars(Utf8ToWide(pointsUtf8)));
  FUZZ_CHECK(Utf8ToWide(pointsUtf8).size() == points.size());
  FUZZ_CHECK(WideToUtf16(points) == Utf8ToUtf16(pointsUtf8));

  // Fixed buffers: never written or read past their capacity.
  {
    auto buffer = Buffer(capacity, u'x');
    const size_t n = CopyToUtf16Buffer(std::u16string_view(units), buffer.get(), capacity);
    CheckBufferCopy(units, capacity, n, buffer.get());
  }
  {
    auto buffer = Buffer(capacity, u'x');
    const size_t n = CopyToUtf16Buffer(std::wstring_view(wide), buffer.get(), capacity);
    CheckBufferCopy(utf16, capacity, n, buffer.get());
  }
  {
    auto buffer = Buffer(capacity, u'x');
    const size_t n = CopyUtf8ToUtf16Buffer(bytes, buffer.get(), capacity);
    CheckBufferCopy(utf16, capacity, n, buffer.get());
  }
  {
    // A buffer the plug-in filled to the end, with or without a terminator.
    const size_t cap = units.size() < capacity ? units.size() : capacity;
    auto buffer = Buffer(cap, u'\0');
    if (cap) std::memcpy(buffer.get(), units.data(), cap * 2);
    const std::u16string_view view = Utf16BufferView(buffer.get(), cap);
    FUZZ_CHECK(view.size() <= cap);
    FUZZ_CHECK(view.find(u'\0') == std::u16string_view::npos);
    FUZZ_CHECK(ReadUtf16Buffer(buffer.get(), cap) == Utf16ToWide(view));
    FUZZ_CHECK(ReadUtf16BufferAsUtf8(buffer.get(), cap) == Utf16ToUtf8(view));
  }
  FUZZ_CHECK(Utf16BufferView(nullptr, capacity).empty());
  return 0;
}
