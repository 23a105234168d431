#pragma once
// One instance of a plug-in's interact: its property set and the actions the
// host sends it. Its created and focus flags keep the plug-in's view
// consistent: at most one destroy per create, and focus lost before the
// interact goes.
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/plugin/Interact.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class InteractInstance : public Interact, public PropertyMap {
 public:
  // `effect` is the effect instance handle the interact belongs to;
  // `identifier` names the plug-in in diagnostics.
  InteractInstance(OfxPluginEntryPoint* entry, void* effect, std::string identifier);
  // Lose focus, then destroy, as far as they are due.
  ~InteractInstance() override;
  InteractInstance(const InteractInstance&) = delete;
  InteractInstance& operator=(const InteractInstance&) = delete;

  PropertyMap& GetPropertySet() override { return *this; }

  // Each answers the plug-in's status, 3 without an entry.
  OfxStatus CreateInstance();
  OfxStatus DestroyInstance();
  OfxStatus GainFocus();
  OfxStatus LoseFocus();
  OfxStatus Draw(void* effect, double time, int viewportWidth, int viewportHeight, double pixelScaleX,
                 double pixelScaleY, double red, double green, double blue);
  // `action`: one of the three pen actions.
  OfxStatus Pen(const char* action, void* effect, double time, int viewportWidth, int viewportHeight,
                double pixelScaleX, double pixelScaleY, int penX, int penY, double pressure);
  // `action`: one of the three key actions; a null text is sent empty.
  OfxStatus Key(const char* action, void* effect, double time, int keySymbol, const char* keyText);

  bool IsCreated() const { return created_; }
  bool HasFocus() const { return focus_; }

 private:
  OfxStatus Send(const char* action, OfxPropertySetHandle inArgs);

  OfxPluginEntryPoint* entry_;
  std::string identifier_;
  Properties::EffectInstance effect_;
  Properties::InstanceData instanceData_;
  Properties::InteractPixelScale pixelScale_;
  Properties::InteractBackgroundColour background_;
  Properties::InteractViewportSize viewport_;
  Properties::InteractHasAlpha hasAlpha_;
  Properties::InteractBitDepth bitDepth_;
  Properties::InteractSlaveToParam slaveToParam_;
  Properties::InteractSuggestedColour suggestedColour_;
  bool created_ = false;
  bool focus_ = false;
};

// The overlay an effect instance draws over the viewer.
class ViewerInteractInstance : public InteractInstance {
 public:
  using InteractInstance::InteractInstance;
};

}  // namespace kavo::pendrel::OFX
