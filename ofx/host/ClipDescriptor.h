#pragma once
// A clip a plug-in defines while it describes itself in a context, and the
// controls with which the user picks the layer an input clip takes its
// pixels from.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::project {
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class ClipDescriptor : public PropertyMap {
 public:
  explicit ClipDescriptor(const std::string& name);
  ~ClipDescriptor() override;

  const std::string& Name() const { return name_.Value(); }
  // The first non-empty of label, long label and short label, else the name.
  std::string DisplayLabel() const;
  bool IsOptional() const { return optional_.Value(); }
  bool TemporalClipAccess() const { return temporalClipAccess_.Value(); }
  bool IsMask() const { return isMask_.Value(); }
  bool SupportsTiles() const { return supportsTiles_.Value(); }
  Properties::ImageClipFieldExtractionEnum FieldExtraction() const { return fieldExtraction_.Value(); }
  // The components the host knows, in the plug-in's order.
  std::vector<Properties::ImageComponent> SupportedComponents() const { return components_.KnownValues(); }
  // Every entry as the plug-in set it.
  const std::deque<std::string>& SupportedComponentEntries() const { return components_.Values(); }

  // For an input clip of `context`: a layer property under the clip's key
  // and an ":IgnoreInvisible" flag beside it, with their picker and check
  // box under `parent`. Nothing for "Output", nor for the clips the
  // context feeds itself.
  void AddClipSourceControls(Properties::ContextType context,
                             const std::shared_ptr<project::PropertyManager>& properties,
                             const std::shared_ptr<project::AbstractPluginUITreeNode>& parent);
  // Whether the user picks this clip's source layer.
  bool HasSourcePicker() const { return hasSourcePicker_; }

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::ImageEffectSupportedComponents components_;
  Properties::ImageEffectTemporalClipAccess temporalClipAccess_;
  Properties::ImageClipOptional optional_;
  Properties::ImageClipFieldExtraction fieldExtraction_;
  Properties::ImageClipIsMask isMask_;
  Properties::ImageEffectSupportsTiles supportsTiles_;
  bool hasSourcePicker_ = false;
};

// The property key of a clip's ":IgnoreInvisible" flag.
std::string IgnoreInvisibleKey(const std::string& clipKey);

}  // namespace kavo::pendrel::OFX
