#pragma once
// A handle to an element of an XmlDocument. Copies refer to the same element;
// a default-constructed handle is the null node that lookups answer with.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

struct XmlElementData;

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(std::shared_ptr<XmlElementData> data) : d_(std::move(data)) {}

  bool IsNull() const { return !d_; }
  explicit operator bool() const { return d_ != nullptr; }

  // Empty for the null node.
  std::string Name() const;
  XmlString Text() const;
  void SetText(const XmlString& text);

  bool HasAttribute(const std::string& name) const;
  XmlString Attribute(const std::string& name) const;  // empty when absent
  void SetAttribute(const std::string& name, const XmlString& value);
  std::vector<std::pair<std::string, XmlString>> Attributes() const;

  // First child element of that name; null when there is none.
  XmlNode ChildNode(const std::string& name) const;
  // Child elements in document order.
  std::vector<XmlNode> Children() const;
  XmlNode ParentNode() const;
  // Appends a new child element and returns it. Throws std::logic_error on the null node.
  XmlNode AppendChild(const std::string& name);
  XmlNode AppendTextChild(const std::string& name, const XmlString& text);

  friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.d_ == b.d_; }
  friend bool operator!=(const XmlNode& a, const XmlNode& b) { return a.d_ != b.d_; }

  // Reading helpers; failures are XmlParseException / InvalidProjectVersionException.
  // Element name compared without regard to case (code 4 otherwise).
  static void ExpectName(const XmlNode& node, const std::string& expected);
  // Code 5 for the null node.
  static void ExpectNotNull(const XmlNode& node, const std::string& name);
  // Unsigned decimal attribute (non-numeric text reads 0); above `maximum`:
  // InvalidProjectVersionException; missing: code 6.
  static unsigned ReadVersionAttribute(const XmlNode& node, unsigned maximum, const std::string& attribute);
  // Text of a child element that must exist (code 5 otherwise).
  static std::wstring ChildText(const XmlNode& node, const std::string& child);

  const std::shared_ptr<XmlElementData>& Data() const { return d_; }

 private:
  std::shared_ptr<XmlElementData> d_;
};

}  // namespace kavo::project
