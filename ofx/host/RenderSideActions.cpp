// The image-effect actions of the render side: each refreshes the instance
// for the size rendered, then asks the plug-in with its arguments in a
// property set made for that one call.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/util/ScopeExit.h"
#include "foundation/xml/PropertyKey.h"
#include "ofx/catalogue/PerClipProperties.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginContextInstance_Impl.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofxOpenGLRender.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

// An action's two argument sets; the property objects live as long as the set.
struct Arguments {
  // The in-arguments the plug-in reads. Each action fills it freshly, so no value from an earlier
  // call reaches the next one.
  GeneralOFXPropertySet in;
  // The out-arguments are seeded with the host's default answer before the call and read back
  // afterwards. An answer the plug-in leaves unset therefore stays the default.
  GeneralOFXPropertySet out;
  // The handles point into this object, so they are valid only while the Arguments value lives.
  // Every caller keeps it as a local around CallAction.
  OfxPropertySetHandle In() { return PropertySetHandleOf(&in); }
  OfxPropertySetHandle Out() { return PropertySetHandleOf(&out); }
};

// The same scale goes on both axes, widened from float to double.
void AddRenderScale(GeneralOFXPropertySet& set, float scale) {
  set.Add<Properties::ImageEffectRenderScale>(double{scale}, double{scale});
}

// The output's pixels: `width` x `height` at the scale, from the corner the
// placement gives it.
void AddRenderWindow(GeneralOFXPropertySet& set, int width, int height, float scale,
                     const PluginContextInstance::OutputPlacement& placement) {
  // The corner is the placement's left margin, negated, scaled and rounded half up. For example,
  // left 10 at scale 0.5 gives floor(-5 + 0.5) = -5.
  const int x = static_cast<int>(std::floor(-placement.left * double{scale} + 0.5));
  const int y = static_cast<int>(std::floor(-placement.bottom * double{scale} + 0.5));
  // The far corner is the scaled size past the corner, so the placement only shifts the window and
  // never changes its size. For example, width 101 at scale 0.5 gives x + 51.
  set.Add<Properties::ImageEffectRenderWindow>(x, y, x + static_cast<int>(width * scale + 0.5),
                                               y + static_cast<int>(height * scale + 0.5));
}

// The output's rectangle in canonical coordinates; all zeros without a
// placement.
OfxRectD PlacedOutput(const PluginContextInstance::OutputPlacement& placement, int width, int height,
                      double aspect) {
  // An all-zero placement means "not placed", and the zero rectangle is the sign callers test for
  // with IsZeroRect.
  if (placement.left == 0 && placement.right == 0 && placement.top == 0 && placement.bottom == 0)
    return {0, 0, 0, 0};
  // Only x is scaled by the pixel aspect, as canonical coordinates require. For example, left 20,
  // bottom 10, 200 x 100 at aspect 2 gives {-40, -10, 360, 90}.
  const double x = -placement.left * aspect, y = -placement.bottom;
  return {x, y, x + width * aspect, y + height};
}

// Every render-side call asks for whole frames, never a single field.
void AddNoField(GeneralOFXPropertySet& set) {
  set.Emplace<Properties::ImageEffectFieldToRender>().SetDirect(Properties::ImageFieldNone);
}

// Both "true" and "needed" count as taking part in OpenGL rendering. Any other answer counts as
// CPU only.
bool SupportsOpenGL(const std::shared_ptr<PluginContext>& context) {
  const auto support = context->Descriptor().OpenGLRenderSupported();
  return support == Properties::OpenGLRenderSupportedTrue || support == Properties::OpenGLRenderSupportedNeeded;
}

// A stored project size as whole pixels; what no int holds counts as 0.
int TruncatedSide(double side) {
  // The range check comes before the cast, so the conversion is always defined. NaN, infinities
  // and out-of-range sides become 0, which PrepareInstanceForAction later turns into 1.
  if (!std::isfinite(side) || side <= std::numeric_limits<int>::min() || side >= std::numeric_limits<int>::max())
    return 0;
  // The cast truncates toward zero, so 1919.9 becomes 1919.
  return static_cast<int>(side);
}

// An exact comparison is used, because the zero rectangle is a marker and not a measured result.
bool IsZeroRect(const OfxRectD& r) { return r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0; }

bool IsFiniteRect(const OfxRectD& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// The four values are read in x1, y1, x2, y2 order. A missing property yields the zero rectangle.
OfxRectD RectOf(AbstractOFXProperty<double>* property) {
  OfxRectD r{0, 0, 0, 0};
  if (property == nullptr) return r;
  property->GetValue(0, &r.x1);
  property->GetValue(1, &r.y1);
  property->GetValue(2, &r.x2);
  property->GetValue(3, &r.y2);
  return r;
}

}  // namespace

// --- preparation -------------------------------------------------------------

bool PluginContextInstance::PrepareInstanceForAction(project::AbstractPluginInstance* effectInstance, int width,
                                                     int height, float pixelAspectRatio, const LayerList& layers,
                                                     bool keepDefaultDepth) {
  // Without a context, or before the instance is created, nothing is refreshed and the action is
  // treated as not ready.
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created) return false;
  PluginContextInstance_Impl& d = *impl_;
  const double aspect = pixelAspectRatio;
  // Plug-ins of other actions read these meanwhile: each is written once,
  // with its final value, and values that do not change are not written.
  const int givenWidth = width;
  const int givenHeight = height;
  // These are the published length and rate when no parent is found: one frame at 25 per second.
  double duration = 1.0;
  double rate = 25.0;
  if (d.isInteractive.Value()) d.isInteractive.SetDirect(false);
  // The plug-in's effect handle, or null when the context has no plug-in.
  void* const handle = context->GetPlugin() != nullptr ? EffectHandleOf(context->GetPlugin()) : nullptr;
  if (d.pluginHandle[0] != handle) d.pluginHandle[0] = handle;

  // The effect the calling thread works for, and its place in the project,
  // looked up once for the instance and all its clips.
  const EffectPlace place = PlaceOfEffect(this, CurrentEffectInstance());
  const std::shared_ptr<project::Project>& project = place.project;
  // The cached parent is used only when this instance is the thread's current effect. Otherwise
  // the cast gives null for non-effect kinds, and the parent ID stays empty.
  const auto* onParent = effectInstance == place.effect && place.onParent != nullptr
                             ? place.onParent
                             : dynamic_cast<const project::EffectInstance*>(effectInstance);
  const zytl::ZyID parentID = onParent != nullptr ? onParent->ParentID() : zytl::ZyID();
  bool lookedUp = false;
  // The lookup fills in only when the caller gave a zero side, and then it replaces both sides.
  // For example, a given 1920 x 0 becomes the project's full size. lookedUp marks that this
  // happened.
  const auto lookUp = [&](int w, int h) {
    if (width != 0 && height != 0) return;
    width = w;
    height = h;
    lookedUp = true;
  };
  // The extent matches the size, and the offset is zero. Widths arrive already multiplied by the
  // pixel aspect.
  const auto publish = [&d, aspect](double w, double h, double frames, double framesPerSecond) {
    d.projectSize.SetDirect({w, h});
    d.projectExtent.SetDirect({w, h});
    d.projectOffset.SetDirect({0.0, 0.0});
    d.pixelAspectRatio.SetDirect(0, aspect);
    d.effectDuration.SetDirect(0, frames);
    d.frameRate.SetDirect(0, framesPerSecond);
  };
  // Anything but a 2D point throws boost::bad_get, to the wrapper's handler,
  // with the values given in place.
  const auto storedSize = [&] {
    project::Point2D size;
    try {
      size = ProjectSizeOf(*effectInstance->Properties());
    } catch (...) {
      // Before the exception leaves, the plug-in still sees the given size with one frame at 25
      // per second instead of stale values.
      publish(givenWidth * aspect, givenHeight, 1.0, 25.0);
      throw;
    }
    width = TruncatedSide(size.x);
    height = TruncatedSide(size.y);
  };
  const std::shared_ptr<project::EditorSequence> sequence = project ? project->Sequence() : nullptr;

  // A transition spans the sequence: it starts at frame 0 and uses the sequence's length, rate and
  // size.
  if (effectInstance != nullptr && effectInstance->Kind() != project::AbstractPluginInstance::KindEffect) {
    if (sequence) {
      SetStartFrame(0);
      duration = sequence->Settings().FrameCount();
      rate = sequence->Settings().FrameRate();
      lookUp(sequence->Settings().Width(), sequence->Settings().Height());
    }
  } else if (effectInstance != nullptr && effectInstance->IsInComposition()) {
    // The cached composition is used for the current effect. Otherwise it is found by the parent
    // timeline's asset ID, and it is null without a project or parent.
    const auto composition =
        effectInstance == place.effect ? place.composition
        : project && onParent != nullptr
            ? project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onParent->ParentTimelineID())
            : nullptr;
    if (composition) {
      const std::shared_ptr<project::AbstractLayer> layer = composition->FindLayerByID(parentID);
      // A layer that is not visual leaves the defaults and the given size in place.
      if (layer && layer->IsVisual()) {
        SetStartFrame(layer->StartFrame());
        duration = layer->Length();
        rate = composition->Settings().FrameRate();
        // A layer with no source asset of its own takes the composition's frame size. An asset
        // layer takes its source's size.
        if (layer->Kind() != project::LayerKindAsset) {
          lookUp(composition->Settings().Width(), composition->Settings().Height());
        } else if (const auto asset = layer->SourceAsset(project->Assets())) {
          lookUp(asset->Width(), asset->Height());
        }
      }
    } else {
      // The stored size is used only when the composition cannot be found. A found composition
      // whose layer is missing leaves the given size.
      storedSize();
    }
  } else if (effectInstance != nullptr) {
    if (sequence) {
      // An effect on a clip takes the clip's start, length and the sequence rate.
      const std::shared_ptr<project::VisualObject> object = sequence->FindVisualObjectByID(parentID);
      if (object) {
        SetStartFrame(object->StartFrame());
        duration = object->Length();
        rate = sequence->Settings().FrameRate();
        // A full-frame clip takes the sequence's size. Any other clip takes its source asset's
        // size, if it has one.
        if (object->IsFullFrame()) {
          lookUp(sequence->Settings().Width(), sequence->Settings().Height());
        } else if (const auto asset = object->SourceAsset(project->Assets())) {
          lookUp(asset->Width(), asset->Height());
        }
      }
    } else {
      // Without a sequence, the stored project size is used instead.
      storedSize();
    }
  }

  bool replaced = false;
  // A zero side becomes 1, so the published size and the clips never see an empty frame. For
  // example, a stored size of NaN x 1080 becomes 1 x 1080.
  if (width == 0) {
    width = 1;
    replaced = true;
  }
  if (height == 0) {
    height = 1;
    replaced = true;
  }
  // A size read from the instance's own property stays out of the project
  // size unless it had to be replaced.
  const bool sizeChanged = lookedUp || replaced;
  // A placed output that grew beyond its layer leaves the layer's size as
  // the project's: positions the plug-in reads stay where they were.
  const OutputPlacement placement = OutputPlacementFor(givenWidth, givenHeight);
  // The layer's own width is the given width minus both margins, at least 1. For example, 240 with
  // margins of 20 and 20 gives 200.
  const int layerWidth = std::max(1, givenWidth - placement.left - placement.right);
  const int layerHeight = std::max(1, givenHeight - placement.top - placement.bottom);
  // A looked-up or replaced size is published as is. Otherwise the layer's size derived from the
  // given size is published.
  publish((sizeChanged ? width : layerWidth) * aspect, sizeChanged ? height : layerHeight, duration, rate);

  bool ready = true;
  const OutputPreferences preferences = GetOutputPreferences();
  // The clips get a placed output rectangle only when the size came from the caller unchanged.
  // Otherwise they get the zero "not placed" rectangle.
  const OfxRectD output = sizeChanged ? OfxRectD{0, 0, 0, 0} : PlacedOutput(placement, width, height, aspect);
  for (const auto& clip : d.clips) {
    // Clips are refreshed only when the calling thread works for an effect. Their readiness is
    // still counted either way.
    if (place.effect != nullptr)
      clip->UpdateForAction(width, height, aspect, preferences, output, keepDefaultDepth, place);
    // The loop goes on after a required clip is found unconnected, so every clip, camera and light
    // set is still refreshed before false is returned.
    if (!clip->IsOptional() && !clip->IsConnected()) ready = false;
  }
  for (const auto& camera : d.cameras) {
    camera->Update(effectInstance, layers);
    if (!camera->IsOptional() && !camera->IsConnected()) ready = false;
  }
  // Lights are refreshed but never affect readiness.
  for (const auto& lights : d.lights) lights->Update(effectInstance, layers);
  return ready;
}

// Each input clip starts with a zero region and no frame ranges. GetRegionsOfInterest and
// GetFramesNeeded later fill these entries. Null clips and the output clip are left out.
std::vector<ClipRenderNeeds> PluginContextInstance::CollectInputClips() const {
  std::vector<ClipRenderNeeds> needs;
  for (const auto& clip : impl_->clips)
    if (clip && clip->Name() != kOfxImageEffectOutputClipName) needs.push_back({clip, {0, 0, 0, 0}, {}});
  return needs;
}

bool PluginContextInstance::ActionsSuspended() const { return impl_->actionsSuspended.load(); }

// regionMutex also guards the output placement and the output preferences, so these reads and
// writes do not interleave.
OfxRectD PluginContextInstance::StoredRegionOfDefinition() const {
  std::lock_guard<std::mutex> lock(impl_->regionMutex);
  return impl_->regionOfDefinition;
}

void PluginContextInstance::SetOutputPlacement(const OutputPlacement& placement) {
  std::lock_guard<std::mutex> lock(impl_->regionMutex);
  impl_->outputPlacement = placement;
}

PluginContextInstance::OutputPlacement PluginContextInstance::OutputPlacementFor(int width, int height) const {
  std::lock_guard<std::mutex> lock(impl_->regionMutex);
  const OutputPlacement& p = impl_->outputPlacement;
  // Actions of another size (the growth query, a nested request for the
  // layer) are not the placed render's.
  if (p.width != width || p.height != height) return {};
  return p;
}

OutputPreferences PluginContextInstance::GetOutputPreferences() const {
  std::lock_guard<std::mutex> lock(impl_->regionMutex);
  return impl_->outputPreferences;
}

std::shared_ptr<AbstractContextPair> PluginContextInstance::AttachedContextPair() const {
  std::lock_guard<std::mutex> lock(impl_->attachedMutex);
  return impl_->attachedPair;
}

// --- geometry ---------------------------------------------------------------

OfxRectD PluginContextInstance::GetRegionOfDefinition(project::AbstractPluginInstance* effectInstance, double time,
                                                      int width, int height, float renderScale,
                                                      float pixelAspectRatio, const LayerList& layers) {
  const auto store = [this](const OfxRectD& r) {
    std::lock_guard<std::mutex> lock(impl_->regionMutex);
    impl_->regionOfDefinition = r;
  };
  // The stored region is cleared first, so an early return or a failed call leaves no region from
  // an earlier frame.
  store({0, 0, 0, 0});
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return {0, 0, 0, 0};
  // The returned object lives until this method returns, and so covers the preparation and the
  // call.
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionGetRegionOfDefinition, time, true, width,
                                  height, renderScale, pixelAspectRatio);
  // When not ready, the answer is the pixel frame (width x height, not scaled by aspect), passed
  // through float. The stored region stays zero.
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true))
    return {0, 0, static_cast<double>(static_cast<float>(width)), static_cast<double>(static_cast<float>(height))};
  // The whole frame in canonical units. For example, 1920 x 1080 at aspect 2 gives {0, 0, 3840,
  // 1080}.
  const OfxRectD whole{0, 0, width * static_cast<double>(pixelAspectRatio), static_cast<double>(height)};
  Arguments args;
  args.in.Add<Properties::Time>(time);
  AddRenderScale(args.in, renderScale);
  // The out value is seeded with the whole frame, so a plug-in that answers OK without setting it
  // yields the whole frame.
  auto& region = args.out.Add<Properties::ImageEffectRegionOfDefinition>(whole.x1, whole.y1, whole.x2, whole.y2);
  const OfxStatus status =
      context->CallAction(kOfxImageEffectActionGetRegionOfDefinition, EffectHandleOf(this), args.In(), args.Out());
  // Failure statuses other than "reply default" give the zero rectangle.
  OfxRectD answer{0, 0, 0, 0};
  if (status == kOfxStatOK) {
    answer = RectOf(&region);
    // A rectangle without finite corners would reach the layer's growth.
    if (!IsFiniteRect(answer)) answer = whole;
  } else if (status == kOfxStatReplyDefault) {
    answer = whole;
  }
  store(answer);
  return answer;
}

void PluginContextInstance::GetRegionsOfInterest(project::AbstractPluginInstance* effectInstance, double time,
                                                 int width, int height, float renderScale, float pixelAspectRatio,
                                                 const LayerList& layers, std::vector<ClipRenderNeeds>& clips) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionGetRegionsOfInterest, time, true, width,
                                  height, renderScale, pixelAspectRatio);
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) return;
  OfxRectD whole{0, 0, width * static_cast<double>(pixelAspectRatio), static_cast<double>(height)};
  // When this call is the placed render, the requested region is the placed output instead of the
  // frame.
  const OfxRectD placed = PlacedOutput(OutputPlacementFor(width, height), width, height, pixelAspectRatio);
  if (!IsZeroRect(placed)) whole = placed;
  Arguments args;
  args.in.Add<Properties::Time>(time);
  AddRenderScale(args.in, renderScale);
  args.in.Add<Properties::ImageEffectRegionOfInterest>(whole.x1, whole.y1, whole.x2, whole.y2);
  for (const auto& clip : impl_->clips) {
    if (clip->Name() == kOfxImageEffectOutputClipName) continue;
    // Each input clip gets an out property under its own region-of-interest name, seeded with the
    // requested region.
    auto& roi = args.out.Emplace<Properties::ClipRegionOfInterest>(
        Properties::KeptName{clip->RegionOfInterestName().c_str()}, 0.0);
    const double values[4] = {whole.x1, whole.y1, whole.x2, whole.y2};
    roi.SetValueN(4, values);
  }
  const OfxStatus status =
      context->CallAction(kOfxImageEffectActionGetRegionsOfInterest, EffectHandleOf(this), args.In(), args.Out());
  // Results go only into the caller's entries. Entries whose clip has gone are skipped.
  for (ClipRenderNeeds& entry : clips) {
    const std::shared_ptr<ClipInstance> clip = entry.clip.lock();
    if (!clip) continue;
    // An OK answer that lacks a clip's property leaves that entry as it was.
    if (status == kOfxStatOK) {
      if (auto* roi = args.out.FindDoubleProperty(clip->RegionOfInterestName().c_str()))
        entry.regionOfInterest = RectOf(roi);
    } else if (status == kOfxStatFailed || status == kOfxStatErrFatal || status == kOfxStatErrMemory) {
      entry.regionOfInterest = {0, 0, 0, 0};
    } else if (status == kOfxStatReplyDefault) {
      entry.regionOfInterest = whole;
    }
  }
}

void PluginContextInstance::GetFramesNeeded(project::AbstractPluginInstance* effectInstance, double time, int width,
                                            int height, float renderScale, float pixelAspectRatio,
                                            const LayerList& layers, std::vector<ClipRenderNeeds>& clips) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  // A plug-in without temporal access needs only the current frame. It is not called at all, and
  // nothing is prepared.
  if (!context->Descriptor().TemporalClipAccess()) {
    for (ClipRenderNeeds& entry : clips) entry.frameRanges.push_back({time, time});
    return;
  }
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionGetFramesNeeded, time, true, width, height,
                                  renderScale, pixelAspectRatio);
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) return;
  Arguments args;
  args.in.Add<Properties::Time>(time);
  // Every clip, the output included, starts with the range {time, time} as the default answer.
  for (const auto& clip : impl_->clips) {
    auto& range = args.out.Emplace<Properties::ImageClipFrameRange>(Properties::KeptName{clip->FrameRangeName().c_str()});
    range.Values() = {time, time};
  }
  const OfxStatus status =
      context->CallAction(kOfxImageEffectActionGetFramesNeeded, EffectHandleOf(this), args.In(), args.Out());
  for (ClipRenderNeeds& entry : clips) {
    const std::shared_ptr<ClipInstance> clip = entry.clip.lock();
    if (!clip) continue;
    if (status == kOfxStatReplyDefault) {
      entry.frameRanges.push_back({time, time});
    } else if (status == kOfxStatOK) {
      // A property under that name of any other type is skipped.
      auto* range = dynamic_cast<Properties::ImageClipFrameRange*>(
          args.out.FindDoubleProperty(clip->FrameRangeName().c_str()));
      if (range == nullptr) continue;
      const std::vector<double>& values = range->Values();
      // Pairs; an odd last value has no partner. A pair that is no range
      // (not finite, or backwards) would make the prefetch loop run wild.
      for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const double min = values[i], max = values[i + 1];
        if (!std::isfinite(min) || !std::isfinite(max) || min > max) continue;
        entry.frameRanges.push_back({min, max});
      }
    }
  }
}

bool PluginContextInstance::IsIdentity(project::AbstractPluginInstance* effectInstance, double time, int width,
                                       int height, float renderScale, float pixelAspectRatio,
                                       const LayerList& layers, std::string& clipName, double& identityTime) {
  // Suspended actions mean "not an identity", so the caller renders normally.
  if (impl_->actionsSuspended) return false;
  const std::shared_ptr<PluginContext> context = Context();
  // Without a usable instance, it reports an identity and leaves clipName and identityTime
  // untouched.
  if (!context || !impl_->created) return true;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionIsIdentity, time, true, width, height,
                                  renderScale, pixelAspectRatio);
  // With a required input missing, the instance warns and reports an identity without calling the
  // plug-in. The out values stay as they came.
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) {
    WarnUnconnectedClips();
    return true;
  }
  Arguments args;
  args.in.Add<Properties::Time>(time);
  AddNoField(args.in);
  AddRenderWindow(args.in, width, height, renderScale, OutputPlacementFor(width, height));
  AddRenderScale(args.in, renderScale);
  auto& name = args.out.Emplace<Properties::PropName>();
  // The answer is seeded with the asked time, so a plug-in that names only the clip keeps the same
  // time.
  auto& outTime = args.out.Add<Properties::Time>(time);
  const OfxStatus status =
      context->CallAction(kOfxImageEffectActionIsIdentity, EffectHandleOf(this), args.In(), args.Out());
  // Any status but OK, including "reply default", means the effect must render.
  if (status != kOfxStatOK) return false;
  const char* text = nullptr;
  name.GetValue(0, &text);
  // A null clip name becomes an empty string.
  clipName = text != nullptr ? text : "";
  identityTime = outTime[0];
  return true;
}

// --- OpenGL contexts ---------------------------------------------------------

void PluginContextInstance::ContextAttached(project::AbstractPluginInstance* effectInstance,
                                            const std::shared_ptr<AbstractContextPair>& pair) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  const auto support = context->Descriptor().OpenGLRenderSupported();
  // Only an explicit "false" skips attaching. "true" and "needed" both take part.
  if (support == Properties::OpenGLRenderSupportedFalse) return;
  const std::shared_ptr<AbstractContextPair> attached = AttachedContextPair();
  // Attaching the pair that is already attached does nothing, so the plug-in hears of each pair
  // once.
  if (attached == pair) return;
  // A different pair is detached first, so the plug-in never has two attachments at once.
  if (attached) ContextDetached(effectInstance);
  auto action = BeginPluginAction(effectInstance, kOfxActionOpenGLContextAttached, 0.0, true, 0, 0, 1.0f, 1.0f);
  {
    // Recorded whatever the plug-in answers or throws: the detach is owed.
    zytl::ScopeExit record([this, &pair] {
      std::lock_guard<std::mutex> lock(impl_->attachedMutex);
      impl_->attachedPair = pair;
    });
    // The plug-in's status is ignored. The pair counts as attached in any case.
    context->CallAction(kOfxActionOpenGLContextAttached, EffectHandleOf(this), nullptr, nullptr);
  }
}

void PluginContextInstance::ContextDetached(project::AbstractPluginInstance* effectInstance) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended || !SupportsOpenGL(context)) return;
  const std::shared_ptr<AbstractContextPair> pair = AttachedContextPair();
  if (!pair) return;
  // The thread's current context is kept, so the host's own work continues in it afterwards.
  const std::shared_ptr<OpenGLContext> remembered = OpenGLContext::Current();
  // This runs on every exit after this point, throws included. It forgets the pair, then restores
  // the kept context, or releases the current one when there was none.
  zytl::ScopeExit restore([this, &remembered] {
    {
      std::lock_guard<std::mutex> lock(impl_->attachedMutex);
      impl_->attachedPair.reset();
    }
    if (remembered && remembered->Context() != nullptr) {
      remembered->MakeCurrent();
    } else {
      platform::ReleaseGLContext();
    }
  });
  auto action = BeginPluginAction(effectInstance, kOfxActionOpenGLContextDetached, 0.0, true, 0, 0, 1.0f, 1.0f);
  // The detach runs with the pair's own context current, the one the plug-in was attached with.
  pair->MakeOwnCurrent();
  // The status is ignored. The pair is forgotten whatever the plug-in answers.
  context->CallAction(kOfxActionOpenGLContextDetached, EffectHandleOf(this), nullptr, nullptr);
}

// --- sequence and render -----------------------------------------------------

namespace {

// The range covers only the asked frame. Begin and end share this, so the plug-in sees the same
// arguments at both.
void AddSequenceArguments(GeneralOFXPropertySet& in, double time, float renderScale, bool openGL) {
  in.Add<Properties::ImageEffectFrameRange>(time, time);
  in.Add<Properties::IsInteractive>(0);
  in.Add<Properties::ImageEffectFrameStep>(1.0);
  AddRenderScale(in, renderScale);
  in.Add<Properties::ImageEffectSequentialRenderStatus>(0);
  in.Add<Properties::ImageEffectInteractiveRenderStatus>(1);
  // This flag follows the plug-in's support alone, not a given render's choice of OpenGL.
  in.Add<Properties::ImageEffectOpenGLEnabled>(openGL ? 1 : 0);
}

}  // namespace

bool PluginContextInstance::BeginSequenceRender(project::AbstractPluginInstance* effectInstance, double time,
                                                int width, int height, float renderScale, float pixelAspectRatio,
                                                const LayerList& layers) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return false;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionBeginSequenceRender, time, true, width,
                                  height, renderScale, pixelAspectRatio);
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) return false;
  Arguments args;
  AddSequenceArguments(args.in, time, renderScale, SupportsOpenGL(context));
  const OfxStatus status =
      context->CallAction(kOfxImageEffectActionBeginSequenceRender, EffectHandleOf(this), args.In(), nullptr);
  // "Reply default" counts as success here.
  return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

bool PluginContextInstance::RenderAction(project::AbstractPluginInstance* effectInstance, double time, int width,
                                         int height, float renderScale, float pixelAspectRatio,
                                         const LayerList& layers, bool useOpenGL) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return false;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionRender, time, true, width, height,
                                  renderScale, pixelAspectRatio);
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) return false;
  Arguments args;
  args.in.Add<Properties::Time>(time);
  AddNoField(args.in);
  AddRenderWindow(args.in, width, height, renderScale, OutputPlacementFor(width, height));
  AddRenderScale(args.in, renderScale);
  args.in.Add<Properties::ImageEffectSequentialRenderStatus>(0);
  args.in.Add<Properties::ImageEffectInteractiveRenderStatus>(1);
  // OpenGL is used only when both the plug-in supports it and the caller asks for it.
  const bool openGL = SupportsOpenGL(context) && useOpenGL;
  args.in.Add<Properties::ImageEffectOpenGLEnabled>(openGL ? 1 : 0);
  const OfxStatus status = context->CallAction(kOfxImageEffectActionRender, EffectHandleOf(this), args.In(), nullptr);
  // What the plug-in drew goes to the rasteriser now, while the host's own
  // work after the action runs; the caller still waits for it to finish.
  if (openGL) glFlush();
  // Only OK counts as rendered. "Reply default" is a failure here.
  return status == kOfxStatOK;
}

void PluginContextInstance::EndSequenceRender(project::AbstractPluginInstance* effectInstance, double time, int width,
                                              int height, float renderScale, float pixelAspectRatio,
                                              const LayerList& layers) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionEndSequenceRender, time, true, width, height,
                                  renderScale, pixelAspectRatio);
  if (!PrepareInstanceForAction(effectInstance, width, height, pixelAspectRatio, layers, true)) return;
  Arguments args;
  AddSequenceArguments(args.in, time, renderScale, SupportsOpenGL(context));
  // The answer is ignored, so an end that fails changes nothing for the caller.
  context->CallAction(kOfxImageEffectActionEndSequenceRender, EffectHandleOf(this), args.In(), nullptr);
}

// --- clip preferences triggers ----------------------------------------------

bool PluginContextInstance::NeedsClipPreferences(const std::string& key) const {
  // A key triggers new clip preferences when it names a clip, or when it names any parameter the
  // plug-in listed under the clip-preferences slave parameter property.
  for (const auto& clip : impl_->clips)
    if (clip && MakePropertyKey(clip->Name()) == key) return true;
  const std::shared_ptr<PluginContext> context = Context();
  if (!context) return false;
  EffectDescriptor& descriptor = context->Descriptor();
  int count = 0;
  // A descriptor without that list triggers nothing beyond the clip names.
  if (descriptor.GetDimension(kOfxImageEffectPropClipPreferencesSlaveParam, &count) != kOfxStatOK) return false;
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (descriptor.GetString(kOfxImageEffectPropClipPreferencesSlaveParam, i, &name) == kOfxStatOK &&
        name != nullptr && MakePropertyKey(name) == key)
      return true;
  }
  return false;
}

// The OpenGL internal format maps to the bit depth the plug-in is offered. Formats not listed give
// -1.
int PluginContextInstance::PixelDepthOfGLFormat(unsigned int internalFormat) {
  switch (internalFormat) {
    case GL_RED: case GL_RGB: case GL_RGBA: case GL_RGB8: case GL_RGBA8: case GL_R8: case GL_SRGB8:
    case GL_SRGB8_ALPHA8: case GL_R8_SNORM: case GL_RGB8_SNORM: case GL_RGBA8_SNORM:
      return Properties::BitDepthByte;
    case GL_RGBA16: case GL_R16: case GL_R16F: case GL_RGBA16F: case GL_RGB16F: case GL_R16_SNORM:
    case GL_RGB16_SNORM:
      return Properties::BitDepthShort;
    case GL_R32F: case GL_RGBA32F: case GL_RGB32F:
      return Properties::BitDepthFloat;
    default:
      return -1;
  }
}

void PluginContextInstance::UpdateOutputDepth(project::AbstractPluginInstance* effectInstance,
                                              const tagKavoTexture& target) {
  const int depth = PixelDepthOfGLFormat(static_cast<unsigned int>(target.internalFormat));
  // An unmapped format leaves the preferences as they are.
  if (depth == -1) return;
  {
    std::lock_guard<std::mutex> lock(impl_->regionMutex);
    // The check and the write happen under one lock, so only a real change of depth goes on.
    if (impl_->outputPreferences.pixelDepth == depth) return;
    impl_->outputPreferences.pixelDepth = depth;
  }
  // Called only after a change, once the lock's scope has ended, so regionMutex is not held during
  // the plug-in's clip preferences.
  GetClipPreferences(effectInstance);
}

}  // namespace kavo::pendrel::OFX
