/*
 * Packs the visible lights of a range into flat float arrays laid out for GLSL uniform arrays,
 * then uploads each array in one call. Each light's matrix is combined with the view matrix, so
 * positions and axes land in eye space. The arrays are sized by capacity and zero-filled, so slots
 * past the returned count hold zeros, and feathers hold 1.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/EyeSpaceLights.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavo::lumo {

int32_t UploadEyeSpaceLights(const lib::LightDataList& lights, const lib::ShadowLightRange& range, int32_t capacity,
                             const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix, bool linearColor, bool unitAxis,
                             const EyeSpaceLightLocations& at) {
  // A negative capacity becomes 0: no array space is allocated and only the count uniform is set.
  const size_t n = static_cast<size_t>(std::max(0, capacity));
  std::vector<float> positions(n * 4, 0.0f), directions(n * 3, 0.0f), colors(n * 3, 0.0f), params(n * 4, 0.0f);
  std::vector<float> feathers(n, 1.0f);
  int32_t count = 0;
  // The range is taken as already clamped, so indices are read without a bounds check. Null or
  // invisible lights use no slot, so count can be below the range's length. The loop ends once
  // capacity slots are full.
  for (int32_t i = range.first; !range.Empty() && i <= range.last && count < capacity; ++i) {
    const auto& light = lights[static_cast<size_t>(i)];
    if (!light || !light->visible) continue;
    const size_t c = static_cast<size_t>(count);
    const zytl::matl::ZyMatrix<4, 4, float> eye = viewMatrix * light->matrix;
    const zytl::matl::ZyPoint<3, float> position = eye.TransformPoint({0.0f, 0.0f, 0.0f});
    // A light shines along its -Z, the way its shadow frustums look.
    zytl::matl::ZyVector<3, float> axis{0.0f, 0.0f, -1.0f};
    // The axis is changed in place; a scaled light matrix also scales its length, which is why
    // unitAxis exists.
    eye.TransformDirection(axis);
    if (unitAxis) {
      const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
      // A zero-length axis is kept as it is rather than divided by zero.
      if (length > 0.0f) axis = {axis.x / length, axis.y / length, axis.z / length};
    }
    positions[c * 4 + 0] = position.x;
    positions[c * 4 + 1] = position.y;
    positions[c * 4 + 2] = position.z;
    // w 0 marks kind 4, which AddLightTerms lights by its direction alone; every other kind gets w
    // 1.
    positions[c * 4 + 3] = light->kind == 4 ? 0.0f : 1.0f;
    directions[c * 3 + 0] = axis.x;
    directions[c * 3 + 1] = axis.y;
    directions[c * 3 + 2] = axis.z;
    colors[c * 3 + 0] = light->color.R(linearColor) * light->intensity;
    colors[c * 3 + 1] = light->color.G(linearColor) * light->intensity;
    colors[c * 3 + 2] = light->color.B(linearColor) * light->intensity;
    params[c * 4 + 0] = static_cast<float>(light->kind);
    params[c * 4 + 1] = static_cast<float>(light->falloff);
    params[c * 4 + 2] = light->reach;
    // With half angle 0.5 rad and feather 0.2, the outer cosine is cos(0.5) ≈ 0.878 and the
    // feather is cos(0.4) ≈ 0.921. A feather of 1 gives cos(0) = 1, and the clamp keeps it in [0,
    // 1].
    params[c * 4 + 3] = std::cos(light->spotHalfAngle);
    feathers[c] = std::cos(light->spotHalfAngle * (1.0f - std::clamp(light->spotFeather, 0.0f, 1.0f)));
    ++count;
  }
  glUniform1i(at.count, count);
  // All capacity slots are sent, not just count, so slots left from an earlier upload are
  // overwritten. A location of -1 makes GL ignore the call.
  if (capacity > 0) {
    glUniform4fv(at.positions, capacity, positions.data());
    glUniform3fv(at.directions, capacity, directions.data());
    glUniform3fv(at.colors, capacity, colors.data());
    glUniform4fv(at.params, capacity, params.data());
    glUniform1fv(at.feathers, capacity, feathers.data());
  }
  return count;
}

}  // namespace kavo::lumo
