/*
 * Builds the readable what() texts of the XML exceptions; the base starts with a generic "XML
 * error" until a subclass replaces it.
 */
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {

XmlException::XmlException(std::wstring message) : message_(std::move(message)), what_("XML error") {}
XmlException::~XmlException() = default;

XmlParseException::XmlParseException(int32_t code, std::string message, int64_t line, int64_t column)
    : code_(code), message_(std::move(message)), line_(line), column_(column) {
  // An empty parse message falls back to a generic text, so what() never returns an empty string.
  SetWhat(message_.empty() ? std::string("XML parse error") : message_);
}

InvalidProjectVersionException::InvalidProjectVersionException() {
  SetWhat("Document was written by a newer version");
}

}  // namespace kavo::project
