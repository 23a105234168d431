#pragma once
// "OfxParamTypePage": lists the parameters of a page of the plug-in's
// panel; builds no control and holds no value.
#include "ofx/params/NoValueOperations.h"

namespace kavo::pendrel::OFX {

class PageParameter : public NoValueOperations<Parameter> {
 public:
  PageParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~PageParameter() override;

  void OnPropertySet(const char*) override {}

  // Copies the children; the page order stays behind.
  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr&, const NodePtr&) override {}

 private:
  Properties::ParamPageChild pageChild_;
  Properties::PluginPropParamPageOrder pageOrder_;
};

}  // namespace kavo::pendrel::OFX
