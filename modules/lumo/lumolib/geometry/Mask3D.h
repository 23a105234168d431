#pragma once
// The deflector and force shapes of one particle layer that act as 3D masks
// at one time: those whose "mask" property is true then. Shared by the
// layer's triangle lists, built once and never changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/sarvo/Particle3DEffect.h"

namespace kavo::lumo::lib {

class Mask3D {
 public:
  using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
  using Point3D = zytl::matl::ZyPoint<3, float>;

  // `placement` maps the layer's own space into the world; `time` is
  // layer-relative (ms). A "mask" property that is not a bool raises
  // boost::bad_get. A singular placement gives an inert mask.
  Mask3D(const Matrix& placement, const std::vector<std::shared_ptr<sarvo::Deflector>>& deflectors,
         const std::vector<std::shared_ptr<sarvo::Force>>& forces, int32_t time);

  // Whether a masking shape lies between the eye of `view` and the point
  // `local` placed in the world by `placement`. False without shapes, for an
  // inert mask or a view that cannot be inverted; expired shapes are skipped.
  bool HidesPoint(const Matrix& view, const Matrix& placement, const Point3D& local) const;

  // World space into the layer's own space; identity when inert.
  Matrix matrix;
  bool valid = false;
  int32_t time = 0;
  // Held weakly: the particle effect owns its shapes.
  std::vector<std::weak_ptr<sarvo::DeflectorShape>> deflectorShapes;
  std::vector<std::weak_ptr<sarvo::ForceShape>> forceShapes;
};

}  // namespace kavo::lumo::lib
