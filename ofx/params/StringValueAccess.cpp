#include "ofx/params/StringValueAccess.h"

#include "ofx/params/ParamSet.h"
#include "ofx/params/ValueParameter.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::pendrel::OFX {

OfxStatus GetUtf8StringValue(ValueParameter& parameter, double time, std::string& buffer, char** out) {
  if (parameter.GetParamSet() == nullptr || parameter.GetOwnerInstance() == nullptr) return kOfxStatErrUnknown;
  project::AbstractPluginInstance* effect = parameter.GetEffectInstance();
  if (effect == nullptr || !effect->Properties()) return kOfxStatErrUnknown;
  if (out == nullptr) return kOfxStatErrUnknown;
  const int ms = parameter.ToMs(time);
  const std::wstring value = project::ValueAtTimeAs<std::wstring>(*effect->Properties(), parameter.PropertyKey(), ms);
  buffer = platform::WideToUtf8(value);
  *out = buffer.data();
  return kOfxStatOK;
}

OfxStatus SetUtf8StringValue(ValueParameter& parameter, const char* text, double time, bool atTime) {
  if (text == nullptr) return kOfxStatErrUnknown;
  return parameter.SetValueAtTimeAs(platform::Utf8ToWide(text), time, parameter.PropertyKey(), atTime);
}

}  // namespace kavo::pendrel::OFX
