/*
 * Builds the 3D-extension property set of one light at one frame time. The constructor resolves
 * the effect's scene through the light set's owner and turns the frame time into milliseconds on
 * the effect layer's clock. It then walks the scene lights to the index-th one and samples that
 * light's properties at the light's local time. Register then publishes only the properties that
 * fit the light's kind and falloff. If the owner, time, index or scene cannot be resolved, the
 * object stays invalid and registers nothing. An index that reaches a layer that is not a light
 * layer stays valid and registers the fields as they were initialised.
 */
#include "ofx/host/LightTransform.h"

#include "ofx/host/EffectScene.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamTime.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::pendrel::OFX {
namespace {

// The project's light codes count from 1.
Properties::KelvroLightTypeEnum LightTypeOf(int code) {
  // An unknown code becomes LightTypeNone, which Register treats as neither ambient nor spot.
  switch (code) {
    case project::LightAmbient: return Properties::LightAmbient;
    case project::LightPoint: return Properties::LightPoint;
    case project::LightSpot: return Properties::LightSpot;
    case project::LightDirectional: return Properties::LightDirectional;
    default: return Properties::LightTypeNone;
  }
}

// An unknown code becomes LightFalloffInvalid, which differs from None, so Register still
// publishes a falloff range.
Properties::KelvroLightFalloffTypeEnum FalloffOf(int code) {
  switch (code) {
    case project::LightFalloffNone: return Properties::LightFalloffNone;
    case project::LightFalloffLinear: return Properties::LightFalloffLinear;
    case project::LightFalloffQuadratic: return Properties::LightFalloffQuadratic;
    default: return Properties::LightFalloffInvalid;
  }
}

}  // namespace

LightTransform::LightTransform(LightsInstance* lights, int index, double time) : lights_(lights), index_(index) {
  type_.SetDirect(Properties::ObjectTypeKelvroLightTransform);
  time_[0] = time;
  // These three are reset before any early return, so every path leaves them defined.
  matrix_.Reset();
  enabled_.Reset();
  castsShadows_.Reset();
  PluginContextInstance* owner = lights != nullptr ? lights->Owner() : nullptr;
  EffectScene scene;
  // The short-circuit order matters: `lights` is only dereferenced once `owner` is non-null, which
  // needs `lights` non-null.
  if (owner == nullptr || !IsUsableTime(time) || index < 0 || index >= lights->NumberOfLights() ||
      !FindEffectScene(owner, owner->CurrentEffectInstance(), scene)) {
    // Register is skipped, so an invalid transform has no properties at all.
    valid_ = false;
    return;
  }
  const project::Project& project = *scene.project;
  int64_t ms = owner->FrameToMs(time);
  // The effect layer's start moves the time onto the composition clock; for example, 500 ms into
  // an effect layer that starts at 2000 gives 2500.
  if (const auto own = scene.EffectLayer()) ms += own->StartTime(project.Assets());

  std::shared_ptr<project::AbstractLayer> found;
  int64_t offset = 0;
  int remaining = index;
  // The callback returns true to stop. With index 2, the first two lights pass (remaining goes
  // 2→1→0) and the third is taken, together with its time offset `ahead`.
  ForEachSceneLight(scene, lights->Layers(), [&](const std::shared_ptr<project::AbstractLayer>& light, int64_t ahead) {
    if (remaining-- > 0) return false;
    found = light;
    offset = ahead;
    return true;
  });
  const auto light = std::dynamic_pointer_cast<project::LightLayer>(found);
  // Nothing found, or a layer of another kind: the object stays valid with default values.
  if (!light) {
    Register();
    return;
  }

  // A light of an enclosing composition runs on that composition's clock.
  const auto composition = ParentCompositionOf(*light, project);
  const double msPerFrame = (composition ? composition : scene.composition)->Settings().MsPerFrame();
  // Time within the light layer. For example, 2500 ms with offset 0 and a light starting at 1000
  // gives 1500.
  const int64_t local = ms + offset - light->StartTime(project.Assets());
  // The layer length in frames becomes milliseconds, truncated: 48 frames at 40 ms per frame is
  // 1920.
  const int64_t span = static_cast<int64_t>(light->Length() * msPerFrame);
  const int t = SaturatedTime(local);
  const bool linear = project.Settings().UseLinearColor();
  const project::PropertyManager& properties = *light->Properties();

  // The light is enabled only inside [0, span): local 1500 of span 1920 is enabled, local 1920 is
  // not.
  enabled_.SetDirect(light->IsVisible() && local >= 0 && local < span);
  lightType_.SetDirect(LightTypeOf(light->LightSourceType()));
  // The project stores intensity as a percentage: 100 becomes 1.0.
  intensity_[0] = project::ValueAtTimeAs<float>(properties, "intensity", t) * 0.01;
  // Colours are read and split in linear or non-linear form, following the project setting.
  const auto color = project::ValueAtTimeAs<project::KavoColor>(properties, "color", linear, t);
  color_[0] = color.R(linear);
  color_[1] = color.G(linear);
  color_[2] = color.B(linear);
  color_[3] = color.A();
  coneAngle_[0] = project::ValueAtTimeAs<float>(properties, "spotlightAngle", t);
  coneFeather_[0] = project::ValueAtTimeAs<float>(properties, "spotlightFeather", t);
  const auto shadow = project::ValueAtTimeAs<project::KavoColor>(properties, "shadowColor", linear, t);
  shadowColor_[0] = shadow.R(linear);
  shadowColor_[1] = shadow.G(linear);
  shadowColor_[2] = shadow.B(linear);
  // Shadow opacity, also a percentage, scales the shadow colour's alpha: alpha 1 at 50 gives 0.5.
  shadowColor_[3] = shadow.A() * (project::ValueAtTimeAs<float>(properties, "shadowOpacity", t) * 0.01);
  shadowDiffusion_[0] = project::ValueAtTimeAs<float>(properties, "shadowDiffusion", t);
  // Shadow casting and falloff kind are read as static values, not sampled at `t`.
  castsShadows_.SetDirect(project::StaticValueBool(properties, "castShadows"));
  falloffType_.SetDirect(FalloffOf(project::StaticValueInt(properties, "falloff")));
  // The falloff always starts at 0 and reaches as far as the layer's reach property at `t`.
  falloffStart_[0] = 0.0;
  falloffDistance_[0] = project::ValueAtTimeAs<float>(properties, "reach", t);
  // The light's world transformation at `t`, written row by row into the 16-value matrix.
  WriteRowMajor(light->WorldTransformationAtTime(t, project, true, true, zytl::ZyID(), true), matrix_);
  Register();
}

LightTransform::~LightTransform() = default;

// What a plug-in can read depends on the light: an ambient light has no
// place and casts no shadow, only a spot has a cone, and a light without
// falloff has no falloff range.
void LightTransform::Register() {
  // Type, time, enabled, kind, intensity and colour are always published. The falloff range
  // depends only on the falloff kind, so it is published even when the kind itself is withheld for
  // an ambient light.
  const bool ambient = lightType_.Value() == Properties::LightAmbient;
  AddStringProperty(&type_, true);
  AddDoubleProperty(&time_, true);
  AddIntProperty(&enabled_, true);
  AddStringProperty(&lightType_, true);
  AddDoubleProperty(&intensity_, true);
  AddDoubleProperty(&color_, true);
  if (!ambient) AddDoubleProperty(&matrix_, true);
  if (lightType_.Value() == Properties::LightSpot) {
    AddDoubleProperty(&coneAngle_, true);
    AddDoubleProperty(&coneFeather_, true);
  }
  if (!ambient) {
    AddIntProperty(&castsShadows_, true);
    AddDoubleProperty(&shadowColor_, true);
    AddDoubleProperty(&shadowDiffusion_, true);
    AddStringProperty(&falloffType_, true);
  }
  if (falloffType_.Value() != Properties::LightFalloffNone) {
    AddDoubleProperty(&falloffStart_, true);
    AddDoubleProperty(&falloffDistance_, true);
  }
}

}  // namespace kavo::pendrel::OFX
