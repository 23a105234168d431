#pragma once
// XML form of a property value: an element with the attribute "V" (the type
// code) holding one child element with the value. Type codes follow the
// alternatives of PropertyValue except that the wide string is 4 and the
// bool 14, as documents of the application have them.
#include <string>

#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/xml/XmlNode.h"

namespace kavo::project {

int PropertyValueTypeCode(const PropertyValue& value);

// A kind of value (its `which()`) as messages name it, with the type code a
// file writes for it: "a float (V=\"2\")".
std::string PropertyValueKindText(int kind);

// True when XML 1.0 can hold every character of the text.
bool XmlCanCarry(const std::wstring& text);

// Appends <elementName V="code"><tag>value</tag></elementName> to `parent`.
XmlNode WritePropertyValue(XmlNode& parent, const std::string& elementName, const PropertyValue& value);
// Reads what WritePropertyValue wrote; XmlParseException for unknown codes or
// text that is not a value of the code's type (a non-finite number is not).
PropertyValue ReadPropertyValue(const XmlNode& element);

}  // namespace kavo::project
