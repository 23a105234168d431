#pragma once
// What the primitive tree and the per-frame list processing read of the
// materials that carry lists of their own (an effect layer placed in 3D) or
// hold their layer weakly (effect-3D and model-3D layers). The materials
// implement these next to `AbstractMaterial`; readers find them with a
// dynamic_cast, so a material without them simply has no such lists.
#include <memory>
#include <vector>

namespace kavo::project {
class AbstractLayer;
}

namespace kavo::lumo::lib {

class Camera;
class TriangleList;

// An effect-3D layer's own lists, the selection made of them for a pass and
// the camera the effect was built with.
class EffectTriangleListSource {
 public:
  virtual ~EffectTriangleListSource() = default;
  virtual std::vector<std::shared_ptr<TriangleList>>& OwnTriangleLists() = 0;
  // Refilled per pass with the lists to draw, farthest first.
  virtual std::vector<std::shared_ptr<TriangleList>>& OutputTriangleLists() = 0;
  virtual std::shared_ptr<Camera> OwnCamera() const = 0;
};

// The layer an effect-3D or model-3D material belongs to; empty once the
// layer is gone.
class WeakLayerHolder {
 public:
  virtual ~WeakLayerHolder() = default;
  virtual std::shared_ptr<project::AbstractLayer> HeldLayer() const = 0;
};

// The application's editor-sequence material (kind 4): it draws a list of
// triangle lists, one per sequence object (compositions among them).
class HeldTriangleListSource {
 public:
  virtual ~HeldTriangleListSource() = default;
  virtual const std::vector<std::shared_ptr<TriangleList>>& HeldTriangleLists() const = 0;
};

}  // namespace kavo::lumo::lib
