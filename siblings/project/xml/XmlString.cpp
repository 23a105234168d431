#include "siblings/project/xml/XmlString.h"

#include <QString>

#include "platform/text/Utf.h"

namespace kavo::project {

// Qt's conversions from UTF-8 and UTF-32 drop a leading U+FEFF as a byte
// order mark; a text must come back as it was.
XmlString::XmlString(const std::wstring& text) : utf8_(platform::WideToUtf8(text)) {}
XmlString::XmlString(const QString& text) : utf8_(text.toStdString()) {}

std::wstring XmlString::ToWString() const { return platform::Utf8ToWide(utf8_); }

QString XmlString::ToQString() const {
  const std::u16string units = platform::Utf8ToUtf16(utf8_);
  return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<int>(units.size()));
}

}  // namespace kavo::project
