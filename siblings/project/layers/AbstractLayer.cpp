/*
 * Implements the base layer: its frame span, conversions between composition frames and the
 * layer's own milliseconds, parent links, effect and mask lists, change tracking and the
 * transformation chain. The time conversions find the composition through the kept weak link first
 * and only then search the asset list by the stored ID. Setters and a property listener both set
 * one shared atomic flag. That flag, together with the effect and mask observers, reports pixel
 * changes until ClearPixelDataChanges resets all three. The geometry and behaviour lists are
 * guarded by listLock_, and readers get copies of them. Placement builds the own transformation,
 * and WorldTransformationAtTime adds the origin to it.
 */
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"

#include <unordered_set>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/BehaviorStack.h"
#include "siblings/project/layers/TransformProperties.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/project/EditCount.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

// A null id is replaced by one from NewObjectID, so every layer leaves the constructor with a
// non-null ID.
AbstractLayer::AbstractLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : id_(id.IsNull() ? NewObjectID() : id),
      name_(std::move(name)),
      properties_(std::make_shared<PropertyManager>()) {
  // SetFrames marks the layer changed, so the flag is cleared at the end and a new layer starts
  // with nothing pending.
  SetFrames(startFrame, endFrame);
  CreateLayerTransformProperties(*properties_);
  WatchProperties();
  settingsChanged_->store(false);
}

// The copy keeps the same ID and gets a PropertyManager from Copy(). Its change flag is a fresh
// one that starts false. The composition link and its ID stay empty.
AbstractLayer::AbstractLayer(const AbstractLayer& other)
    : std::enable_shared_from_this<AbstractLayer>(),
      id_(other.id_),
      name_(other.name_),
      startFrame_(other.startFrame_),
      endFrame_(other.endFrame_),
      is3D_(other.is3D_),
      motionBlur_(other.motionBlur_),
      visible_(other.visible_),
      muted_(other.muted_),
      blendMode_(other.blendMode_),
      orientationMode_(other.orientationMode_),
      dimensionMode_(other.dimensionMode_),
      compositionSized_(other.compositionSized_),
      parentLayerID_(other.parentLayerID_),
      effects_(other.effects_),
      masks_(other.masks_),
      properties_(other.properties_->Copy()) {
  // Only the geometry and behaviour lists are read under the other layer's lock, because those are
  // the ones listLock_ guards; both layers then point to the same effect instances.
  std::lock_guard<std::mutex> guard(other.listLock_);
  geometryEffects_ = other.geometryEffects_;
  behaviorEffects_ = other.behaviorEffects_;
  // Binds the copied manager to this layer's own flag, so edits to the copy mark the copy.
  WatchProperties();
}

void AbstractLayer::WatchProperties() {
  // The listener holds only a weak pointer: once the layer and its flag are gone, a manager that
  // still notifies does nothing.
  std::weak_ptr<std::atomic<bool>> changed = settingsChanged_;
  properties_->AddChangeListener([changed](const std::string&) {
    if (auto flag = changed.lock()) flag->store(true);
  });
}

// Ignoring null keeps Properties() from ever returning empty. The new manager gets a listener, and
// the layer is marked changed because any value may now differ.
void AbstractLayer::ReplaceProperties(std::shared_ptr<PropertyManager> properties) {
  if (!properties) return;
  properties_ = std::move(properties);
  WatchProperties();
  MarkPixelDataChanged();
}

bool AbstractLayer::HasPixelDataChanged() const { return SettingsChanged() || EffectsChanged() || MasksChanged(); }

// Resets every source HasPixelDataChanged reads, so the next check reports only changes made after
// this call.
void AbstractLayer::ClearPixelDataChanges() {
  settingsChanged_->store(false);
  effects_.ClearChanges();
  masks_.ClearChanges();
}

namespace {

// The layer keeps its composition: a frame asks for it many times per
// layer, so the list is searched only when the kept one is gone.
std::shared_ptr<CompositionAsset> ParentCompositionIn(const std::weak_ptr<CompositionAsset>& kept,
                                                     const zytl::ZyID& id, const AssetList& assets) {
  if (auto composition = kept.lock()) return composition;
  return assets.GetByIDAs<CompositionAsset>(id);
}

}  // namespace

AbstractLayer::~AbstractLayer() = default;

void AbstractLayer::SetFrames(int startFrame, int endFrame) {
  startFrame_ = startFrame;
  // Example: SetFrames(10, 5) gives 10..10, a layer of length 0 that is active at no frame.
  endFrame_ = endFrame < startFrame ? startFrame : endFrame;
  MarkPixelDataChanged();
}

int AbstractLayer::StartTime(const AssetList& assets) const {
  const auto composition = ParentCompositionIn(parentComposition_, parentCompositionID_, assets);
  if (!composition) return 0;
  return composition->Settings().FrameToTime(startFrame_);
}

int AbstractLayer::GlobalFrameToRelativeTime(int frame, const AssetList& assets) const {
  const auto composition = ParentCompositionIn(parentComposition_, parentCompositionID_, assets);
  // Without a composition both terms are 0, so the result is 0. With a start of 1000 ms and frame
  // 50 at 2000 ms, the layer's time is 1000 ms.
  const int frameTime = composition ? composition->Settings().FrameToTime(frame) : 0;
  return frameTime - StartTime(assets);
}

double AbstractLayer::RelativeTimeToRelativeSubFrame(int time, const AssetList& assets) const {
  const auto composition = ParentCompositionIn(parentComposition_, parentCompositionID_, assets);
  const double ms = composition ? composition->Settings().MsPerFrame() : 0.0;
  // A non-positive frame duration, as when there is no composition, gives 0 instead of a division.
  // Example: 40 ms per frame and time 100 give 2.5 frames.
  return ms > 0.0 ? static_cast<double>(time) / ms : 0.0;
}

double AbstractLayer::RelativeTimeToGlobalSubFrame(int time, const AssetList& assets) const {
  // Shifts to composition time before dividing: time 100 on a layer starting at 1000 ms, at 40 ms
  // per frame, gives 27.5.
  return RelativeTimeToRelativeSubFrame(time + StartTime(assets), assets);
}

// Unlike the overload, this uses only the live composition link and gives 0 once that link has
// expired.
int AbstractLayer::StartTime() const {
  const auto composition = parentComposition_.lock();
  return composition ? composition->Settings().FrameToTime(startFrame_) : 0;
}

void AbstractLayer::SetParentLayer(const zytl::ZyID& parentID) {
  // Comparing with the layer's own ID rules out the one-step loop; longer loops are cut in
  // Placement.
  parentLayerID_ = parentID == id_ ? zytl::ZyID() : parentID;
  MarkPixelDataChanged();
}

std::shared_ptr<AbstractLayer> AbstractLayer::ParentLayer() const {
  if (parentLayerID_.IsNull()) return nullptr;
  // The parent is looked up only through the live composition, so an expired link means no parent
  // even when the ID is set.
  const auto composition = parentComposition_.lock();
  return composition ? composition->FindLayerByID(parentLayerID_) : nullptr;
}

void AbstractLayer::SetParentComposition(const std::weak_ptr<CompositionAsset>& composition, const zytl::ZyID& id) {
  parentComposition_ = composition;
  parentCompositionID_ = id;
}

void AbstractLayer::SetParentComposition(const std::shared_ptr<CompositionAsset>& composition) {
  // A null composition also clears the stored ID.
  SetParentComposition(composition, composition ? composition->ID() : zytl::ZyID());
}

EffectList AbstractLayer::Effects() const { return effects_.Items(); }

EffectList AbstractLayer::GeometryEffects() const {
  // The lock keeps the copy consistent with concurrent Add calls, and the caller gets its own
  // vector.
  std::lock_guard<std::mutex> guard(listLock_);
  return geometryEffects_;
}

EffectList AbstractLayer::BehaviorEffects() const {
  std::lock_guard<std::mutex> guard(listLock_);
  return behaviorEffects_;
}

void AbstractLayer::AddEffect(std::shared_ptr<EffectInstance> effect) {
  CountEdit();
  effects_.Add(std::move(effect));
}

void AbstractLayer::AddGeometryEffect(std::shared_ptr<EffectInstance> effect) {
  // Null effects are dropped here, so these two lists never receive nulls from this class.
  if (!effect) return;
  std::lock_guard<std::mutex> guard(listLock_);
  geometryEffects_.push_back(std::move(effect));
}

void AbstractLayer::AddBehaviorEffect(std::shared_ptr<EffectInstance> effect) {
  if (!effect) return;
  std::lock_guard<std::mutex> guard(listLock_);
  behaviorEffects_.push_back(std::move(effect));
}

std::vector<std::shared_ptr<Mask>> AbstractLayer::Masks() const { return masks_.Items(); }

void AbstractLayer::AddMask(std::shared_ptr<Mask> mask) {
  CountEdit();
  masks_.Add(std::move(mask));
}

std::shared_ptr<AbstractAsset> AbstractLayer::SourceAsset(const AssetList& assets) const {
  const AssetReference* reference = Reference();
  // Layers whose Reference() is null have no source asset.
  return reference ? reference->Resolve(assets) : nullptr;
}

int AbstractLayer::PictureWidth(const Project&) const { return 0; }
int AbstractLayer::PictureHeight(const Project&) const { return 0; }

Matrix4 AbstractLayer::LocalTransformationAtTime(int time) const {
  return LayerTransformationAtTime(*properties_, time);
}

Matrix4 AbstractLayer::OriginTransformationAtTime(int, const Project& project) const {
  // A default Matrix4 serves as the identity throughout this file.
  Matrix4 m;
  // A text box is laid out about its own origin: its middle is the layer's.
  if (Kind() == LayerKindText) return m;
  // Example: a 1920 × 1080 picture gives translate(-960, -540, 0), while a 0 × 0 layer keeps the
  // identity.
  m.Translate(-0.5f * static_cast<float>(PictureWidth(project)), -0.5f * static_cast<float>(PictureHeight(project)),
              0.0f);
  return m;
}

Matrix4 AbstractLayer::Placement(int time, const Project& project, bool ownBehaviors, const zytl::ZyID& stopEffect,
                                 bool includeParents, bool parentBehaviors) const {
  // Behaviours sit to the left of the local transformation, so they act after position, rotation
  // and scale.
  Matrix4 m = ownBehaviors ? BehaviorTransformation(BehaviorEffects(), time, stopEffect) : Matrix4();
  m *= LocalTransformationAtTime(time);
  if (!includeParents) return m;
  const AssetList& assets = project.Assets();
  // Parents are placed at the same moment of the composition: this layer's local time plus its
  // start, minus each parent's start. Example: time 500 on a layer starting at 1000 ms is 1500 ms
  // of the composition, which is 1100 ms for a parent starting at 400 ms.
  const int compositionTime = time + StartTime(assets);
  // The set is seeded with the layer's own ID, so the walk stops at any layer already seen, this
  // one included.
  std::unordered_set<zytl::ZyID> visited{id_};
  for (auto parent = ParentLayer(); parent && visited.insert(parent->ID()).second; parent = parent->ParentLayer()) {
    const int parentTime = compositionTime - parent->StartTime(assets);
    // Each parent is asked without its own parents; the loop walks the chain itself and multiplies
    // on the left, so the outermost parent ends up first.
    m = parent->Placement(parentTime, project, parentBehaviors, zytl::ZyID(), false, false) * m;
  }
  return m;
}

Matrix4 AbstractLayer::OwnTransformationAtTime(int time, const Project& project, bool includeBehaviors,
                                               bool includeParents, const zytl::ZyID& stopEffect) const {
  // One flag drives both this layer's behaviour effects and its parents' behaviour effects.
  return Placement(time, project, includeBehaviors, stopEffect, includeParents, includeBehaviors);
}

Matrix4 AbstractLayer::WorldTransformationAtTime(int time, const Project& project, bool includeParents,
                                                 bool includeOrigin, const zytl::ZyID& stopEffect,
                                                 bool includeParentBehaviors) const {
  Matrix4 world = Placement(time, project, true, stopEffect, includeParents, includeParentBehaviors);
  // The origin goes on the right, so the picture is centred before any other transformation
  // applies.
  if (includeOrigin) world *= OriginTransformationAtTime(time, project);
  return world;
}

float AbstractLayer::OpacityAtTime(int time) const {
  // The property is stored in percent, so 50 gives 0.5; its value must hold a float.
  return boost::get<float>(properties_->ValueAtTime("opacity", false, time)) / 100.0f;
}

}  // namespace kavo::project
