#pragma once
// The 3D extension's description of one light of a light set at one time:
// its kind, colour, shadow, falloff and place, from the i-th light layer
// the effect sees. Only the properties that mean something for the light's
// kind and falloff exist. Made for one action; one whose index is out of
// range or that cannot be made reports itself invalid and is not handed out.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class LightsInstance;

class LightTransform : public PropertyMap {
 public:
  // `time` in frames of the light set's instance (OpenFX time).
  LightTransform(LightsInstance* lights, int index, double time);
  ~LightTransform() override;
  LightTransform(const LightTransform&) = delete;
  LightTransform& operator=(const LightTransform&) = delete;

  LightsInstance* Lights() const { return lights_; }
  int Index() const { return index_; }
  double Time() const { return time_[0]; }
  bool IsValid() const { return valid_; }

 private:
  void Register();

  Properties::Type type_;
  Properties::Time time_;
  Properties::KelvroLightEnabled enabled_;
  Properties::KelvroLightType lightType_;
  Properties::KelvroLightIntensity intensity_;
  Properties::KelvroLightColor color_;
  Properties::Kelvro3DTransformMatrix matrix_;
  Properties::KelvroLightConeAngle coneAngle_;
  Properties::KelvroLightConeFeather coneFeather_;
  Properties::KelvroLightCastsShadows castsShadows_;
  Properties::KelvroLightShadowColor shadowColor_;
  Properties::KelvroLightShadowDiffusion shadowDiffusion_;
  Properties::KelvroLightFalloffType falloffType_;
  Properties::KelvroLightFalloffStart falloffStart_;
  Properties::KelvroLightFalloffDistance falloffDistance_;
  LightsInstance* lights_;
  int index_;
  bool valid_ = true;
};

}  // namespace kavo::pendrel::OFX
