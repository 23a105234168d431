#pragma once
// Reading and writing a parameter's text: UTF-8 at the plug-in boundary, a
// wide string in the project. Shared by the custom and string parameters.
#include <string>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ValueParameter;

// The text of `parameter` at `time`, converted into `buffer`, whose address
// goes to `*out`; it stays valid until the next read into the same buffer.
// 3 without owner or effect instance, or for a null `out`.
OfxStatus GetUtf8StringValue(ValueParameter& parameter, double time, std::string& buffer, char** out);

// Stores `text` (null answers 3; ill-formed UTF-8 becomes U+FFFD) as the
// write path does.
OfxStatus SetUtf8StringValue(ValueParameter& parameter, const char* text, double time, bool atTime);

}  // namespace kavo::pendrel::OFX
