#pragma once
// Conversions between UTF-8 (narrow), UTF-16 (the plug-in boundary) and
// UTF-32 (std::wstring on Linux). Invalid input never fails: each ill-formed
// sequence becomes U+FFFD, as are lone surrogates and code points above
// U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::platform {

// No overlong forms, surrogates, code points above U+10FFFF, stray or
// missing continuation bytes: every byte survives a conversion and back.
bool IsWellFormedUtf8(std::string_view utf8);

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Copies into a fixed buffer of `capacity` UTF-16 units, truncating so that the
// terminator always fits and a surrogate pair is never split. Returns the
// units written before the terminator. Nothing is written when capacity is 0.
size_t CopyToUtf16Buffer(std::wstring_view text, char16_t* buffer, size_t capacity);
size_t CopyToUtf16Buffer(std::u16string_view text, char16_t* buffer, size_t capacity);
size_t CopyUtf8ToUtf16Buffer(std::string_view utf8, char16_t* buffer, size_t capacity);

// The text of a UTF-16 buffer of `capacity` units: up to the first terminator,
// or all of it when there is none. A null buffer reads as empty.
std::u16string_view Utf16BufferView(const char16_t* buffer, size_t capacity);
std::wstring ReadUtf16Buffer(const char16_t* buffer, size_t capacity);
std::string ReadUtf16BufferAsUtf8(const char16_t* buffer, size_t capacity);

}  // namespace kavo::platform
