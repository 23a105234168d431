#pragma once
// What a material whose layer brings geometry of its own (a 3D model, an
// effect layer placed in 3D) tells the triangle list that stands for it:
// its depth range, its box and the corners of its parts. The model-3D and
// effect-3D materials implement it beside AbstractMaterial; a list of such a
// material kind whose material does not implement it changes nothing.
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

class Camera;
class ViewFrustum;

class AbstractSceneGeometry {
 public:
  virtual ~AbstractSceneGeometry();

  // Moves `nearest` / `farthest` to any point of the geometry whose view z
  // lies below / above theirs.
  virtual void DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const = 0;
  // Widens a box (min, max) by the geometry as `frustum` sees it.
  virtual void GrowBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const = 0;
  // The eight transformed box corners of every part, appended to `out`.
  virtual void CollectBoxCorners(std::vector<Point3>& out) const = 0;
};

}  // namespace kavo::lumo::lib
