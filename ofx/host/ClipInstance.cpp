/*
 * Implements an OFX clip handle that describes one input or output image of a plug-in to the
 * host's property system. The constructor picks default components and bit depth from the
 * descriptor, fills every property value and registers it. The update methods find where the
 * effect sits (a composition layer, an editor-sequence object or a transition) through
 * PlaceOfEffect. They then rewrite depth, components, premultiplication, frame ranges, pixel
 * aspect, the connected flag, the region of definition and its offset. regionOfDefinition_ and
 * offset_ are shared state guarded by the recursive updateMutex_, so a public overload can lock
 * and then call a place-taking overload that locks again. Prepared images are kept as weak
 * references under a separate imagesMutex_.
 */
#include "ofx/host/ClipInstance.h"

#include <algorithm>

#include "foundation/xml/PropertyKey.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/OutputPreferences.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// Linear search with operator==, so it costs one comparison per element; an empty vector gives
// false.
template <class T>
bool Contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// True only for a non-null effect whose kind is KindEffect; transitions and other kinds give
// false, which sends UpdateForAction, SourceOrigin and SourceCornerTransform down their fallback
// paths.
bool IsOnLayerOrClip(const project::AbstractPluginInstance* effect) {
  return effect != nullptr && effect->Kind() == project::AbstractPluginInstance::KindEffect;
}

// `a` unless it is 0, else the source's own ratio.
double RatioOr(double a, double own) { return a != 0 ? a : own; }

// An all-zero rectangle means no output region was given, so UpdateForAction leaves the output
// offset at zero.
bool IsZero(const OfxRectD& r) { return r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0; }

// Thin alias so the helpers below share one spelling of the place lookup.
EffectPlace PlaceOf(const PluginContextInstance* owner, project::AbstractPluginInstance* effect) {
  return PlaceOfEffect(owner, effect);
}

// The ID of the layer or clip the effect is applied to, or a null ID when the effect is not a
// project::EffectInstance.
zytl::ZyID ParentIDOf(const EffectPlace& place) {
  return place.onParent != nullptr ? place.onParent->ParentID() : zytl::ZyID();
}

}  // namespace

// effect is always stored; project comes from the owner's plug-in manager, onParent only when the
// effect casts to EffectInstance, and composition only when both are present, looked up by the
// parent timeline ID.
EffectPlace PlaceOfEffect(const PluginContextInstance* owner, project::AbstractPluginInstance* effect) {
  EffectPlace place;
  place.effect = effect;
  project::AbstractPluginManager* manager = owner != nullptr ? owner->GetPluginManager() : nullptr;
  // With no owner or no manager, the place carries only the effect, and every caller then takes
  // its no-project path.
  if (manager == nullptr) return place;
  place.project = manager->CurrentProjectForEffectInstance(effect);
  place.onParent = dynamic_cast<const project::EffectInstance*>(effect);
  if (place.project && place.onParent != nullptr)
    place.composition =
        project::GetAssetByIDAs<project::CompositionAsset>(place.project->Assets(), place.onParent->ParentTimelineID());
  return place;
}

// Defaults chosen here stay in defaultComponents_ and defaultDepth_ and are reused by every later
// update that has no better value.
ClipInstance::ClipInstance(PluginContextInstance* owner, const ClipDescriptor& descriptor,
                           const std::vector<Properties::PixelDepth>& supportedDepths)
    : owner_(owner), hasSourcePicker_(descriptor.HasSourcePicker()), supportedDepths_(supportedDepths) {
  AddKind(HandleKindClip);
  // Preference order is RGBA, then RGB, then Alpha; for example a descriptor listing Alpha and RGB
  // gets RGB, and one listing none of these falls back to RGBA.
  const std::vector<Properties::ImageComponent> supported = descriptor.SupportedComponents();
  if (Contains(supported, Properties::ImageComponentRGBA)) {
    defaultComponents_ = Properties::ImageComponentRGBA;
  } else if (Contains(supported, Properties::ImageComponentRGB)) {
    defaultComponents_ = Properties::ImageComponentRGB;
  } else if (Contains(supported, Properties::ImageComponentAlpha)) {
    defaultComponents_ = Properties::ImageComponentAlpha;
  } else {
    defaultComponents_ = Properties::ImageComponentRGBA;
  }
  // Deepest supported depth wins: Float, then Short, else Byte, so an empty supportedDepths list
  // also yields Byte.
  if (Contains(supportedDepths, Properties::BitDepthFloat)) {
    defaultDepth_ = Properties::BitDepthFloat;
  } else if (Contains(supportedDepths, Properties::BitDepthShort)) {
    defaultDepth_ = Properties::BitDepthShort;
  } else {
    defaultDepth_ = Properties::BitDepthByte;
  }
  // Without an owner the frame rate starts at 25.0 until an update reads one from the project.
  const double rate = owner != nullptr ? owner->FrameRate() : 25.0;

  type_.SetDirect(Properties::ObjectTypeClip);
  name_.SetDirect(0, descriptor.Name());
  // Both names are a fixed prefix followed by this clip's name, so each clip of an effect gets its
  // own keys.
  regionOfInterestName_ = kOfxImageClipPropRoI_ + Name();
  frameRangeName_ = kOfxKelvroImageClipPropFrameRange_ + Name();
  label_.SetDirect(0, descriptor.FirstString(kOfxPropLabel));
  shortLabel_.SetDirect(0, descriptor.FirstString(kOfxPropShortLabel));
  longLabel_.SetDirect(0, descriptor.FirstString(kOfxPropLongLabel));
  components_.Values() = descriptor.SupportedComponentEntries();
  temporalClipAccess_.SetDirect(descriptor.TemporalClipAccess());
  optional_.SetDirect(descriptor.IsOptional());
  fieldExtraction_.SetDirect(descriptor.FieldExtraction());
  isMask_.SetDirect(descriptor.IsMask());
  supportsTiles_.SetDirect(descriptor.SupportsTiles());
  pixelDepth_.SetDirect(defaultDepth_.load());
  currentComponents_.SetDirect(defaultComponents_.load());
  unmappedPixelDepth_.SetDirect(defaultDepth_.load());
  unmappedComponents_.SetDirect(defaultComponents_.load());
  preMultiplication_.SetDirect(Properties::ImageAlphaPremultiplied);
  pixelAspectRatio_.SetDirect(0, 1.0);
  frameRate_.SetDirect(0, rate);
  // The range 0 to 1000 holds until SetFrameRanges or a transition update writes another one.
  frameRange_.SetDirect({0.0, 1000.0});
  fieldOrder_.SetDirect(Properties::FieldOrderNone);
  unmappedFrameRange_.SetDirect({0.0, 1000.0});
  unmappedFrameRate_.SetDirect(0, rate);

  // Each value is set before it is registered; connected_ and continuousSamples_ are registered
  // with whatever value they already hold.
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, true);
  AddStringProperty(&shortLabel_, true);
  AddStringProperty(&longLabel_, true);
  AddStringProperty(&components_, true);
  AddIntProperty(&temporalClipAccess_, true);
  AddIntProperty(&optional_, true);
  AddStringProperty(&fieldExtraction_, true);
  AddIntProperty(&isMask_, true);
  AddIntProperty(&supportsTiles_, true);
  AddStringProperty(&pixelDepth_, true);
  AddStringProperty(&currentComponents_, true);
  AddStringProperty(&unmappedPixelDepth_, true);
  AddStringProperty(&unmappedComponents_, true);
  AddStringProperty(&preMultiplication_, true);
  AddDoubleProperty(&pixelAspectRatio_, true);
  AddDoubleProperty(&frameRate_, true);
  AddDoubleProperty(&frameRange_, true);
  AddStringProperty(&fieldOrder_, true);
  AddIntProperty(&connected_, true);
  AddDoubleProperty(&unmappedFrameRange_, true);
  AddDoubleProperty(&unmappedFrameRate_, true);
  AddIntProperty(&continuousSamples_, true);
}

ClipInstance::~ClipInstance() = default;

// The four corners are copied under the lock so a reader never sees a region half-written by an
// update.
OfxRectD ClipInstance::RegionOfDefinition() const {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  return {regionOfDefinition_[0], regionOfDefinition_[1], regionOfDefinition_[2], regionOfDefinition_[3]};
}

OfxPointD ClipInstance::Offset() const {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  return {offset_[0], offset_[1]};
}

// Returns the requested depth when supported, else the next deeper supported one. For example,
// supports {Short, Float} with Byte requested gives Short, and supports {Byte, Short} with Float
// requested gives Short. Any other request, -1 included, falls to Float, then Short, then Byte.
Properties::PixelDepth ClipInstance::NearestSupportedPixelDepth(int requested) const {
  const auto supports = [this](Properties::PixelDepth depth) { return Contains(supportedDepths_, depth); };
  if (supports(Properties::BitDepthByte) && requested == Properties::BitDepthByte) return Properties::BitDepthByte;
  if (supports(Properties::BitDepthShort) &&
      (requested == Properties::BitDepthByte || requested == Properties::BitDepthShort))
    return Properties::BitDepthShort;
  if (supports(Properties::BitDepthFloat)) return Properties::BitDepthFloat;
  if (supports(Properties::BitDepthShort)) return Properties::BitDepthShort;
  return Properties::BitDepthByte;
}

// The picked layer ID is the effect's property keyed by this clip's name, read at time 0; without
// a picker, an effect or properties it is a null ID.
zytl::ZyID ClipInstance::SourceLayerID(project::AbstractPluginInstance* effect) const {
  if (!hasSourcePicker_ || effect == nullptr || !effect->Properties()) return zytl::ZyID();
  return project::ValueAtTimeAs<zytl::ZyID>(*effect->Properties(), MakePropertyKey(Name()), 0);
}

// Only Opaque or UnPremultiplied declared for the output survive; any other value, including an
// unset one, becomes Premultiplied.
Properties::ImageEffectPreMultiplicationEnum ClipInstance::PreMultiplicationFor(
    const OutputPreferences& preferences) const {
  // Inputs are the host's pictures, premultiplied; only the output is the
  // plug-in's to describe.
  if (Name() != kOfxImageEffectOutputClipName) return Properties::ImageAlphaPremultiplied;
  const int declared = preferences.premultiplication;
  if (declared != Properties::ImageOpaque && declared != Properties::ImageAlphaUnPremultiplied)
    return Properties::ImageAlphaPremultiplied;
  return static_cast<Properties::ImageEffectPreMultiplicationEnum>(declared);
}

// The mapped depth is whatever the caller chose; the unmapped depth is what the plug-in asked for,
// or the default when it asked for -1. Premultiplication is rewritten only when the flag is set.
void ClipInstance::SetMappedValues(Properties::PixelDepth depth, const OutputPreferences& preferences,
                                   bool premultiplication) {
  pixelDepth_.SetDirect(depth);
  unmappedPixelDepth_.SetDirect(preferences.pixelDepth == -1 ? defaultDepth_.load()
                                                             : static_cast<Properties::PixelDepth>(preferences.pixelDepth));
  currentComponents_.SetDirect(defaultComponents_.load());
  unmappedComponents_.SetDirect(defaultComponents_.load());
  if (premultiplication) preMultiplication_.SetDirect(PreMultiplicationFor(preferences));
}

// Ranges are made relative to startFrame. For example start 100, length 50, startFrame 100 gives
// frameRange 0 to 49 and unmappedFrameRange 0 to 50. It also marks the clip connected.
void ClipInstance::SetFrameRanges(double start, double length, double frameRate, double startFrame) {
  frameRate_.SetDirect(0, frameRate);
  frameRange_.SetDirect({start - startFrame, start + length - 1 - startFrame});
  unmappedFrameRange_.SetDirect({start - startFrame, start + length - startFrame});
  unmappedFrameRate_.SetDirect(0, frameRate);
  fieldOrder_.SetDirect(Properties::FieldOrderNone);
  connected_.SetDirect(true);
  continuousSamples_.SetDirect(false);
}

// Writes without locking; in this file it is reached only from methods that already hold
// updateMutex_.
void ClipInstance::SetRegion(double x1, double y1, double x2, double y2) {
  regionOfDefinition_[0] = x1;
  regionOfDefinition_[1] = y1;
  regionOfDefinition_[2] = x2;
  regionOfDefinition_[3] = y2;
}

// Used when no composition or sequence is found: the clip is connected exactly when layerID is
// non-null, spans frames 0 to 1, and is sized to the project. effect must be non-null, and callers
// check this first.
void ClipInstance::UpdateWithoutTimeline(project::AbstractPluginInstance* effect, const zytl::ZyID& layerID,
                                         Properties::PixelDepth depth, const OutputPreferences& preferences) {
  connected_.SetDirect(!layerID.IsNull());
  SetMappedValues(depth, preferences, false);
  frameRange_.SetDirect({0.0, 1.0});
  unmappedFrameRange_.SetDirect({0.0, 1.0});
  fieldOrder_.SetDirect(Properties::FieldOrderNone);
  unmappedFrameRate_.SetDirect(0, 1.0);
  continuousSamples_.SetDirect(false);
  // Anything but a 2D point raises boost::bad_get, to the action's caller.
  const project::Point2D size = ProjectSizeOf(*effect->Properties());
  SetRegion(0, 0, size.x, size.y);
}

// The lock is taken here and again inside UpdateFromPlace, which the recursive mutex permits.
void ClipInstance::UpdateFromSource(const zytl::ZyID& layerID, double a, const OutputPreferences& preferences,
                                    bool keepDefaultDepth) {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  project::AbstractPluginInstance* effect = owner_ != nullptr ? owner_->CurrentEffectInstance() : nullptr;
  if (effect == nullptr) {
    // Even with no effect, the default depth still follows the plug-in's requested depth, so later
    // SetMappedValues calls use it.
    if (!keepDefaultDepth) defaultDepth_ = NearestSupportedPixelDepth(preferences.pixelDepth);
    return;
  }
  UpdateFromPlace(layerID, a, preferences, keepDefaultDepth, PlaceOf(owner_, effect));
}

// Two branches: effects inside a composition read the layer and composition settings; others read
// the editor sequence and its visual objects.
void ClipInstance::UpdateFromPlace(const zytl::ZyID& layerID, double a, const OutputPreferences& preferences,
                                   bool keepDefaultDepth, const EffectPlace& place) {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  if (!keepDefaultDepth) defaultDepth_ = NearestSupportedPixelDepth(preferences.pixelDepth);
  project::AbstractPluginInstance* const effect = place.effect;
  if (effect == nullptr) return;
  const double startFrame = owner_->StartFrame();
  // Only the sequence branch uses this; the composition branch maps to defaultDepth_.
  const Properties::PixelDepth unsetOrNearest =
      preferences.pixelDepth == -1 ? defaultDepth_.load() : NearestSupportedPixelDepth(preferences.pixelDepth);

  if (effect->IsInComposition()) {
    if (!place.composition) {
      UpdateWithoutTimeline(effect, layerID, defaultDepth_, preferences);
      return;
    }
    const std::shared_ptr<project::AbstractLayer> layer = place.composition->FindLayerByID(layerID);
    // A missing or non-visual layer leaves the clip disconnected with an empty region, and frame
    // data keeps its earlier values.
    if (!layer || !layer->IsVisual()) {
      connected_.SetDirect(false);
      SetRegion(0, 0, 0, 0);
      return;
    }
    const project::AudioVideoSettings& settings = place.composition->Settings();
    SetMappedValues(defaultDepth_, preferences, true);
    SetFrameRanges(layer->StartFrame(), layer->Length(), settings.FrameRate(), startFrame);
    // Layers that are not asset layers take the composition's size. For example 1920 by 1080 with
    // a of 0 and a settings ratio of 1.0 gives region 0,0 to 1920,1080.
    if (layer->Kind() != project::LayerKindAsset) {
      const double ratio = RatioOr(a, settings.PixelAspectRatioValue());
      pixelAspectRatio_.SetDirect(0, ratio);
      SetRegion(0, 0, settings.Width() * ratio, settings.Height());
    } else if (const auto asset = layer->SourceAsset(place.project->Assets())) {
      const double ratio = RatioOr(a, asset->PixelAspectRatioValue());
      pixelAspectRatio_.SetDirect(0, ratio);
      SetRegion(0, 0, asset->Width() * ratio, asset->Height());
    } else {
      pixelAspectRatio_.SetDirect(0, RatioOr(a, settings.PixelAspectRatioValue()));
    }
    return;
  }

  // Only this branch clears the offset; the composition branch leaves offset_ to UpdateForAction.
  offset_[0] = offset_[1] = 0;
  const std::shared_ptr<project::EditorSequence> sequence = place.project ? place.project->Sequence() : nullptr;
  if (!sequence) {
    UpdateWithoutTimeline(effect, layerID, unsetOrNearest, preferences);
    return;
  }
  // A picker clip skips the lookup, so in the sequence branch it always ends disconnected with an
  // empty region.
  const std::shared_ptr<project::VisualObject> object =
      hasSourcePicker_ ? nullptr : sequence->FindVisualObjectByID(layerID);
  if (!object) {
    connected_.SetDirect(false);
    SetRegion(0, 0, 0, 0);
    return;
  }
  const project::AudioVideoSettings& settings = sequence->Settings();
  SetMappedValues(unsetOrNearest, preferences, true);
  const double ratio = RatioOr(a, settings.PixelAspectRatioValue());
  pixelAspectRatio_.SetDirect(0, ratio);
  SetFrameRanges(object->StartFrame(), object->Length(), settings.FrameRate(), startFrame);
  // Full-frame objects take the sequence size, and others take their source asset's size, both
  // scaled horizontally by the ratio.
  if (object->IsFullFrame()) {
    SetRegion(0, 0, settings.Width() * ratio, settings.Height());
  } else if (const auto asset = object->SourceAsset(place.project->Assets())) {
    SetRegion(0, 0, asset->Width() * ratio, asset->Height());
  } else {
    // Neither the frame size nor a source to take one from: an empty
    // region, which images and renders treat as nothing to show.
    SetRegion(0, 0, 0, 0);
  }
}

// With no current effect nothing changes at all, unlike UpdateFromSource, which still updates the
// default depth.
void ClipInstance::UpdateForAction(int width, int height, double a, const OutputPreferences& preferences,
                                   const OfxRectD& outputRegion, bool keepDefaultDepth) {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  project::AbstractPluginInstance* effect = owner_ != nullptr ? owner_->CurrentEffectInstance() : nullptr;
  if (effect == nullptr) return;
  UpdateForAction(width, height, a, preferences, outputRegion, keepDefaultDepth, PlaceOf(owner_, effect));
}

void ClipInstance::UpdateForAction(int width, int height, double a, const OutputPreferences& preferences,
                                   const OfxRectD& outputRegion, bool keepDefaultDepth, const EffectPlace& place) {
  std::lock_guard<std::recursive_mutex> lock(updateMutex_);
  project::AbstractPluginInstance* const effect = place.effect;
  if (effect == nullptr) return;
  // A negative width or height means no size was given, and the output keeps the region from the
  // update above.
  const bool sized = width >= 0 && height >= 0;

  // For a picker clip, the offset is the distance between the picked layer's origin and the
  // effect's own layer's origin. For example, with a of 1, a 1000 by 500 picked asset and a 1920
  // by 1080 own layer give (-500,-250) minus (-960,-540), which is (460,290).
  if (hasSourcePicker_) {
    if (!IsOnLayerOrClip(effect)) {
      connected_.SetDirect(false);
      SetRegion(0, 0, 0, 0);
      offset_[0] = offset_[1] = 0;
    } else {
      const zytl::ZyID source = SourceLayerID(effect);
      UpdateFromPlace(source, a, preferences, keepDefaultDepth, place);
      const OfxPointD from = SourceOrigin(source, a);
      const OfxPointD own = SourceOrigin(ParentIDOf(place), a);
      offset_[0] = (from.x - own.x) * a;
      offset_[1] = from.y - own.y;
    }
  } else {
    // A transition has no layer: format comes from preferences and the sequence, the frame range
    // is fixed at 0 to 1000, and the region stays empty.
    if (!IsOnLayerOrClip(effect)) {
      // A transition: the editor sequence's frame.
      const int depth = preferences.pixelDepth;
      pixelDepth_.SetDirect(depth == -1 ? defaultDepth_.load() : NearestSupportedPixelDepth(depth));
      unmappedPixelDepth_.SetDirect(depth == -1 ? defaultDepth_.load() : static_cast<Properties::PixelDepth>(depth));
      currentComponents_.SetDirect(defaultComponents_.load());
      unmappedComponents_.SetDirect(defaultComponents_.load());
      preMultiplication_.SetDirect(PreMultiplicationFor(preferences));
      const auto sequence = place.project ? place.project->Sequence() : nullptr;
      if (sequence) {
        pixelAspectRatio_.SetDirect(0, RatioOr(a, sequence->Settings().PixelAspectRatioValue()));
        frameRate_.SetDirect(0, sequence->Settings().FrameRate());
        unmappedFrameRate_.SetDirect(0, sequence->Settings().FrameRate());
      }
      frameRange_.SetDirect({0.0, 1000.0});
      unmappedFrameRange_.SetDirect({0.0, 1000.0});
      fieldOrder_.SetDirect(Properties::FieldOrderNone);
      connected_.SetDirect(true);
      continuousSamples_.SetDirect(false);
      SetRegion(0, 0, 0, 0);
    } else {
      // A clip without a picker reads the layer or clip the effect is applied to.
      UpdateFromPlace(ParentIDOf(place), a, preferences, keepDefaultDepth, place);
    }
    // Inputs keep their own place: the output moves to where it was placed,
    // in the same coordinates as every position the plug-in reads.
    offset_[0] = offset_[1] = 0;
    // The output clip takes the given size and sits at the output region's lower-left corner. For
    // example, 1920 by 1080 with a of 1 and an output region starting at (100,50) ends up as
    // 100,50 to 2020,1130 after the shift below.
    if (sized && Name() == kOfxImageEffectOutputClipName) {
      SetRegion(0, 0, width * a, height);
      if (!IsZero(outputRegion)) {
        offset_[0] = outputRegion.x1;
        offset_[1] = outputRegion.y1;
      }
    }
  }

  // Only a non-empty region is shifted, so an empty one stays 0,0,0,0, which images and renders
  // treat as nothing to show.
  if (regionOfDefinition_[2] - regionOfDefinition_[0] > 0 && regionOfDefinition_[3] - regionOfDefinition_[1] > 0) {
    regionOfDefinition_[0] += offset_[0];
    regionOfDefinition_[2] += offset_[0];
    regionOfDefinition_[1] += offset_[1];
    regionOfDefinition_[3] += offset_[1];
  }
}

// The lower-left corner relative to the layer's centre, (-w/2*a, -h/2), using the composition size
// or the asset size for asset layers. It is zero when there is no layer effect, composition,
// visual layer or asset. It uses the owner's current effect, not a passed place.
OfxPointD ClipInstance::SourceOrigin(const zytl::ZyID& layerID, double a) const {
  project::AbstractPluginInstance* effect = owner_ != nullptr ? owner_->CurrentEffectInstance() : nullptr;
  if (!IsOnLayerOrClip(effect)) return {0, 0};
  const EffectPlace place = PlaceOf(owner_, effect);
  if (!place.project || !place.composition) return {0, 0};
  const std::shared_ptr<project::AbstractLayer> layer = place.composition->FindLayerByID(layerID);
  if (!layer || !layer->IsVisual()) return {0, 0};
  double w = place.composition->Width();
  double h = place.composition->Height();
  if (layer->Kind() == project::LayerKindAsset) {
    const auto asset = layer->SourceAsset(place.project->Assets());
    if (!asset) return {0, 0};
    w = asset->Width();
    h = asset->Height();
  }
  return {-w / 2 * a, -h / 2};
}

// Only visual asset layers give a transform; every other case returns the default-constructed
// matrix. time is made relative to the clip's range start and converted to milliseconds by the
// owner, and the world transform is then moved by half the asset's width and height.
zytl::matl::ZyMatrix<4, 4, float> ClipInstance::SourceCornerTransform(project::AbstractPluginInstance* effect,
                                                                     const zytl::ZyID& layerID, double time) const {
  Matrix result;
  if (!IsOnLayerOrClip(effect)) return result;
  const EffectPlace place = PlaceOf(owner_, effect);
  if (!place.project || !place.composition) return result;
  const std::shared_ptr<project::AbstractLayer> layer = place.composition->FindLayerByID(layerID);
  if (!layer || !layer->IsVisual() || layer->Kind() != project::LayerKindAsset) return result;
  const auto asset = layer->SourceAsset(place.project->Assets());
  if (!asset) return result;
  const int t = owner_->FrameToMs(time - FrameRangeStart());
  result = layer->WorldTransformationAtTime(t, *place.project, true, true, zytl::ZyID(), true);
  result.Translate(asset->Width() / 2.0f, asset->Height() / 2.0f, 0.0f);
  return result;
}

// For a picker clip on a layer, the stored region is shifted by the difference of elements 12 and
// 13 between the picked layer's and the own layer's corner transforms at this time. Otherwise it
// is returned as stored. A null region pointer gives kOfxStatErrBadHandle.
OfxStatus ClipInstance::GetRegionOfDefinition(project::AbstractPluginInstance* effect, double time,
                                              OfxRectD* region) const {
  if (region == nullptr) return kOfxStatErrBadHandle;
  float dx = 0, dy = 0;
  if (hasSourcePicker_ && IsOnLayerOrClip(effect)) {
    const zytl::ZyID source = SourceLayerID(effect);
    const Matrix own = SourceCornerTransform(effect, ParentIDOf(PlaceOf(owner_, effect)), time);
    const Matrix picked = SourceCornerTransform(effect, source, time);
    dx = picked[12] - own[12];
    dy = picked[13] - own[13];
  }
  // RegionOfDefinition takes the lock itself; the shift is added to a copy, so the stored region
  // is not changed.
  const OfxRectD stored = RegionOfDefinition();
  *region = {stored.x1 + dx, stored.y1 + dy, stored.x2 + dx, stored.y2 + dy};
  return kOfxStatOK;
}

// Stored weakly so the clip never keeps an image alive; expired entries are skipped on read rather
// than removed.
void ClipInstance::RegisterImage(const std::weak_ptr<ImageInstance>& image) {
  std::lock_guard<std::mutex> lock(imagesMutex_);
  preparedImages_.push_back(image);
}

// Returns strong references to the images still alive, collected under imagesMutex_, so they stay
// valid while the caller uses them.
std::vector<std::shared_ptr<ImageInstance>> ClipInstance::PreparedImages() const {
  std::vector<std::shared_ptr<ImageInstance>> alive;
  std::lock_guard<std::mutex> lock(imagesMutex_);
  for (const auto& weak : preparedImages_)
    if (auto image = weak.lock()) alive.push_back(std::move(image));
  return alive;
}

}  // namespace kavo::pendrel::OFX
