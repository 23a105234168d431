/*
 * Gives 2D effects their destructor and the identity matrix as the default pixel transform.
 */
#include "siblings/project/plugins/AbstractPlugin2D.h"

namespace kavo::project {

AbstractPlugin2D::~AbstractPlugin2D() = default;

zytl::matl::ZyMatrix<4, 4, float> AbstractPlugin2D::GetPixelDataTransform(EffectInstance*, int) {
  return zytl::matl::ZyMatrix<4, 4, float>();
}

}  // namespace kavo::project
