/*
 * Builds light layers. The constructor marks the layer 3D, stores the source type as given, and
 * creates the light's properties with their defaults and ranges. Create wraps a new layer in a
 * shared pointer.
 */
#include "siblings/project/layers/LightLayer.h"

namespace kavo::project {

LightLayer::LightLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame, int type)
    : AbstractLayer(id, std::move(name), startFrame, endFrame), type_(type) {
  Set3D(true);
  PropertyManager& p = *Properties();
  p.CreateProperty("color", KavoColor(1.0f, 1.0f, 1.0f, 1.0f));
  p.CreateProperty("intensity", 100.0f, PropertyValueRange(0.0f, 10000.0f));
  p.CreateProperty("castShadows", false, PropertyManager::NotAnimatable);
  // The falloff is stored as an int limited to 1 to 3 (None to Quadratic), and its default is
  // None, which is 1, not 0.
  p.CreateProperty("falloff", int(LightFalloffNone), PropertyValueRange(int(LightFalloffNone), int(LightFalloffQuadratic)),
                   PropertyManager::NotAnimatable);
  p.CreateProperty("reach", 500.0f, PropertyValueRange(0.0f, 1000000.0f));
  p.CreateProperty("shadowOpacity", 50.0f, PropertyValueRange(0.0f, 100.0f));
  p.CreateProperty("shadowDiffusion", 0.0f, PropertyValueRange(0.0f, 1000.0f));
  p.CreateProperty("shadowColor", KavoColor(0.0f, 0.0f, 0.0f, 1.0f));
  p.CreateProperty("spotlightAngle", 90.0f, PropertyValueRange(0.0f, 180.0f));
  p.CreateProperty("spotlightFeather", 50.0f, PropertyValueRange(0.0f, 100.0f));
}

std::shared_ptr<LightLayer> LightLayer::Create(std::wstring name, int startFrame, int endFrame, int type) {
  // Like the other layers' Create functions, this one passes a default-constructed ZyID.
  return std::make_shared<LightLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame, type);
}

}  // namespace kavo::project
