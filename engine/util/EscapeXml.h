#pragma once
// Text made safe for XML content and attribute values.
#include <string>

namespace kavo::pendrel {

// "&" first, then the double quote, "<" and ">" become entities; the
// apostrophe stays.
std::string EscapeXml(const std::string& text);

}  // namespace kavo::pendrel
