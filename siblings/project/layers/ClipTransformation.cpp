/*
 * Builds the two matrices that place a 3D-model or 3D-effect layer's content: the layer's own
 * world transformation, and an offset that centres that content on its picture plane.
 */
#include "siblings/project/layers/ClipTransformation.h"

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

zytl::matl::ZyMatrix<4, 4, float> ClipWorldTransformation(const AbstractLayer& layer, int time,
                                                           const Project& project, bool includeOrigin) {
  return layer.WorldTransformationAtTime(time, project, true, includeOrigin, zytl::ZyID(), true);
}

zytl::matl::ZyMatrix<4, 4, float> ClipOrigin(int planeWidth, int planeHeight) {
  zytl::matl::ZyMatrix<4, 4, float> m;
  // Halved in float, so an odd size keeps its half pixel: a 1921 x 1080 plane gives (960.5, 540,
  // 0).
  m.Translate(static_cast<float>(planeWidth) / 2.0f, static_cast<float>(planeHeight) / 2.0f, 0.0f);
  return m;
}

}  // namespace kavo::project
