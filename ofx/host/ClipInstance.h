#pragma once
// One clip of an effect instance: its own property set (the clip handle a
// plug-in gets is that property set), read-only for the plug-in. Before each
// action the host refreshes it from the layer, sequence clip or project size
// that feeds it (UpdateForAction); between two actions it describes the last
// refresh.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::project {
class AbstractPluginInstance;
class CompositionAsset;
class EffectInstance;
class Project;
}

namespace kavo::pendrel::OFX {

class ClipDescriptor;
class ImageInstance;
class PluginContextInstance;
struct OutputPreferences;

// Where the project puts the effect a refresh is for: looked up once by
// the instance's preparation and shared by all its clips.
struct EffectPlace {
  project::AbstractPluginInstance* effect = nullptr;
  std::shared_ptr<project::Project> project;
  const project::EffectInstance* onParent = nullptr;
  // The composition the effect's layer is in; empty on the editor sequence.
  std::shared_ptr<project::CompositionAsset> composition;
};

// The place of `effect` as the instance's plug-in manager answers it.
EffectPlace PlaceOfEffect(const PluginContextInstance* owner, project::AbstractPluginInstance* effect);

class ClipInstance : public PropertyMap, public ImageClipHandle {
 public:
  // `supportedDepths`: the plug-in's supported pixel depths in the context.
  ClipInstance(PluginContextInstance* owner, const ClipDescriptor& descriptor,
               const std::vector<Properties::PixelDepth>& supportedDepths);
  ~ClipInstance() override;
  ClipInstance(const ClipInstance&) = delete;
  ClipInstance& operator=(const ClipInstance&) = delete;

  const std::string& Name() const { return name_.Value(); }
  // The whole names of the clip's region-of-interest and frame-range action
  // arguments, made with the clip.
  const std::string& RegionOfInterestName() const { return regionOfInterestName_; }
  const std::string& FrameRangeName() const { return frameRangeName_; }
  PluginContextInstance* Owner() const { return owner_; }
  bool HasSourcePicker() const { return hasSourcePicker_; }
  bool IsOptional() const { return optional_.Value(); }
  bool IsConnected() const { return connected_.Value(); }

  // The components and depth the clip gets when refreshed; the plug-in's
  // clip preferences change them.
  // Set on the interface thread while renders read them.
  Properties::ImageComponent DefaultComponents() const { return defaultComponents_.load(); }
  Properties::PixelDepth DefaultDepth() const { return defaultDepth_.load(); }
  void SetDefaultComponents(Properties::ImageComponent components) { defaultComponents_.store(components); }
  void SetDefaultDepth(Properties::PixelDepth depth) { defaultDepth_.store(depth); }

  // As the last refresh left them.
  Properties::PixelDepth CurrentPixelDepth() const { return pixelDepth_.Value(); }
  Properties::ImageComponent CurrentComponents() const { return currentComponents_.Value(); }
  // What the clip's images say of their alpha: the output's as the plug-in's
  // clip preferences set it, premultiplied for every input.
  Properties::ImageEffectPreMultiplicationEnum PreMultiplication() const { return preMultiplication_.Value(); }
  double PixelAspectRatio() const { return pixelAspectRatio_.Value(); }
  // First frame of the clip's frame range (OpenFX time).
  double FrameRangeStart() const { return frameRange_.Value(0); }
  double FrameRangeEnd() const { return frameRange_.Value(1); }
  // Canonical x1, y1, x2, y2, already moved by the offset.
  OfxRectD RegionOfDefinition() const;
  // Where this clip's pixels start in the effect's canonical coordinates:
  // for a picked layer, how far it lies from the effect's own; for the
  // output, the corner it was placed at.
  OfxPointD Offset() const;

  // Refreshes every value before an action. `width` and `height` of the
  // frame (1 for an unknown size), the project's pixel aspect ratio, the
  // instance's output preferences and where the output lies in the layer's
  // canonical coordinates (all zeros: on the layer, from (0, 0)). With `keepDefaultDepth`
  // false the default depth is first chosen anew from the preferences.
  // Exceptions of the project library pass out.
  void UpdateForAction(int width, int height, double pixelAspectRatio, const OutputPreferences& preferences,
                       const OfxRectD& outputRegion, bool keepDefaultDepth);
  // The same for the effect at `place`, the instance's current effect
  // instance looked up by the caller.
  void UpdateForAction(int width, int height, double pixelAspectRatio, const OutputPreferences& preferences,
                       const OfxRectD& outputRegion, bool keepDefaultDepth, const EffectPlace& place);
  // The values a layer of the effect's composition, a clip of the editor
  // sequence or, without either, the project size gives.
  void UpdateFromSource(const zytl::ZyID& layerID, double pixelAspectRatio, const OutputPreferences& preferences,
                        bool keepDefaultDepth);
  // Where a layer's picture starts relative to the composition's centre:
  // (-w / 2 x aspect, -h / 2); (0, 0) when that cannot be told.
  OfxPointD SourceOrigin(const zytl::ZyID& layerID, double pixelAspectRatio) const;
  // The world transformation of an asset layer's lower-left corner at
  // OpenFX time `time`; identity for anything else.
  zytl::matl::ZyMatrix<4, 4, float> SourceCornerTransform(project::AbstractPluginInstance* effect,
                                                          const zytl::ZyID& layerID, double time) const;
  // The stored region, moved by how far a picked source layer sits from the
  // effect's own layer at `time`. Always kOfxStatOK.
  OfxStatus GetRegionOfDefinition(project::AbstractPluginInstance* effect, double time, OfxRectD* region) const;
  // The plug-in's supported depth closest to `requested` (a pixel depth
  // value, -1 for none).
  Properties::PixelDepth NearestSupportedPixelDepth(int requested) const;
  // The layer picked for a clip with a source picker (its property at
  // property time 0); null without one.
  zytl::ZyID SourceLayerID(project::AbstractPluginInstance* effect) const;

  // The image of this clip at `time` for the plug-in (clipGetImage): a CPU
  // image over `region` (may be null) written to `image`. kOfxStatFailed
  // when there are no pixels, the clip is not the instance's, no action
  // runs, or on the render side without a renderer. The calling thread's
  // context is current again when it returns, whatever happened.
  OfxStatus GetImage(double time, const OfxRectD* region, OfxPropertySetHandle* image);
  // The same as a texture (clipLoadTexture); `format` is not used.
  // kOfxStatFailed also without a renderer and when nothing was drawn.
  OfxStatus LoadTexture(double time, const char* format, const OfxRectD* region, OfxPropertySetHandle* texture);

  // Images the render road prepared for this clip, looked up by the
  // plug-in's image requests during the render.
  void RegisterImage(const std::weak_ptr<ImageInstance>& image);
  // The prepared images still alive, in order.
  std::vector<std::shared_ptr<ImageInstance>> PreparedImages() const;
  // The list itself, for whoever purges it: hold ImagesMutex().
  std::vector<std::weak_ptr<ImageInstance>>& PreparedImageList() { return preparedImages_; }
  std::mutex& ImagesMutex() const { return imagesMutex_; }

 private:
  // Depth, components and premultiplication of a connected clip: the
  // default depth, and the preferences' depth as the unmapped one.
  void SetMappedValues(Properties::PixelDepth depth, const OutputPreferences& preferences, bool premultiplication);
  Properties::ImageEffectPreMultiplicationEnum PreMultiplicationFor(const OutputPreferences& preferences) const;
  void SetFrameRanges(double start, double length, double frameRate, double startFrame);
  void SetRegion(double x1, double y1, double x2, double y2);
  // Connected to a layer ID without a timeline: frames (0, 1) and the
  // instance's stored project size.
  void UpdateFromPlace(const zytl::ZyID& layerID, double pixelAspectRatio, const OutputPreferences& preferences,
                       bool keepDefaultDepth, const EffectPlace& place);
  void UpdateWithoutTimeline(project::AbstractPluginInstance* effect, const zytl::ZyID& layerID,
                             Properties::PixelDepth depth, const OutputPreferences& preferences);

  Properties::Type type_;
  Properties::PropName name_;
  std::string regionOfInterestName_;
  std::string frameRangeName_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::ImageEffectSupportedComponents components_;
  Properties::ImageEffectTemporalClipAccess temporalClipAccess_;
  Properties::ImageClipOptional optional_;
  Properties::ImageClipFieldExtraction fieldExtraction_;
  Properties::ImageClipIsMask isMask_;
  Properties::ImageEffectSupportsTiles supportsTiles_;
  Properties::ImageEffectPixelDepth pixelDepth_;
  Properties::ImageEffectComponents currentComponents_;
  Properties::ImageClipUnmappedPixelDepth unmappedPixelDepth_;
  Properties::ImageClipUnmappedComponents unmappedComponents_;
  Properties::ImageEffectPreMultiplication preMultiplication_;
  Properties::ImagePixelAspectRatio pixelAspectRatio_;
  Properties::ImageEffectFrameRate frameRate_;
  Properties::ImageEffectFrameRange frameRange_;
  Properties::ImageClipFieldOrder fieldOrder_;
  Properties::ImageClipConnected connected_;
  Properties::ImageEffectUnmappedFrameRange unmappedFrameRange_;
  Properties::ImageEffectUnmappedFrameRate unmappedFrameRate_;
  Properties::ImageClipContinuousSamples continuousSamples_;

  PluginContextInstance* owner_;
  bool hasSourcePicker_;
  double regionOfDefinition_[4] = {0, 0, 0, 0};
  double offset_[2] = {0, 0};
  std::atomic<Properties::ImageComponent> defaultComponents_;
  std::atomic<Properties::PixelDepth> defaultDepth_;
  std::vector<Properties::PixelDepth> supportedDepths_;
  // Refreshes on two threads (an interface action beside a render) come
  // one after the other.
  mutable std::recursive_mutex updateMutex_;
  std::vector<std::weak_ptr<ImageInstance>> preparedImages_;
  mutable std::mutex imagesMutex_;
};

// The first entry whose clip is `clip`; entries whose clip is gone never
// match. Null when none does.
template <class Entry>
Entry* FindClipEntry(std::vector<Entry>& entries, const ClipInstance* clip) {
  for (Entry& entry : entries) {
    const std::shared_ptr<ClipInstance> held = entry.clip.lock();
    if (held && held.get() == clip) return &entry;
  }
  return nullptr;
}

}  // namespace kavo::pendrel::OFX
