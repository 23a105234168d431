#pragma once
// Failures of reading project XML. The kind tells parse errors (0) from
// documents written by a newer version of the application (1).
#include <cstdint>
#include <exception>
#include <string>

namespace kavo::project {

class XmlException : public std::exception {
 public:
  explicit XmlException(std::wstring message = std::wstring());
  ~XmlException() override;
  const char* what() const noexcept override { return what_.c_str(); }
  virtual int Kind() const = 0;
  const std::wstring& Message() const { return message_; }

 protected:
  void SetWhat(std::string text) { what_ = std::move(text); }

 private:
  std::wstring message_;
  std::string what_;
};

class XmlParseException : public XmlException {
 public:
  // Codes: 1 malformed text (with its line and column), 4 unexpected element
  // name, 5 missing element, 6 missing attribute, 7 bad value.
  enum : int32_t { kMalformed = 1, kUnexpectedName = 4, kMissingNode = 5, kMissingAttribute = 6, kBadValue = 7 };

  XmlParseException(int32_t code, std::string message, int64_t line = 0, int64_t column = 0);
  int Kind() const override { return 0; }
  int32_t Code() const { return code_; }
  const std::string& ParseMessage() const { return message_; }
  int64_t Line() const { return line_; }
  int64_t Column() const { return column_; }

 private:
  int32_t code_;
  std::string message_;
  int64_t line_;
  int64_t column_;
};

class InvalidProjectVersionException : public XmlException {
 public:
  InvalidProjectVersionException();
  int Kind() const override { return 1; }
};

}  // namespace kavo::project
