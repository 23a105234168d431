#pragma once
// The clip space of 3D-model and 3D-effect layers: the space their own 3D
// content lives in, centred on the layer's origin.
#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::project {

class AbstractLayer;
class Project;

// The layer's world transformation at its own time `time` (parents and
// behaviour effects included; its origin only with `includeOrigin`).
zytl::matl::ZyMatrix<4, 4, float> ClipWorldTransformation(const AbstractLayer& layer, int time,
                                                           const Project& project, bool includeOrigin);
// translate(width / 2, height / 2, 0) of the layer's picture plane: the
// content's centre on the middle of the plane, as a flat layer draws it.
zytl::matl::ZyMatrix<4, 4, float> ClipOrigin(int planeWidth, int planeHeight);

}  // namespace kavo::project
