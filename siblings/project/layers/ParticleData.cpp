/*
 * Turns a particle record into its placement matrix. The placement is taken either at the frame or
 * at a point of the motion-blur span, reached by blending each part of the start state towards the
 * frame state.
 */
#include "siblings/project/layers/ParticleData.h"

namespace kavo::project {

namespace {

zytl::matl::ZyMatrix<4, 4, float> Place(float x, float y, float z, float rotation, float scale) {
  zytl::matl::ZyMatrix<4, 4, float> m;
  m.Translate(x, y, z);
  m.RotateZ(rotation);
  m.Scale(scale, scale, scale);
  return m;
}

// Blends linearly in double: a = 10, b = 20 and s = 0.25 give 12.5.
float Mix(float a, float b, double s) { return static_cast<float>(a + (b - a) * s); }

}  // namespace

zytl::matl::ZyMatrix<4, 4, float> ParticleTransformation(const ParticleData& p) {
  return Place(p.position.x, p.position.y, p.position.z, p.rotation, p.scale);
}

zytl::matl::ZyMatrix<4, 4, float> ParticleMotionBlurTransformation(const ParticleData& p, double s) {
  return Place(Mix(p.startPosition.x, p.position.x, s), Mix(p.startPosition.y, p.position.y, s),
               Mix(p.startPosition.z, p.position.z, s), Mix(p.startRotation, p.rotation, s),
               Mix(p.startScale, p.scale, s));
}

}  // namespace kavo::project
