/*
 * Reads a light layer's properties at one time into a LightData record, and compares two records.
 * The out-parameter form builds the record in a local and assigns it only after every read has
 * succeeded. The shared-pointer form allocates a record and fills it through that form, so a
 * throwing read returns no record.
 */
#include "modules/lumo/lumolib/lighting/LightData.h"

#include <stdexcept>

#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

bool operator==(const LightData& a, const LightData& b) {
  // Every field is compared in declaration order, stopping at the first difference.
  return a.id == b.id && a.visible == b.visible && a.kind == b.kind && a.matrix == b.matrix &&
         a.color == b.color && a.shadowColor == b.shadowColor && a.intensity == b.intensity &&
         a.castShadows == b.castShadows && a.falloff == b.falloff && a.reach == b.reach &&
         a.spotHalfAngle == b.spotHalfAngle && a.spotFeather == b.spotFeather &&
         a.shadowOpacity == b.shadowOpacity && a.shadowDiffusion == b.shadowDiffusion;
}

void ReadLightData(LightData& out, const std::shared_ptr<project::LightLayer>& layer,
                   const zytl::matl::ZyMatrix<4, 4, float>& matrix, bool useLinearColor, int32_t time) {
  if (!layer) throw std::invalid_argument("ReadLightData: no light layer");
  using project::ValueAtTimeAs;
  const project::PropertyManager& p = *layer->Properties();
  LightData d;
  d.id = layer->ID();
  d.visible = layer->IsVisible();
  d.kind = layer->LightSourceType();
  d.matrix = matrix;
  d.color = ValueAtTimeAs<project::KavoColor>(p, "color", useLinearColor, time);
  d.shadowColor = ValueAtTimeAs<project::KavoColor>(p, "shadowColor", useLinearColor, time);
  // Layer percentages become fractions here and below: an intensity of 150 gives 1.5, and a
  // feather of 25 gives 0.25.
  d.intensity = ValueAtTimeAs<float>(p, "intensity", time) / 100.0f;
  // Shadow casting and falloff are read without a time argument, unlike the other properties.
  d.castShadows = project::StaticValueBool(p, "castShadows");
  d.falloff = project::StaticValueInt(p, "falloff");
  d.reach = ValueAtTimeAs<float>(p, "reach", time);
  // The stored full angle becomes half of it in radians: 90 gives 90 x 0.017453292 x 0.5, about
  // 0.785.
  d.spotHalfAngle = ValueAtTimeAs<float>(p, "spotlightAngle", time) * 0.017453292f * 0.5f;
  d.spotFeather = ValueAtTimeAs<float>(p, "spotlightFeather", time) / 100.0f;
  d.shadowOpacity = ValueAtTimeAs<float>(p, "shadowOpacity", time) / 100.0f;
  d.shadowDiffusion = ValueAtTimeAs<float>(p, "shadowDiffusion", time) / 100.0f;
  out = d;
}

std::shared_ptr<LightData> ReadLightData(const std::shared_ptr<project::LightLayer>& layer,
                                         const zytl::matl::ZyMatrix<4, 4, float>& matrix, bool useLinearColor,
                                         int32_t time) {
  auto light = std::make_shared<LightData>();
  ReadLightData(*light, layer, matrix, useLinearColor, time);
  return light;
}

}  // namespace kavo::lumo::lib
