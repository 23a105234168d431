#pragma once
// Base of the layers of a composition. A layer spans the frames
// [StartFrame, EndFrame) of its composition; its properties are read at its
// own time, milliseconds from its start.
//
// Transformations (points are column vectors, see ZyMatrix):
//   local  = translate(position) x rotations x scale x translate(-anchorPoint)
//   own    = [parents' own, outermost first] x behaviour effects (each
//            enabled one multiplied on the left, in list order) x local
//   world  = own x origin
// The origin transformation moves the layer's picture, w x h pixels, so
// that its centre lies at the layer's origin. A composition's space has its
// origin at the composition's centre, so a layer that shows a nested
// composition carries that composition's space with its own transformation
// (parents included, no origin).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/properties/ListChangeObserver.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

class AbstractAsset;
class AssetList;
class AssetReference;
class CompositionAsset;
class EffectInstance;
class Mask;
class Project;

using EffectList = std::vector<std::shared_ptr<EffectInstance>>;
using EffectListObserver = ListChangeObserver<std::shared_ptr<EffectInstance>>;
using MaskListObserver = ListChangeObserver<std::shared_ptr<Mask>>;

class AbstractLayer : public std::enable_shared_from_this<AbstractLayer> {
 public:
  virtual ~AbstractLayer();
  AbstractLayer& operator=(const AbstractLayer&) = delete;

  // One of LayerKind.
  virtual int Kind() const = 0;
  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }

  // Frames of the composition; EndFrame is the first frame after the layer.
  int StartFrame() const { return startFrame_; }
  int EndFrame() const { return endFrame_; }
  // Frames in the layer; never negative.
  int Length() const { return endFrame_ > startFrame_ ? endFrame_ - startFrame_ : 0; }
  // An end before the start is moved to the start.
  void SetFrames(int startFrame, int endFrame);
  void SetStartFrame(int startFrame) { SetFrames(startFrame, endFrame_); }
  void SetEndFrame(int endFrame) { SetFrames(startFrame_, endFrame); }
  bool IsActiveAtFrame(int frame) const { return frame >= startFrame_ && frame < endFrame_; }

  // Start in milliseconds of the composition, truncated: the start frame at
  // the frame rate of the layer's composition, found in `assets` (else the
  // composition the layer belongs to); 0 without one.
  int StartTime(const AssetList& assets) const;
  int StartTime() const;
  // The layer's own time (ms) at `frame` of its composition: the frame's
  // start at the composition's frame rate minus StartTime(assets); 0 for the
  // frame's part without a composition.
  int GlobalFrameToRelativeTime(int frame, const AssetList& assets) const;
  // The layer's own time `time` (ms) in frames of its composition, with the
  // fraction: from the layer's start, and from the composition's start
  // (time + StartTime). 0 without a composition.
  double RelativeTimeToRelativeSubFrame(int time, const AssetList& assets) const;
  double RelativeTimeToGlobalSubFrame(int time, const AssetList& assets) const;

  virtual bool HasVideo() const { return true; }
  virtual bool HasAudio() const { return false; }
  // Whether the layer draws a picture a plug-in can take as an input:
  // cameras, lights, point layers and asset layers without a picture do not.
  virtual bool IsVisual() const { return HasVideo(); }
  virtual bool Is3D() const { return is3D_; }
  void Set3D(bool on) {
    is3D_ = on;
    MarkPixelDataChanged();
  }
  bool IsMotionBlurEnabled() const { return motionBlur_; }
  void SetMotionBlurEnabled(bool on) {
    motionBlur_ = on;
    MarkPixelDataChanged();
  }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool on) {
    visible_ = on;
    MarkPixelDataChanged();
  }
  // How the renderer blends the layer onto what lies below (0 normal; the
  // renderer library numbers the others).
  int BlendMode() const { return blendMode_; }
  void SetBlendMode(int mode) {
    blendMode_ = mode;
    MarkPixelDataChanged();
  }
  bool IsMuted() const { return muted_; }
  void SetMuted(bool on) { muted_ = on; }
  int OrientationMode() const { return orientationMode_; }
  void SetOrientationMode(int mode) {
    orientationMode_ = mode;
    MarkPixelDataChanged();
  }
  // One of LayerDimensionMode; until set, Plane3D for a 3D layer, else Flat.
  virtual int DimensionMode() const {
    return dimensionMode_ >= 0 ? dimensionMode_ : (Is3D() ? DimensionPlane3D : DimensionFlat);
  }
  void SetDimensionMode(int mode) {
    dimensionMode_ = mode;
    MarkPixelDataChanged();
  }

  // Parenting within the same composition.
  bool HasParentLayer() const { return !parentLayerID_.IsNull(); }
  const zytl::ZyID& ParentLayerID() const { return parentLayerID_; }
  // A layer cannot be its own parent; such a call clears the parent.
  void SetParentLayer(const zytl::ZyID& parentID);
  // The parent found in the layer's composition; empty when none.
  std::shared_ptr<AbstractLayer> ParentLayer() const;

  // The composition the layer is in (set when it is added to one).
  const zytl::ZyID& ParentCompositionID() const { return parentCompositionID_; }
  std::shared_ptr<CompositionAsset> ParentComposition() const { return parentComposition_.lock(); }
  // Makes `composition` the layer's without adding it to its list (a
  // temporary layer drawn in a composition's place); compositions call it
  // when they add or remove the layer.
  void SetParentComposition(const std::weak_ptr<CompositionAsset>& composition, const zytl::ZyID& id);
  void SetParentComposition(const std::shared_ptr<CompositionAsset>& composition);

  // Effects in render order: picture effects, geometry effects, behaviour
  // effects. Snapshots: safe while others edit the lists.
  EffectList Effects() const;
  EffectList GeometryEffects() const;
  EffectList BehaviorEffects() const;
  void AddEffect(std::shared_ptr<EffectInstance> effect);
  void AddGeometryEffect(std::shared_ptr<EffectInstance> effect);
  void AddBehaviorEffect(std::shared_ptr<EffectInstance> effect);

  std::vector<std::shared_ptr<Mask>> Masks() const;
  void AddMask(std::shared_ptr<Mask> mask);
  // The effect and mask lists with what changed in them.
  const EffectListObserver& EffectChanges() const { return effects_; }
  EffectListObserver& EffectChanges() { return effects_; }
  const MaskListObserver& MaskChanges() const { return masks_; }
  MaskListObserver& MaskChanges() { return masks_; }

  // Change tracking for the renderer, cleared by the application after a
  // frame. Any change of the layer's pixels: its properties and settings,
  // its effect and mask lists (each kind adds its own change types).
  virtual bool HasPixelDataChanged() const;
  virtual void ClearPixelDataChanges();
  // A property or setting of the layer changed (its properties report
  // themselves).
  void MarkPixelDataChanged() { settingsChanged_->store(true); }

  // Never empty.
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }
  // A manager read from a file takes the place of the layer's own (null is
  // ignored).
  void ReplaceProperties(std::shared_ptr<PropertyManager> properties);

  // What a layer that shows an asset shows; null for other layers.
  virtual const AssetReference* Reference() const { return nullptr; }
  // The shown asset in `assets`; empty when there is none.
  std::shared_ptr<AbstractAsset> SourceAsset(const AssetList& assets) const;

  // Whether the layer's frame is its composition's size (a layer drawn
  // over the whole frame) rather than its source's.
  virtual bool TakesCompositionSize() const { return compositionSized_; }
  void SetTakesCompositionSize(bool on) {
    compositionSized_ = on;
    MarkPixelDataChanged();
  }

  // Size of the layer's picture in pixels (asset, text box, own size); 0 x 0
  // for layers without one (cameras, lights, point layers).
  virtual int PictureWidth(const Project& project) const;
  virtual int PictureHeight(const Project& project) const;

  // The properties' transformation at local time `time`, no effects.
  Matrix4 LocalTransformationAtTime(int time) const;
  // translate(-w / 2, -h / 2, 0) for the layer's size.
  Matrix4 OriginTransformationAtTime(int time, const Project& project) const;
  // The layer's transformation at local time `time` without its origin:
  // with `includeBehaviors` its enabled behaviour effects up to (not
  // including) `stopEffect` are applied, and with `includeParents` the own
  // transformations of its parent chain (each at its own local time, with
  // its behaviour effects when `includeBehaviors`) are multiplied on the left.
  Matrix4 OwnTransformationAtTime(int time, const Project& project, bool includeBehaviors, bool includeParents,
                                  const zytl::ZyID& stopEffect = zytl::ZyID()) const;
  // At local time `time`: with `includeParents` the own transformations of
  // the parent chain (behaviour effects included when
  // `includeParentBehaviors`), then this layer's behaviour effects up to
  // `stopEffect`, its local transformation and, with `includeOrigin`, its
  // origin. A parent chain that loops is cut where it meets itself.
  Matrix4 WorldTransformationAtTime(int time, const Project& project, bool includeParents, bool includeOrigin,
                                    const zytl::ZyID& stopEffect, bool includeParentBehaviors) const;

  // Opacity factor 0..1 from "opacity" at local time `time`.
  float OpacityAtTime(int time) const;

 protected:
  // The change types of the layers other than asset layers: effects 0,
  // masks 1, anything else of the layer 2.
  bool HasChangeOfType(int type) const {
    return type == 0 ? EffectsChanged() : type == 1 ? MasksChanged() : type == 2 && SettingsChanged();
  }
  bool SettingsChanged() const { return settingsChanged_->load(); }
  bool EffectsChanged() const { return effects_.HasChanges(); }
  bool MasksChanged() const { return masks_.HasChanges(); }

  AbstractLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame);
  // Copies settings, lists and properties; the copy belongs to no composition.
  AbstractLayer(const AbstractLayer& other);

 private:
  // Behaviour effects up to `stopEffect` x local, then the parents' on the left.
  Matrix4 Placement(int time, const Project& project, bool ownBehaviors, const zytl::ZyID& stopEffect,
                    bool includeParents, bool parentBehaviors) const;

  zytl::ZyID id_;
  std::wstring name_;
  int startFrame_ = 0;
  int endFrame_ = 0;
  bool is3D_ = false;
  bool motionBlur_ = false;
  bool visible_ = true;
  bool muted_ = false;
  int blendMode_ = 0;
  int orientationMode_ = OrientationFree;
  int dimensionMode_ = -1;
  bool compositionSized_ = false;
  zytl::ZyID parentLayerID_;
  zytl::ZyID parentCompositionID_;
  std::weak_ptr<CompositionAsset> parentComposition_;
  // Watches the properties: set by their listener, which may outlive the layer.
  void WatchProperties();

  mutable std::mutex listLock_;
  EffectListObserver effects_;
  EffectList geometryEffects_;
  EffectList behaviorEffects_;
  MaskListObserver masks_;
  std::shared_ptr<PropertyManager> properties_;
  std::shared_ptr<std::atomic<bool>> settingsChanged_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kavo::project
