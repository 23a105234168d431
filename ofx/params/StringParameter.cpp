/*
 * Text parameter that stores a wide string in the effect's property and exchanges UTF-8 with the
 * plug-in. Reads and writes go through the shared UTF-8 helpers, and reads use a per-thread buffer
 * for the returned pointer. Default values are checked for well-formed UTF-8 before the base class
 * stores them. BuildUI creates the property from the default and picks a control by string mode.
 */
#include "ofx/params/StringParameter.h"

#include "ofx/params/StringValueAccess.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

using namespace Properties;

StringParameter::StringParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeString, name, descriptor) {
  // Starts in single-line mode with the file-must-exist flag set, so a file-path mode opens a
  // picker for an existing file unless the plug-in clears it.
  mode_.SetDirect(StringIsSingleLine);
  filePathExists_.SetDirect(true);
  AddStringProperty(&default_, false);
  AddStringProperty(&mode_, false);
  AddIntProperty(&filePathExists_, false);
}

StringParameter::~StringParameter() = default;

OfxStatus StringParameter::GetValueAtTime(va_list args, double time) {
  // These checks come before the va_list is read, so a failure consumes no argument.
  if (GetParamSet() == nullptr || GetOwnerInstance() == nullptr || GetEffectInstance() == nullptr)
    return kOfxStatErrUnknown;
  char** out = va_arg(args, char**);
  // The returned pointer stays valid until the same thread reads this parameter again.
  return GetUtf8StringValue(*this, time, readBuffers_, out);
}

OfxStatus StringParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  const char* text = va_arg(args, const char*);
  // No owner check here; the write path finds a missing effect instance itself.
  return SetUtf8StringValue(*this, text, time, atTime);
}

OfxStatus StringParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  // Both the type enum and the class must match, so a source of another class reporting the string
  // type is still refused.
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  if (dynamic_cast<StringParameter*>(source) == nullptr) return kOfxStatErrBadHandle;
  return CopyKeysFrom(PropertyKey(), source->PropertyKey(), offset, range);
}

OfxStatus StringParameter::SetString(const char* name, int index, const char* value) {
  // Only the default property is checked; other names go straight to the base class.
  if (const OfxStatus refused = CheckUtf8Default(name, 1, &value); refused != kOfxStatOK) return refused;
  return ValueParameter::SetString(name, index, value);
}

OfxStatus StringParameter::SetStringN(const char* name, int count, const char* const* values) {
  if (const OfxStatus refused = CheckUtf8Default(name, count, values); refused != kOfxStatOK) return refused;
  return ValueParameter::SetStringN(name, count, values);
}

std::shared_ptr<Parameter> StringParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<StringParameter>(owner, Name(), descriptor);
  // The base Assign covers the shared properties. The three string-specific ones follow, and the
  // new object starts with empty read buffers.
  copy->ValueParameter::Assign(*this);
  copy->default_.SetDirect(0, default_.Value());
  copy->mode_.SetDirect(mode_.Value());
  copy->filePathExists_.SetDirect(filePathExists_.Value());
  return copy;
}

void StringParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  // The property is created even when the mode has no control, so the value can still be read and
  // written.
  if (!CreateValueProperty(properties, key, platform::Utf8ToWide(default_.Value()), nullptr)) return;
  // Turns notifications off for this key when the parameter does not evaluate on change.
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  AppendControl(node, [&]() -> NodePtr {
    switch (StringMode()) {
      case StringIsSingleLine:
        return std::make_shared<project::PluginUIString>(node, label, key, flags);
      case StringIsMultiLine:
        return std::make_shared<project::PluginUIMultiLineString>(node, label, key, flags);
      case StringIsFilePath: {
        // A path that must exist is one to open; any other, one to save to.
        const auto mode =
            filePathExists_.Value() ? project::PluginUIFilePicker::Open : project::PluginUIFilePicker::Save;
        return std::make_shared<project::PluginUIFilePicker>(node, label, key, flags, mode, L"All (*.*)");
      }
      case StringIsDirectoryPath:
        return std::make_shared<project::PluginUIDirectoryPicker>(node, label, key, flags);
      case StringIsLabel:
        return std::make_shared<project::PluginUILabel>(node, label, key, flags);
      default:
        // An unknown mode builds nothing, and AppendControl appends nothing.
        return nullptr;
    }
  });
}

}  // namespace kavo::pendrel::OFX
