/*
 * Keeps every text as UTF-8 bytes and converts to wide or Qt strings only on request, so equality
 * compares bytes rather than normalized characters.
 */
#pragma once
// Text of XML names, attributes and contents, held as UTF-8.
#include <string>

class QString;

namespace kavo::project {

class XmlString {
 public:
  XmlString() = default;
  XmlString(std::string utf8) : utf8_(std::move(utf8)) {}
  // A null C string gives an empty text instead of being read.
  XmlString(const char* utf8) : utf8_(utf8 ? utf8 : "") {}
  XmlString(const std::wstring& text);
  XmlString(const QString& text);

  const std::string& ToStdString() const { return utf8_; }
  std::wstring ToWString() const;
  QString ToQString() const;
  bool IsEmpty() const { return utf8_.empty(); }

  friend bool operator==(const XmlString& a, const XmlString& b) { return a.utf8_ == b.utf8_; }
  friend bool operator!=(const XmlString& a, const XmlString& b) { return a.utf8_ != b.utf8_; }

 private:
  std::string utf8_;
};

}  // namespace kavo::project
