/*
 * Converts parameter text between the plug-in's UTF-8 and the project's wide strings. Reads
 * convert the value at the given time into the calling thread's buffer. Writes reject ill-formed
 * UTF-8 before converting. The default check applies the same rule to defaults.
 */
#include "ofx/params/StringValueAccess.h"

#include <cstring>

#include "ofx/params/ParamSet.h"
#include "ofx/params/ThreadTextBuffers.h"
#include "ofx/params/ValueParameter.h"
#include "ofxParam.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::pendrel::OFX {

OfxStatus GetUtf8StringValue(ValueParameter& parameter, double time, ThreadTextBuffers& buffers, char** out) {
  if (parameter.GetParamSet() == nullptr || parameter.GetOwnerInstance() == nullptr) return kOfxStatErrUnknown;
  project::AbstractPluginInstance* effect = parameter.GetEffectInstance();
  if (effect == nullptr || !effect->Properties()) return kOfxStatErrUnknown;
  if (out == nullptr) return kOfxStatErrUnknown;
  // Frames become milliseconds at the owner's frame rate before the property is looked up.
  const int ms = parameter.ToMs(time);
  const std::wstring value = project::ValueAtTimeAs<std::wstring>(*effect->Properties(), parameter.PropertyKey(), ms);
  *out = buffers.Store(platform::WideToUtf8(value));
  return kOfxStatOK;
}

OfxStatus SetUtf8StringValue(ValueParameter& parameter, const char* text, double time, bool atTime) {
  if (text == nullptr) return kOfxStatErrUnknown;
  // Checked before conversion so that nothing lossy reaches the property.
  if (!platform::IsWellFormedUtf8(text)) return kOfxStatErrValue;
  return parameter.SetValueAtTimeAs(platform::Utf8ToWide(text), time, parameter.PropertyKey(), atTime);
}

OfxStatus CheckUtf8Default(const char* name, int count, const char* const* values) {
  // A null name, null array or any property other than the default passes. Null entries inside the
  // array are skipped too.
  if (name == nullptr || values == nullptr || std::strcmp(name, kOfxParamPropDefault) != 0) return kOfxStatOK;
  for (int i = 0; i < count; ++i)
    if (values[i] != nullptr && !platform::IsWellFormedUtf8(values[i])) return kOfxStatErrValue;
  return kOfxStatOK;
}

}  // namespace kavo::pendrel::OFX
