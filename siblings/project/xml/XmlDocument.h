#pragma once
// An XML document of one root element: built in memory, written as UTF-8
// text, or parsed from it.
#include <cstddef>
#include <memory>
#include <string>

#include "siblings/project/xml/XmlNode.h"

namespace kavo::project {

class XmlDocument {
 public:
  // Attributes one element may have; parsing refuses more (no file of
  // ours writes more than a few dozen).
  static constexpr size_t kMaxAttributes = 256;

  XmlDocument() = default;

  // Replaces the whole document with a new empty root element.
  XmlNode CreateRoot(const std::string& name);
  XmlNode Root() const { return root_; }
  bool IsEmpty() const { return root_.IsNull(); }

  // Parses UTF-8 text. Malformed text throws XmlParseException (code 1 with
  // the line and column) and leaves the document as it was.
  void Parse(const std::string& utf8);
  static XmlDocument FromString(const std::string& utf8);

  // UTF-8 text; an empty document gives an empty text.
  std::string ToString(bool declaration = true, bool indent = true) const;

 private:
  XmlNode root_;
};

}  // namespace kavo::project
