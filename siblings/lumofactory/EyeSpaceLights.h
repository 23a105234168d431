#pragma once
// The light arrays the stand-in's lit programs (layers, text, models) take:
// the visible lights of a range in eye space, cut to the program's capacity.
#include <cstdint>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"

namespace kavo::lumo {

// Where a program takes the arrays; -1 for what it does not declare.
struct EyeSpaceLightLocations {
  int32_t count = -1;       // int
  int32_t positions = -1;   // vec4[]: w 0 for directional lights
  int32_t directions = -1;  // vec3[]: the light's -Z
  int32_t colors = -1;      // vec3[]: colour x intensity
  int32_t params = -1;      // vec4[]: kind, falloff, reach, cosine of the half cone
  int32_t feathers = -1;    // float[]: cosine of the inner cone
};

// Uploads the lights of `range` (already clamped) and returns how many went
// in. `unitAxis` normalises the direction (a scaled light matrix lengthens it).
int32_t UploadEyeSpaceLights(const lib::LightDataList& lights, const lib::ShadowLightRange& range, int32_t capacity,
                             const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix, bool linearColor, bool unitAxis,
                             const EyeSpaceLightLocations& at);

}  // namespace kavo::lumo
