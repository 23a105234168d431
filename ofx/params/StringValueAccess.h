#pragma once
// Reading and writing a parameter's text: UTF-8 at the plug-in boundary, a
// wide string in the project. Shared by the custom and string parameters.
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ThreadTextBuffers;
class ValueParameter;

// The text of `parameter` at `time`, converted into the calling thread's
// buffer, whose address goes to `*out`; it stays valid until the same
// thread reads through `buffers` again. 3 without owner or effect instance,
// or for a null `out`.
OfxStatus GetUtf8StringValue(ValueParameter& parameter, double time, ThreadTextBuffers& buffers, char** out);

// Stores `text` as the write path does. Null answers 3; ill-formed UTF-8
// answers 11 and stores nothing, since a wide string cannot keep it.
OfxStatus SetUtf8StringValue(ValueParameter& parameter, const char* text, double time, bool atTime);

// For a set of the property `name`: 11 when it is the default and one of
// the `count` values is ill-formed UTF-8 (the default becomes a wide string
// too), else 0.
OfxStatus CheckUtf8Default(const char* name, int count, const char* const* values);

}  // namespace kavo::pendrel::OFX
