#pragma once
// Texts of the parameter callbacks: plug-in texts in, caller's buffers out.
// A plug-in's null text reads as empty; a buffer is never written past the
// capacity the caller gave.
#include <string>
#include <string_view>

#include "sdk/kavo/KavoBase.h"

namespace kavo::pendrel {
class PluginFile;
}

namespace kavo::pendrel::params {

// The plug-in's UTF-16 text up to its terminator; empty for null.
std::u16string_view TextView(const kv_wchar* text);
std::wstring ReadText(const kv_wchar* text);
// A narrow name or text; empty for null.
std::string ReadName(const char* text);

// In the plug-in's translation context (plural count `n`); the text as it is
// when there is no file.
std::wstring TranslateText(const PluginFile* file, const std::wstring& text, int n = -1);
std::wstring TranslateText(const PluginFile* file, const kv_wchar* text, int n = -1);

// The text held by a caller's buffer of `capacity` units: up to its first
// terminator, never beyond the capacity.
std::u16string_view BufferView(const kv_wchar* buffer, int capacity);

// Writes min(capacity - 1, length) units of `text` and a terminator (without
// splitting a surrogate pair). Writes nothing and answers false for a null
// buffer or a capacity below 1.
bool CopyToCallerBuffer(std::u16string_view text, kv_wchar* buffer, int capacity);

// Qt's place-marker rule: the lowest-numbered marker %1..%99 receives the
// value; a text without a marker comes back unchanged.
std::u16string FillMarker(std::u16string_view text, int value);
std::u16string FillMarker(std::u16string_view text, float value);

}  // namespace kavo::pendrel::params
