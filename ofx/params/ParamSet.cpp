#include "ofx/params/ParamSet.h"

#include "ofx/catalogue/PropertyCatalogue.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::pendrel::OFX {

ParamSet_Impl::ParamSet_Impl()
    : propertyManager(std::make_shared<project::PropertyManager>()), root(project::PluginUINode::CreateRoot()) {
  properties.AddIntProperty(std::make_shared<Properties::ParamSetNeedsSyncing>());
  properties.AddStringProperty(std::make_shared<Properties::PluginPropParamPageOrder>());
}

ParamSet_Impl::~ParamSet_Impl() = default;

ParamSet::ParamSet() : impl_(std::make_unique<ParamSet_Impl>()) { AddKind(HandleKindParamSet); }

ParamSet::~ParamSet() = default;

}  // namespace kavo::pendrel::OFX
