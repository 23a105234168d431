/*
 * Declares the effect descriptor as a PropertyMap whose fields are the effect's typed properties.
 * The plug-in fills them through the property suite during describe. The host then reads them back
 * through the typed getters, which Plugin uses to build its names, its version and its contexts.
 * The embedded InteractDescriptor is kept apart from the registered properties and follows the
 * overlay property through OnPropertySet.
 */
#pragma once
// The property set of type "OfxTypeImageEffect" a plug-in fills while it is
// described, once for the plug-in and once per context, with its overlay
// interact descriptor.
#include <string>
#include <vector>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/plugin/InteractDescriptor.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

// Serves both as the plug-in's effect handle property set during describe and as the host's source
// for its labels, version, contexts and overlay.
class EffectDescriptor : public PropertyMap {
 public:
  // Plugin_Impl passes the package's narrow bundle path here, or an empty string when there is no
  // package.
  explicit EffectDescriptor(const std::string& filePath = std::string());
  ~EffectDescriptor() override;

  // Every value, the overlay interact's included; the file path too.
  EffectDescriptor& operator=(const EffectDescriptor& other);
  // A descriptor can only be copied into one that already exists, through operator=.
  EffectDescriptor(const EffectDescriptor&) = delete;

  // The interact follows the plug-in's overlay entry point.
  void OnPropertySet(const char* name) override;

  // These string getters return copies of the first value, so callers never hold references into
  // the property storage.
  std::string Label() const { return label_.Value(); }
  std::string ShortLabel() const { return shortLabel_.Value(); }
  std::string LongLabel() const { return longLabel_.Value(); }
  std::string Keywords() const { return keywords_.Value(); }
  std::string Description() const { return description_.Value(); }
  std::string Grouping() const { return grouping_.Value(); }
  std::string FilePath() const { return filePath_.Value(); }
  // Plugin fills this with {major, minor} from the binary's record before describe. The plug-in
  // may overwrite it, and RefreshPluginInfo pads it to four numbers: {2, 1} becomes {2, 1, 0, 0}.
  const std::vector<int>& Version() const { return version_.Values(); }
  // Replaces the whole vector, so earlier values of any length are dropped.
  void SetVersion(const std::vector<int>& version) { version_.Values() = version; }
  // The contexts and depths the host knows, in the plug-in's order.
  std::vector<Properties::ContextType> SupportedContexts() const { return contexts_.KnownValues(); }
  // Reads RenderFullySafe unless the plug-in stored another value, because the constructor sets
  // that default.
  Properties::ThreadSafetyType RenderThreadSafety() const { return threadSafety_.Value(); }
  bool TemporalClipAccess() const { return temporalClipAccess_.Value(); }
  // Returns element 0 as a raw int; LeftOutReasons treats exactly 1 as "renders only in sequence".
  int SequentialRender() const { return sequentialRender_[0]; }
  Properties::ImageEffectOpenGLRenderSupportedEnum OpenGLRenderSupported() const { return openGL_.Value(); }
  // Returns the same raw pointer that OnPropertySet hands to the interact as its main entry.
  void* OverlayInteractEntry() const { return overlay_[0]; }
  std::vector<Properties::PixelDepth> SupportedPixelDepths() const { return pixelDepths_.KnownValues(); }
  // The non-const overload lets Plugin call Describe on the interact after the effect itself has
  // been described.
  InteractDescriptor& Overlay() { return interact_; }
  const InteractDescriptor& Overlay() const { return interact_; }

 private:
  Properties::Type type_;
  Properties::Label label_;
  Properties::Keywords keywords_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::Version version_;
  Properties::VersionLabel versionLabel_;
  Properties::PluginDescription description_;
  Properties::ImageEffectSupportedContexts contexts_;
  Properties::ImageEffectPluginGrouping grouping_;
  Properties::ImageEffectPluginSingleInstance singleInstance_;
  Properties::ImageEffectPluginRenderThreadSafety threadSafety_;
  Properties::ImageEffectPluginHostFrameThreading hostFrameThreading_;
  // Its element 0 is mirrored into interact_ each time the plug-in sets it.
  Properties::ImageEffectPluginOverlayInteractV1 overlay_;
  Properties::ImageEffectSupportsMultiResolution multiResolution_;
  Properties::ImageEffectSupportsTiles tiles_;
  Properties::ImageEffectTemporalClipAccess temporalClipAccess_;
  Properties::ImageEffectSupportedPixelDepths pixelDepths_;
  Properties::ImageEffectPluginFieldRenderTwiceAlways fieldRenderTwice_;
  Properties::ImageEffectSupportsMultipleClipDepths multipleClipDepths_;
  Properties::ImageEffectSupportsMultipleClipPARs multipleClipPARs_;
  Properties::ImageEffectClipPreferencesSlaveParam slaveParams_;
  // Holds the bundle path given to the constructor, in element 0.
  Properties::PluginFilePath filePath_;
  Properties::ImageEffectInstanceSequentialRender sequentialRender_;
  Properties::ImageEffectOpenGLRenderSupported openGL_;
  Properties::OpenGLPixelDepth openGLPixelDepths_;
  // Not registered with this map. It is a property set of its own and is copied through CopyFrom.
  InteractDescriptor interact_;
};

}  // namespace kavo::pendrel::OFX
