#pragma once
// What deflector and force shapes have in common: their solid and their
// property manager. A shape whose bool property "mask" is true at a time
// hides, in the renderer, what lies behind it; the property is optional.
#include <memory>

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/sarvo/ShapeGeometry.h"

namespace kavo::sarvo {

class ParticleShape {
 public:
  explicit ParticleShape(const ShapeGeometry& geometry);
  virtual ~ParticleShape();
  ParticleShape(const ParticleShape&) = delete;
  ParticleShape& operator=(const ParticleShape&) = delete;

  const std::shared_ptr<project::PropertyManager>& Properties() const { return properties_; }
  const ShapeGeometry& Geometry() const { return geometry_; }

  // Whether the shape lies between `point` and `eye` (both in the layer's
  // own space), so that it hides the point from the eye.
  virtual bool HidesPoint(const Point3D& point, const Point3D& eye) const;

 private:
  ShapeGeometry geometry_;
  std::shared_ptr<project::PropertyManager> properties_;
};

class DeflectorShape : public ParticleShape {
 public:
  using ParticleShape::ParticleShape;
};

class ForceShape : public ParticleShape {
 public:
  using ParticleShape::ParticleShape;
};

}  // namespace kavo::sarvo
