#pragma once
// A composition's ambient-occlusion maps, by layer key. The occlusion pass
// fills it; the frame render empties it before the layers' depth pass.
#include "modules/lumo/lumolib/materials/CanvasMapCache.h"

namespace kavo::lumo::lib {

class AmbientOcclusionMapCache : public CanvasMapCache {};

}  // namespace kavo::lumo::lib
