/*
 * Converts property values to and from XML. WritePropertyValue puts the value's type code on the
 * element as "V" and appends one child, tagged by the value's kind, whose text the Writer visitor
 * fills in. ReadPropertyValue checks the code, turns it back into a kind, finds the child with
 * that kind's tag and parses its text. Any text with the wrong count of parts or a non-finite
 * number is refused through Bad. Type codes and kinds differ only for bool and wide string, which
 * CodeOfKind swaps. Wide text that XML cannot carry is stored as base64 code units, and custom
 * values as hex bytes.
 */
#include "siblings/project/properties/PropertyValueXml.h"

#include <QString>
#include <QStringList>

#include <cmath>

#include "siblings/project/xml/XmlException.h"

namespace kavo::project {

namespace {

// Indexed by the kind (`which()`), not by the type code; the reader maps the code through
// CodeOfKind before it looks up a tag here.
const char* const kTags[kPropertyValueKindCount] = {"i",  "u",  "f",  "d",  "b",  "s3", "o3", "c",
                                                     "p2", "p3", "v2", "v3", "id", "m",  "st", "cu"};

// Swaps kBool and kWString and passes every other kind through unchanged. Because the swap undoes
// itself, the same function maps kind to code when writing and code to kind when reading; the
// header gives a bool V=14.
int CodeOfKind(int kind) { return kind == kBool ? kWString : kind == kWString ? kBool : kind; }

// Value of the "E" attribute that marks a wide string written as base64 code units rather than as
// plain text.
const char* const kWideBase64 = "b64";


// Every failure to parse a value's text ends here, as kBadValue, with the offending text in the
// message.
[[noreturn]] void Bad(const std::string& what) {
  throw XmlParseException(XmlParseException::kBadValue, "Invalid property value: " + what);
}

// Nine significant digits for a float and seventeen for a double are enough to read back the exact
// same number.
QString Num(float v) { return QString::number(double(v), 'g', 9); }
QString Num(double v) { return QString::number(v, 'g', 17); }

// Writes the values separated by single spaces, in the form Floats reads back with the matching
// count.
QString Join(std::initializer_list<float> values) {
  QStringList parts;
  for (float v : values) parts << Num(v);
  return parts.join(' ');
}

// Numbers come from files anyone may write: "nan" and "inf", which Qt
// reads, are refused like text that is no number, so no value the project
// hands to a plug-in is non-finite.
std::vector<float> Floats(const QString& text, int count) {
  // SkipEmptyParts lets runs of spaces pass, but exactly `count` numbers must remain, so "1 2"
  // read as a 3D point is refused.
  const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
  if (parts.size() != count) Bad(text.toStdString());
  std::vector<float> out;
  for (const auto& p : parts) {
    bool ok = false;
    const float v = p.toFloat(&ok);
    if (!ok || !std::isfinite(v)) Bad(text.toStdString());
    out.push_back(v);
  }
  return out;
}

// Same rules as Floats, at double precision; used for single doubles and for 3D scales.
std::vector<double> Doubles(const QString& text, int count) {
  const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
  if (parts.size() != count) Bad(text.toStdString());
  std::vector<double> out;
  for (const auto& p : parts) {
    bool ok = false;
    const double v = p.toDouble(&ok);
    if (!ok || !std::isfinite(v)) Bad(text.toStdString());
    out.push_back(v);
  }
  return out;
}

// One overload per alternative writes the child's text. The colour, wide string and custom
// overloads also set an attribute on the child ("L", "E" or "T") that the reader needs.
struct Writer : boost::static_visitor<void> {
  explicit Writer(XmlNode& node) : n(node) {}
  void Text(const QString& s) const { n.SetText(XmlString(s)); }
  void operator()(int v) const { Text(QString::number(v)); }
  void operator()(unsigned int v) const { Text(QString::number(v)); }
  void operator()(float v) const { Text(Num(v)); }
  void operator()(double v) const { Text(Num(v)); }
  void operator()(bool v) const { Text(v ? "1" : "0"); }
  // Written one component at a time through Num because Join takes floats only; the reader parses
  // three doubles here.
  void operator()(const Scale3D& v) const { Text(Num(v.x) + ' ' + Num(v.y) + ' ' + Num(v.z)); }
  void operator()(const Orientation3D& v) const { Text(Join({v.x, v.y, v.z})); }
  // "L" records whether the colour is linear, and the components are written in that same space.
  // The reader hands the flag back to the constructor, so the colour round-trips.
  void operator()(const KavoColor& v) const {
    n.SetAttribute("L", v.IsLinear() ? "1" : "0");
    Text(Join({v.R(v.IsLinear()), v.G(v.IsLinear()), v.B(v.IsLinear()), v.A()}));
  }
  void operator()(const Point2D& v) const { Text(Join({v.x, v.y})); }
  void operator()(const Point3D& v) const { Text(Join({v.x, v.y, v.z})); }
  void operator()(const Vector2D& v) const { Text(Join({v.x, v.y})); }
  void operator()(const Vector3D& v) const { Text(Join({v.x, v.y, v.z})); }
  void operator()(const zytl::ZyID& v) const { Text(QString::fromStdString(v.ToString())); }
  void operator()(const Matrix4& v) const {
    QStringList parts;
    for (int k = 0; k < 16; ++k) parts << Num(v[k]);
    Text(parts.join(' '));
  }
  void operator()(const std::wstring& v) const {
    if (XmlCanCarry(v)) {
      n.SetText(XmlString(v));
      return;
    }
    // Characters XML cannot hold: keep the exact code units instead.
    QByteArray units;
    // Each wchar_t becomes four bytes, low byte first, whatever the platform's wchar_t size: code
    // unit 0x41 is written as 41 00 00 00.
    for (wchar_t c : v) {
      const uint32_t u = static_cast<uint32_t>(c);
      for (int shift = 0; shift < 32; shift += 8) units.append(static_cast<char>((u >> shift) & 0xff));
    }
    n.SetAttribute("E", kWideBase64);
    Text(QString::fromLatin1(units.toBase64()));
  }
  // "T" carries the type name; the bytes are written as lowercase hex, two digits per byte.
  void operator()(const CustomProperty& v) const {
    n.SetAttribute("T", XmlString(v.TypeName));
    const QByteArray bytes(reinterpret_cast<const char*>(v.Bytes.data()), static_cast<int>(v.Bytes.size()));
    Text(QString::fromLatin1(bytes.toHex()));
  }
  XmlNode& n;
};

}  // namespace

// Characters of XML 1.0 (tab, line feed and carriage return among the controls).
bool XmlCanCarry(const std::wstring& text) {
  // Empty text passes. Surrogates (D800–DFFF), FFFE, FFFF and other controls fail, so with a
  // 16-bit wchar_t any surrogate pair sends the text to base64.
  for (wchar_t c : text) {
    const uint32_t u = static_cast<uint32_t>(c);
    const bool ok = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                    (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    if (!ok) return false;
  }
  return true;
}

int PropertyValueTypeCode(const PropertyValue& value) { return CodeOfKind(value.which()); }

std::string PropertyValueKindText(int kind) {
  static const char* const kNames[kPropertyValueKindCount] = {
      "an int",       "an unsigned int", "a float",     "a double",     "a bool",       "a 3D scale",
      "an orientation", "a colour",      "a 2D point",  "a 3D point",   "a 2D vector",  "a 3D vector",
      "an identifier", "a matrix",       "a text",      "a custom value"};
  if (kind < 0 || kind >= kPropertyValueKindCount) return "a value of no known type";
  // The number shown is the file's type code, not the kind: for a bool it is the swapped code.
  return std::string(kNames[kind]) + " (V=\"" + std::to_string(CodeOfKind(kind)) + "\")";
}

XmlNode WritePropertyValue(XmlNode& parent, const std::string& elementName, const PropertyValue& value) {
  XmlNode element = parent.AppendChild(elementName);
  element.SetAttribute("V", XmlString(std::to_string(PropertyValueTypeCode(value))));
  // The child's tag comes from the kind while "V" holds the code; the reader relies on both.
  XmlNode child = element.AppendChild(kTags[value.which()]);
  Writer writer(child);
  boost::apply_visitor(writer, value);
  return element;
}

PropertyValue ReadPropertyValue(const XmlNode& element) {
  XmlNode::ExpectNotNull(element, "V");
  if (!element.HasAttribute("V"))
    throw XmlParseException(XmlParseException::kMissingAttribute, "missing attribute V (the value's type)");
  bool ok = false;
  const int code = element.Attribute("V").ToQString().toInt(&ok);
  // The code must be an integer within the count of kinds, so "abc" and -1 are both refused here.
  if (!ok || code < 0 || code >= kPropertyValueKindCount) Bad("type code " + element.Attribute("V").ToStdString());
  const int kind = CodeOfKind(code);
  const XmlNode child = element.ChildNode(kTags[kind]);
  // When the child is missing, the message names the first child that is there, if any.
  if (child.IsNull()) {
    // Said with the element found, which usually shows the V meant.
    std::string found;
    for (const XmlNode& other : element.Children()) {
      found = ", found <" + other.Name() + ">";
      break;
    }
    throw XmlParseException(XmlParseException::kMissingNode, PropertyValueKindText(kind) + " is written in <" +
                                                                 kTags[kind] + ">" + found);
  }
  // Values are parsed from trimmed text, but error messages quote the untrimmed text.
  const QString text = child.Text().ToQString();
  const QString trimmed = text.trimmed();
  switch (kind) {
    case kInt: {
      const int v = trimmed.toInt(&ok);
      if (!ok) Bad(text.toStdString());
      return v;
    }
    case kUnsigned: {
      const unsigned v = trimmed.toUInt(&ok);
      if (!ok) Bad(text.toStdString());
      return v;
    }
    case kFloat: return Floats(trimmed, 1)[0];
    case kDouble: return Doubles(trimmed, 1)[0];
    // Only "1" and "0" are accepted, so "true" is refused; Bad never returns, so control does not
    // fall into the next case.
    case kBool:
      if (trimmed == "1") return true;
      if (trimmed == "0") return false;
      Bad(text.toStdString());
    case kScale3D: {
      const auto v = Doubles(trimmed, 3);
      return Scale3D(v[0], v[1], v[2]);
    }
    case kOrientation3D: {
      const auto v = Floats(trimmed, 3);
      return Orientation3D(v[0], v[1], v[2]);
    }
    case kColor: {
      const auto v = Floats(trimmed, 4);
      // Any "L" other than "1", including a missing one, reads as a non-linear colour.
      return KavoColor(v[0], v[1], v[2], v[3], child.Attribute("L").ToStdString() == "1");
    }
    case kPoint2D: {
      const auto v = Floats(trimmed, 2);
      return Point2D(v[0], v[1]);
    }
    case kPoint3D: {
      const auto v = Floats(trimmed, 3);
      return Point3D(v[0], v[1], v[2]);
    }
    case kVector2D: {
      const auto v = Floats(trimmed, 2);
      return Vector2D(v[0], v[1]);
    }
    case kVector3D: {
      const auto v = Floats(trimmed, 3);
      return Vector3D(v[0], v[1], v[2]);
    }
    // Parse errors from FromString are turned into XmlParseException, like those of every other
    // kind.
    case kID:
      try {
        return zytl::ZyID::FromString(trimmed.toStdString());
      } catch (const std::exception&) {
        Bad(text.toStdString());
      }
    case kMatrix: {
      const auto v = Floats(trimmed, 16);
      Matrix4 m;
      for (int k = 0; k < 16; ++k) m[k] = v[k];
      return m;
    }
    case kWString: {
      // Plain text is taken untrimmed, so its leading and trailing whitespace is kept.
      if (child.Attribute("E").ToStdString() != kWideBase64) return child.Text().ToWString();
      const QByteArray units = QByteArray::fromBase64(trimmed.toLatin1());
      // Every code unit was written as four bytes, so any other length is refused.
      if (units.size() % 4 != 0) Bad(text.toStdString());
      std::wstring out;
      for (int i = 0; i < units.size(); i += 4) {
        uint32_t u = 0;
        // Reassembles the code unit low byte first, mirroring the Writer.
        for (int b = 0; b < 4; ++b) u |= uint32_t(static_cast<unsigned char>(units[i + b])) << (8 * b);
        out.push_back(static_cast<wchar_t>(u));
      }
      return out;
    }
    case kCustom: {
      const QByteArray hex = trimmed.toLatin1();
      const QByteArray bytes = QByteArray::fromHex(hex);
      // Re-encoding and comparing with the lowercased input rejects text that is not pure hex of
      // even length. Uppercase hex is accepted, and empty text gives no bytes.
      if (bytes.toHex() != hex.toLower()) Bad(text.toStdString());
      return CustomProperty(child.Attribute("T").ToStdString(),
                            std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  // Reached only if a kind has no case above; Bad throws, so the function never needs a return
  // here.
  Bad("type code");
}

}  // namespace kavo::project
