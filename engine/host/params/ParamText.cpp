/*
 * Converts text between plug-in UTF-16 strings, wide strings, the plug-in's translations and
 * caller buffers, and fills Qt place markers with numbers. A null pointer becomes an empty view or
 * string. The buffer helpers turn away a null buffer or a capacity below 1 before passing the size
 * on as size_t. The number fillers go from UTF-16 to QString and back.
 */
#include "engine/host/params/ParamText.h"

#include <QString>

#include "engine/pluginfile/PluginFile.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::params {

namespace {

// The units exactly: QString::fromUtf16 would take a leading U+FEFF or
// U+FFFE for a byte order mark, dropping it or swapping every unit.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<int>(text.size()));
}

std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace

std::u16string_view TextView(const kv_wchar* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

std::wstring ReadText(const kv_wchar* text) { return platform::Utf16ToWide(TextView(text)); }

std::string ReadName(const char* text) { return text ? std::string(text) : std::string(); }

std::wstring TranslateText(const PluginFile* file, const std::wstring& text, int n) {
  // Without a plug-in file the text comes back untouched, whatever n is.
  return file ? file->Translate(text, n) : text;
}

std::wstring TranslateText(const PluginFile* file, const kv_wchar* text, int n) {
  return TranslateText(file, ReadText(text), n);
}

std::u16string_view BufferView(const kv_wchar* buffer, int capacity) {
  // Checked before the size_t cast: a negative capacity would otherwise wrap to a huge size.
  if (!buffer || capacity < 1) return std::u16string_view();
  return platform::Utf16BufferView(buffer, static_cast<size_t>(capacity));
}

bool CopyToCallerBuffer(std::u16string_view text, kv_wchar* buffer, int capacity) {
  // Answering false tells the caller that nothing, not even a terminator, was written.
  if (!buffer || capacity < 1) return false;
  platform::CopyToUtf16Buffer(text, buffer, static_cast<size_t>(capacity));
  return true;
}

std::u16string FillMarker(std::u16string_view text, int value) {
  // Field width 0 means no padding, so "Gain %1" with 5 gives "Gain 5".
  return FromQString(ToQString(text).arg(value, 0, 10, QLatin1Char(' ')));
}

std::u16string FillMarker(std::u16string_view text, float value) {
  // The float is widened to double for Qt's 'g' formatting, with no padding.
  return FromQString(ToQString(text).arg(static_cast<double>(value), 0, 'g', -1, QLatin1Char(' ')));
}

}  // namespace kavo::pendrel::params
