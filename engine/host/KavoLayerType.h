#pragma once
// Layer kinds as layers report them and GetLayerID hands them to plug-ins.
#include <cstdint>

#include "sdk/kavo/KavoConstants.h"

namespace kavo::pendrel {

enum KavoLayerType : int32_t {
  KavoLayerAsset = KAVO_LAYER_ASSET,
  KavoLayer3DEffect = KAVO_LAYER_3D_EFFECT,
  KavoLayerCamera = KAVO_LAYER_CAMERA,
  KavoLayerLight = KAVO_LAYER_LIGHT,
  KavoLayerGrade = KAVO_LAYER_GRADE,  // adjustment layer
  KavoLayerPoint = KAVO_LAYER_POINT,  // null layer
  KavoLayerText = KAVO_LAYER_TEXT,
  KavoLayer3DModel = KAVO_LAYER_3D_MODEL,
};

}  // namespace kavo::pendrel
