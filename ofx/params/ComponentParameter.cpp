/*
 * Shared behaviour of the multi-component numeric parameters. By default values live in one
 * property per component, keyed by ComponentKey(PropertyKey(), i); ValueKeys returns those keys
 * unless a subclass keeps every component in one property. Changes to the secret, enabled and
 * evaluate-on-change properties are applied to every value key, while key counts, times, indices
 * and deletions use the first value key only. Copies pair the components in order and stop at the
 * first status that is not OK.
 */
#include "ofx/params/ComponentParameter.h"

#include <cstring>

#include "ofx/params/NumericSupport.h"
#include "platform/text/Utf.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::pendrel::OFX {

ComponentParameter::ComponentParameter(ParamSet* set, const char* typeString, const std::string& name,
                                       bool descriptor, int dimensions)
    : ValueParameter(set, typeString, name, descriptor), dimensions_(dimensions) {
  // Registered with false, as the plug-in-writable properties elsewhere are, so plug-ins can set
  // the component labels.
  AddStringProperty(&dimensionLabel_, false);
}

ComponentParameter::~ComponentParameter() = default;

std::vector<std::string> ComponentParameter::ComponentKeys() const {
  const std::string key = PropertyKey();
  std::vector<std::string> keys;
  // With dimensions 2 this gives the keys for components 0 and 1, in that order.
  for (int i = 0; i < dimensions_; ++i) keys.push_back(ComponentKey(key, i));
  return keys;
}

std::vector<std::string> ComponentParameter::ValueKeys() const { return ComponentKeys(); }

void ComponentParameter::OnPropertySet(const char* name) {
  if (name == nullptr) return;
  // Secret and enabled both feed IsShown(), so each value property is refreshed with the combined
  // state.
  if (std::strcmp(name, kOfxParamPropSecret) == 0 || std::strcmp(name, kOfxParamPropEnabled) == 0) {
    for (const std::string& key : ValueKeys()) UpdatePropertyState(key, IsShown());
  } else if (std::strcmp(name, kOfxParamPropEvaluateOnChange) == 0) {
    for (const std::string& key : ValueKeys()) ApplyEvaluateOnChange(key);
  }
}

// Indexing [0] needs ValueKeys to be non-empty; the x property's keys stand for the whole
// parameter.
OfxStatus ComponentParameter::GetNumKeys(unsigned int* count) { return GetNumKeysOf(ValueKeys()[0], count); }

OfxStatus ComponentParameter::GetKeyTime(unsigned int index, double* time) {
  return GetKeyTimeOf(ValueKeys()[0], index, time);
}

OfxStatus ComponentParameter::GetKeyIndex(double time, int direction, int* index) {
  return GetKeyIndexOf(ValueKeys()[0], time, direction, index);
}

OfxStatus ComponentParameter::DeleteKey(double time) { return DeleteKeyOf(ValueKeys()[0], time); }

OfxStatus ComponentParameter::DeleteAllKeys() { return DeleteAllKeysOf(ValueKeys()[0]); }

OfxStatus ComponentParameter::CopyComponentsFrom(const ComponentParameter& source, double offset,
                                                 const OfxRangeD* range) {
  const std::vector<std::string> keys = ComponentKeys();
  const std::vector<std::string> sourceKeys = source.ComponentKeys();
  // Only as many components as both parameters have are copied; any extra components on either
  // side are left alone.
  for (size_t i = 0; i < keys.size() && i < sourceKeys.size(); ++i)
    if (const OfxStatus status = CopyKeysFrom(keys[i], sourceKeys[i], offset, range); status != kOfxStatOK)
      return status;
  return kOfxStatOK;
}

Parameter::NodePtr ComponentParameter::AppendGroupNode(const NodePtr& parent, const std::wstring& label) {
  NodePtr group = AppendControl(parent, [&] { return project::PluginUINode::CreatePropertyGroup(parent, label); });
  // The group is stored in uiNode_ even when it is null, and the caller checks it.
  uiNode_ = group;
  return group;
}

std::wstring ComponentParameter::DimensionLabel(int component) const {
  // Labels are held as UTF-8 and converted to wide text for the UI.
  return platform::Utf8ToWide(dimensionLabel_.Value(component));
}

}  // namespace kavo::pendrel::OFX
