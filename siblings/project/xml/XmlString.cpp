#include "siblings/project/xml/XmlString.h"

#include <QString>

namespace kavo::project {

XmlString::XmlString(const std::wstring& text) : utf8_(QString::fromStdWString(text).toStdString()) {}
XmlString::XmlString(const QString& text) : utf8_(text.toStdString()) {}

std::wstring XmlString::ToWString() const { return ToQString().toStdWString(); }
QString XmlString::ToQString() const { return QString::fromStdString(utf8_); }

}  // namespace kavo::project
