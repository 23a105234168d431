/*
 * Implements the element handle over shared XmlElementData: readers answer the null handle with
 * empty values or the null node, while writers throw std::logic_error on it. Children are owned by
 * their parent and link back to it weakly. The static helpers turn missing or unexpected content
 * into XmlParseException codes for readers of project files.
 */
#include "siblings/project/xml/XmlNode.h"

#include <stdexcept>

#include <QString>

#include "siblings/project/xml/XmlElementData.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {

std::string XmlNode::Name() const { return d_ ? d_->name : std::string(); }
XmlString XmlNode::Text() const { return d_ ? XmlString(d_->text) : XmlString(); }

void XmlNode::SetText(const XmlString& text) {
  if (!d_) throw std::logic_error("XmlNode: null node");
  d_->text = text.ToStdString();
}

bool XmlNode::HasAttribute(const std::string& name) const {
  if (!d_) return false;
  for (const auto& a : d_->attributes)
    if (a.first == name) return true;
  return false;
}

XmlString XmlNode::Attribute(const std::string& name) const {
  if (d_)
    for (const auto& a : d_->attributes)
      if (a.first == name) return XmlString(a.second);
  return XmlString();
}

// Replacing keeps the attribute's place; a new name goes last, so the order is that of first
// setting.
void XmlNode::SetAttribute(const std::string& name, const XmlString& value) {
  if (!d_) throw std::logic_error("XmlNode: null node");
  for (auto& a : d_->attributes) {
    if (a.first == name) {
      a.second = value.ToStdString();
      return;
    }
  }
  d_->attributes.emplace_back(name, value.ToStdString());
}

std::vector<std::pair<std::string, XmlString>> XmlNode::Attributes() const {
  std::vector<std::pair<std::string, XmlString>> out;
  if (d_)
    for (const auto& a : d_->attributes) out.emplace_back(a.first, XmlString(a.second));
  return out;
}

XmlNode XmlNode::ChildNode(const std::string& name) const {
  if (d_)
    for (const auto& c : d_->children)
      if (c->name == name) return XmlNode(c);
  return XmlNode();
}

std::vector<XmlNode> XmlNode::Children() const {
  std::vector<XmlNode> out;
  if (d_) {
    out.reserve(d_->children.size());
    for (const auto& c : d_->children) out.emplace_back(c);
  }
  return out;
}

// lock() gives an empty pointer for the root or once the parent's storage is freed, and that
// becomes the null node.
XmlNode XmlNode::ParentNode() const { return d_ ? XmlNode(d_->parent.lock()) : XmlNode(); }

XmlNode XmlNode::AppendChild(const std::string& name) {
  if (!d_) throw std::logic_error("XmlNode: null node");
  auto child = std::make_shared<XmlElementData>();
  child->name = name;
  // Weak link: the parent owns the child, so a strong link back would make a cycle that is never
  // freed.
  child->parent = d_;
  d_->children.push_back(child);
  return XmlNode(child);
}

XmlNode XmlNode::AppendTextChild(const std::string& name, const XmlString& text) {
  XmlNode child = AppendChild(name);
  child.SetText(text);
  return child;
}

void XmlNode::ExpectName(const XmlNode& node, const std::string& expected) {
  const std::string found = node.Name();
  // Case is folded through QString, so "Layer" matches "layer"; a null node has an empty name and
  // fails unless expected is empty too.
  if (QString::fromStdString(found).compare(QString::fromStdString(expected), Qt::CaseInsensitive) != 0)
    throw XmlParseException(XmlParseException::kUnexpectedName, "Expected: " + expected + "\n" + "Found: " + found);
}

void XmlNode::ExpectNotNull(const XmlNode& node, const std::string& name) {
  if (node.IsNull())
    throw XmlParseException(XmlParseException::kMissingNode, name.empty() ? std::string() : "Expected: " + name);
}

unsigned XmlNode::ReadVersionAttribute(const XmlNode& node, unsigned maximum, const std::string& attribute) {
  if (!node.HasAttribute(attribute))
    throw XmlParseException(XmlParseException::kMissingAttribute, "Expected:" + attribute);
  bool ok = false;
  const unsigned value = node.Attribute(attribute).ToQString().toUInt(&ok, 10);
  // toUInt fails on a sign, spaces or overflow, and the text then reads as version 0, which passes
  // any maximum; "7" with maximum 5 throws.
  const unsigned version = ok ? value : 0u;
  if (version > maximum) throw InvalidProjectVersionException();
  return version;
}

std::wstring XmlNode::ChildText(const XmlNode& node, const std::string& child) {
  const XmlNode c = node.ChildNode(child);
  // Throws code 5 naming the child, so a missing child never reads as empty text.
  ExpectNotNull(c, child);
  return c.Text().ToWString();
}

}  // namespace kavo::project
