#pragma once
// The opaque AEGP handles: every layer, composition, effect, asset, mask,
// outline or path a plug-in holds is a pointer to one of these. A handle
// stands for a project object (held weakly: the project owns it) or for
// geometry taken from one at a time. The handle manager of a call makes
// them; they die with the call.
//
// Every handle is registered as live from construction to destruction, so
// a suite can refuse a pointer a plug-in kept past its call without
// touching it: call AEHandle::Live first, then dispatch on Kind() only.
#include <cstdint>
#include <memory>
#include <vector>

#include "AE_SuiteSlot.h"
#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"

namespace kavo::project {
class AbstractAsset;
class AbstractLayer;
class CompositionAsset;
class EffectInstance;
class Mask;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel {

class PFProg;

enum AEHandleKind : int32_t {
  kAEHandleLayer = 0,
  kAEHandleComp = 1,
  kAEHandleEffectInstance = 2,
  kAEHandleAsset = 3,
  kAEHandleMask = 4,
  kAEHandleMaskOutline = 5,
  kAEHandleTextOutlines = 6,
  kAEHandlePathOutline = 7,
  // What a null handle counts as: matches no kind.
  kAEHandleNone = 8,
};

class AEHandle {
 public:
  AEHandle(PFProg* owner, std::weak_ptr<project::Project> project);
  virtual ~AEHandle();
  AEHandle(const AEHandle&) = delete;
  AEHandle& operator=(const AEHandle&) = delete;

  virtual int32_t Kind() const = 0;
  // The project object's ID; null once the object is gone.
  virtual zytl::ZyID ObjectID() const = 0;

  // The handle behind a pointer a plug-in passed, or null when no live
  // handle has that address (never dereferenced then). Safe from any thread.
  static AEHandle* Live(const void* pointer);
  // The kind of a live handle; kAEHandleNone for null or a dead pointer.
  static int32_t KindOf(const void* pointer);
  // How many handles exist in the process.
  static size_t LiveCount();

  PFProg* owner = nullptr;
  std::weak_ptr<project::Project> project;
};

class LayerHandle : public AEHandle {
 public:
  LayerHandle(PFProg* owner, std::weak_ptr<project::Project> project, std::weak_ptr<project::AbstractLayer> layer)
      : AEHandle(owner, std::move(project)), layer(std::move(layer)) {}
  int32_t Kind() const override { return kAEHandleLayer; }
  zytl::ZyID ObjectID() const override;

  std::weak_ptr<project::AbstractLayer> layer;
};

class CompHandle : public AEHandle {
 public:
  CompHandle(PFProg* owner, std::weak_ptr<project::Project> project,
             std::weak_ptr<project::CompositionAsset> composition)
      : AEHandle(owner, std::move(project)), composition(std::move(composition)) {}
  int32_t Kind() const override { return kAEHandleComp; }
  zytl::ZyID ObjectID() const override;

  std::weak_ptr<project::CompositionAsset> composition;
};

class EffectInstanceHandle : public AEHandle {
 public:
  EffectInstanceHandle(PFProg* owner, std::weak_ptr<project::Project> project,
                       std::weak_ptr<project::EffectInstance> effect)
      : AEHandle(owner, std::move(project)), effect(std::move(effect)) {}
  int32_t Kind() const override { return kAEHandleEffectInstance; }
  zytl::ZyID ObjectID() const override;

  std::weak_ptr<project::EffectInstance> effect;
};

class AssetHandle : public AEHandle {
 public:
  AssetHandle(PFProg* owner, std::weak_ptr<project::Project> project, std::weak_ptr<project::AbstractAsset> asset)
      : AEHandle(owner, std::move(project)), asset(std::move(asset)) {}
  int32_t Kind() const override { return kAEHandleAsset; }
  zytl::ZyID ObjectID() const override;

  std::weak_ptr<project::AbstractAsset> asset;
};

// Stands for its layer's ID: masks are found through their layer.
class MaskHandle : public LayerHandle {
 public:
  MaskHandle(PFProg* owner, std::weak_ptr<project::Project> project, std::weak_ptr<project::AbstractLayer> layer,
             std::weak_ptr<project::Mask> mask)
      : LayerHandle(owner, std::move(project), std::move(layer)), mask(std::move(mask)) {}
  int32_t Kind() const override { return kAEHandleMask; }

  std::weak_ptr<project::Mask> mask;
};

class MaskOutlineHandle : public MaskHandle {
 public:
  MaskOutlineHandle(PFProg* owner, std::weak_ptr<project::Project> project,
                    std::weak_ptr<project::AbstractLayer> layer, std::weak_ptr<project::Mask> mask, A_Time time)
      : MaskHandle(owner, std::move(project), std::move(layer), std::move(mask)), time(time) {}
  int32_t Kind() const override { return kAEHandleMaskOutline; }

  A_Time time;
};

// One contour of a text layer's outlines.
class PathOutlineHandle : public LayerHandle {
 public:
  PathOutlineHandle(PFProg* owner, std::weak_ptr<project::Project> project,
                    std::weak_ptr<project::AbstractLayer> layer, std::vector<lumo::TextBoxOutlineVertex> vertices)
      : LayerHandle(owner, std::move(project), std::move(layer)), vertices(std::move(vertices)) {}
  int32_t Kind() const override { return kAEHandlePathOutline; }

  std::vector<lumo::TextBoxOutlineVertex> vertices;
};

class TextOutlinesHandle : public LayerHandle {
 public:
  TextOutlinesHandle(PFProg* owner, std::weak_ptr<project::Project> project,
                     std::weak_ptr<project::AbstractLayer> layer, A_Time time)
      : LayerHandle(owner, std::move(project), std::move(layer)), time(time) {}
  int32_t Kind() const override { return kAEHandleTextOutlines; }

  A_Time time;
  // Glyph by glyph, contour by contour. Built once, before the handle is
  // handed out, and never changed after: the addresses stay put.
  std::vector<std::unique_ptr<PathOutlineHandle>> outlines;
};

}  // namespace kavo::pendrel
