/*
 * Describes a clip a plug-in defines in one context, as a property set seeded with the name as
 * label, doubled field extraction and tile support. For input clips whose source the user must
 * choose, AddClipSourceControls creates two non-animatable properties in the effect's property
 * manager: the source layer under the clip's key, and an ignore-invisible flag under a key derived
 * from it. It appends a layer picker and a check box for them and records that the clip takes its
 * pixels from a picked layer. Clip image acquisition checks that record to decide where the pixels
 * come from.
 */
#include "ofx/host/ClipDescriptor.h"

#include <cstring>
#include <stdexcept>

#include "foundation/xml/PropertyKey.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

// For example, the clip key "k" gives "k:IgnoreInvisible".
std::string IgnoreInvisibleKey(const std::string& clipKey) { return clipKey + ":IgnoreInvisible"; }

ClipDescriptor::ClipDescriptor(const std::string& name) {
  type_.SetDirect(Properties::ObjectTypeClip);
  name_.SetDirect(0, name);
  label_.SetDirect(0, name);
  fieldExtraction_.SetDirect(Properties::FieldExtractionDoubled);
  supportsTiles_.SetDirect(true);
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, false);
  AddStringProperty(&shortLabel_, false);
  AddStringProperty(&longLabel_, false);
  AddStringProperty(&components_, false);
  AddIntProperty(&temporalClipAccess_, false);
  AddIntProperty(&optional_, false);
  AddStringProperty(&fieldExtraction_, false);
  AddIntProperty(&isMask_, false);
  AddIntProperty(&supportsTiles_, false);
}

ClipDescriptor::~ClipDescriptor() = default;

std::string ClipDescriptor::DisplayLabel() const {
  // Because the constructor seeds the label with the name, the fallbacks apply only when the
  // plug-in has set the label to an empty string.
  if (!label_.Value().empty()) return label_.Value();
  if (!longLabel_.Value().empty()) return longLabel_.Value();
  if (!shortLabel_.Value().empty()) return shortLabel_.Value();
  return Name();
}

void ClipDescriptor::AddClipSourceControls(Properties::ContextType context,
                                           const std::shared_ptr<project::PropertyManager>& properties,
                                           const std::shared_ptr<project::AbstractPluginUITreeNode>& parent) {
  const std::string& name = Name();
  // The output clip is written by the effect, so there is nothing to pick for it. The transition's
  // from/to clips and the filter's source clip are fed by the render itself.
  if (name == kOfxImageEffectOutputClipName) return;
  if (context == Properties::ContextTransition &&
      (name == kOfxImageEffectTransitionSourceFromClipName || name == kOfxImageEffectTransitionSourceToClipName))
    return;
  if (context == Properties::ContextFilter && name == kOfxImageEffectSimpleSourceClipName) return;
  if (!properties || !parent) return;

  const std::string key = MakePropertyKey(name);
  const std::string ignoreKey = IgnoreInvisibleKey(key);
  // If either property fails to be created, the controls are not added and the clip is not marked
  // as picked.
  try {
    properties->CreateProperty(key, zytl::ZyID(), project::PropertyManager::NotAnimatable);
    properties->CreateProperty(ignoreKey, false, project::PropertyManager::NotAnimatable);
  } catch (const std::exception&) {
    return;
  }
  try {
    std::wstring label = platform::Utf8ToWide(DisplayLabel());
    // A required clip is marked in its caption, for example "Matte *".
    if (!IsOptional()) label += L" *";
    parent->AppendChild(std::make_shared<project::PluginUILayerPicker>(parent, label, key, 0));
    parent->AppendChild(
        std::make_shared<project::PluginUICheckBox>(parent, L"Ignore Invisible Layers", ignoreKey, 0x02));
  } catch (const std::exception&) {
  }
  // Set once both properties exist in the manager.
  hasSourcePicker_ = true;
}

}  // namespace kavo::pendrel::OFX
