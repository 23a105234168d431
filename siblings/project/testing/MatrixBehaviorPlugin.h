/*
 * Implements the behaviour plug-in interface with fixed answers. MakeEffect wraps the plug-in in a
 * behaviour EffectInstance. Transformation queries on that instance reach TransformationAtTime,
 * which logs both times in `calls` and returns the constructor's matrix. Every other query returns
 * a neutral constant: opacity 1, no sub-object change, no pickers and no rescaling. The metadata
 * are fixed strings, and one property manager serves every location as well as the global
 * properties.
 */
#pragma once
// A behaviour plug-in for tests: every instance's transformation is one fixed
// matrix, and each call's times are recorded. It lets tests see which
// behaviour effects a transformation query applies and at what time.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/SimplePlugin.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project::testing {

class MatrixBehaviorPlugin : public SimplePlugin<AbstractPluginBehavior> {
 public:
  // Each plug-in gets a fresh ID, so two plug-ins never share one. The property manager is created
  // here, so Properties never returns null.
  explicit MatrixBehaviorPlugin(const Matrix& matrix)
      : id_(NewObjectID()), matrix_(matrix), properties_(std::make_shared<PropertyManager>()) {}

  // A behaviour effect instance of `plugin` carried by `parentID` in `timelineID`.
  static std::shared_ptr<EffectInstance> MakeEffect(const std::shared_ptr<MatrixBehaviorPlugin>& plugin,
                                                  const zytl::ZyID& parentID, const zytl::ZyID& timelineID) {
    // Each effect gets a new ID of its own. The plug-in is shared, so all of its effects append to
    // the same `calls` list.
    return std::make_shared<EffectInstance>(AbstractPluginInstance::KindBehavior, NewObjectID(), plugin, nullptr,
                                            parentID, timelineID);
  }

  // (time1, time2) of every TransformationAtTime call, oldest first.
  std::vector<std::pair<int, int>> calls;

  // The effect instance is ignored, so every effect of this plug-in gives the same matrix.
  Matrix TransformationAtTime(EffectInstance*, int time1, int time2) override {
    calls.emplace_back(time1, time2);
    return matrix_;
  }
  float OpacityAtTime(EffectInstance*, int, int) override { return 1.0f; }
  // Leaves every output argument exactly as the caller passed it.
  void SubObjectTransformationAtTime(EffectInstance*, Matrix&, Point&, Point&, std::vector<Matrix>&,
                                     std::vector<ClipValue>&, std::vector<float>&, int, int) override {}
  // Always empty: there are no layer pickers in the parenting chain.
  const std::vector<const char*>& ParentingChainLayerPickers() const override { return pickers_; }
  int SimulateBehavior(EffectInstance*, tagKavoBehaviorSC*) override { return 0; }

  const zytl::ZyID& ID() const override { return id_; }
  const std::string& ReverseDomainName() const override { return rdn_; }
  PluginType Type() const override { return TypeBehavior; }
  const std::wstring& Path() const override { return path_; }
  std::wstring Name() const override { return L"Matrix behaviour"; }
  std::wstring Keywords() const override { return L""; }
  std::wstring Author() const override { return L""; }
  std::wstring Copyright() const override { return L""; }
  std::wstring CategoryPath() const override { return L"Test"; }
  const VersionInfo& Version() const override { return version_; }
  // The location is ignored; per-location and global properties are the same manager.
  const std::shared_ptr<PropertyManager>& Properties(PluginLocation) const override { return properties_; }
  const std::shared_ptr<PropertyManager>& GlobalProperties() const override { return properties_; }
  // ui_ is never assigned, so this returns a null pointer.
  const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation) const override { return ui_; }
  bool RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&, const zytl::matl::ZyPoint<2, float>&,
                               bool) override {
    return false;
  }

 private:
  zytl::ZyID id_;
  Matrix matrix_;
  std::shared_ptr<PropertyManager> properties_;
  std::shared_ptr<AbstractPluginUITreeNode> ui_;
  std::vector<const char*> pickers_;
  // Fixed metadata, the same for every instance of the class.
  std::string rdn_ = "com.example.test.matrixbehaviour";
  std::wstring path_ = L"/plugins/matrixbehaviour.kvpl";
  VersionInfo version_{1, 0, 0, 0};
};

}  // namespace kavo::project::testing
