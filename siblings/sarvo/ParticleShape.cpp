/*
 * Each shape gets its own new property manager; hiding is answered by the geometry's segment test
 * from point to eye.
 */
#include "siblings/sarvo/ParticleShape.h"

namespace kavo::sarvo {

ParticleShape::ParticleShape(const ShapeGeometry& geometry)
    : geometry_(geometry), properties_(std::make_shared<project::PropertyManager>()) {}

ParticleShape::~ParticleShape() = default;

bool ParticleShape::HidesPoint(const Point3D& point, const Point3D& eye) const {
  return geometry_.SegmentHits(point, eye);
}

}  // namespace kavo::sarvo
