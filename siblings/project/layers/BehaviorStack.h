#pragma once
// The combined transformation of a layer's or clip's behaviour effects.
#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

// Each enabled effect of `behaviors` whose plug-in is a behaviour plug-in
// contributes its TransformationAtTime(time, time), multiplied on the left
// in list order. The walk ends at `stopEffect` (that effect and those after
// it are left out); a null stop effect keeps them all.
Matrix4 BehaviorTransformation(const EffectList& behaviors, int time, const zytl::ZyID& stopEffect);

}  // namespace kavo::project
