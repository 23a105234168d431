#pragma once
// A plug-in described in one context ("OfxImageEffectActionDescribeInContext"):
// its own copy of the plug-in's descriptor and parameters, and the clips,
// cameras and lights it defines there. Instances are made from one context.
#include <memory>
#include <string>
#include <vector>

#include "ofx/plugin/ImageEffect.h"
#include "ofx/properties/Enumerations.h"

namespace kavo::pendrel::OFX {

class CameraDescriptor;
class ClipDescriptor;
class EffectDescriptor;
class LightsDescriptor;
class Plugin;
struct PluginContext_Impl;

class PluginContext : public ImageEffect {
 public:
  // Copies the plug-in's descriptor and parameters while they are alive.
  PluginContext(Plugin* plugin, Properties::ContextType context);
  ~PluginContext() override;
  PluginContext(const PluginContext&) = delete;
  PluginContext& operator=(const PluginContext&) = delete;

  // Describes once; true when usable and described. A context that renders
  // only sequentially, or a transition that needs other frames, is described
  // but never usable.
  bool DescribeInContext();
  // 3 when the context is unusable or cannot be described; otherwise the
  // plug-in's answer.
  OfxStatus CallAction(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs);

  Properties::ContextType Context() const;
  bool IsUsable() const;
  bool IsDescribed() const;
  Plugin* GetPlugin() const;
  EffectDescriptor& Descriptor();
  const std::vector<std::shared_ptr<ClipDescriptor>>& Clips() const;
  const std::vector<std::shared_ptr<CameraDescriptor>>& Cameras() const;
  const std::vector<std::shared_ptr<LightsDescriptor>>& Lights() const;
  // No camera the plug-in made required.
  bool HasOnlyOptionalCameras() const;

  AbstractOFXPropertySet& GetPropertySet() override;
  ParamSet& GetParamSet() override;
  OfxStatus ClipDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus CameraDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus LightsDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  std::wstring DisplayName() const override;
  const std::string& Identifier() const override;

 private:
  std::unique_ptr<PluginContext_Impl> d_;
};

}  // namespace kavo::pendrel::OFX
