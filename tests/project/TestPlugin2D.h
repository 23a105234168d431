/*
 * Overrides the plugin interface with constant answers so tests can have a 2D effect that renders
 * nothing. Identity is parsed from the string given to the constructor, and the name is stored
 * from the constructor too. Every other piece of metadata comes from fixed members or literals.
 * Getters that return references hand out references to members, so those stay valid as long as
 * the plugin lives. The one observable behaviour is the public setups counter, which SetupInstance
 * bumps.
 */
#pragma once
// A minimal 2D effect for tests: fixed identity and metadata, one property.
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/SimplePlugin.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::project::test {

class TestPlugin2D : public SimplePlugin<AbstractPlugin2D> {
 public:
  // Each instance builds its own property managers and UI root, so two test plugins never share
  // property state.
  TestPlugin2D(const std::string& id, std::wstring name)
      : id_(zytl::ZyID::FromString(id)), name_(std::move(name)), properties_(std::make_shared<PropertyManager>()),
        global_(std::make_shared<PropertyManager>()), ui_(PluginUINode::CreateRoot()) {
    // The single property tests can look up through Properties(), with a float default of 50.
    properties_->CreateProperty("strength", 50.0f);
  }

  // Public so a test can read how many times SetupInstance ran.
  int setups = 0;

  const zytl::ZyID& ID() const override { return id_; }
  const std::string& ReverseDomainName() const override { return rdn_; }
  PluginType Type() const override { return Type2D; }
  const std::wstring& Path() const override { return path_; }
  std::wstring Name() const override { return name_; }
  std::wstring Keywords() const override { return L""; }
  std::wstring Author() const override { return L"Tests"; }
  std::wstring Copyright() const override { return L""; }
  std::wstring CategoryPath() const override { return L"Test"; }
  const VersionInfo& Version() const override { return version_; }
  // The same manager is returned for every PluginLocation, so location-specific lookups all see
  // "strength".
  const std::shared_ptr<PropertyManager>& Properties(PluginLocation) const override { return properties_; }
  const std::shared_ptr<PropertyManager>& GlobalProperties() const override { return global_; }
  const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation) const override { return ui_; }
  // The instance pointer is never read.
  void SetupInstance(Instance*) override { ++setups; }

  // Reports zero growth and writes none of the out-pointer arguments.
  int GetRenderGrowth(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, tagKavoTexture&, int, int, float,
                      float, bool, float*, int, int, int, int, int, int*, int*, int*, int*) override {
    return 0;
  }
  // Touches neither texture and returns 0.
  int Render(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int, tagKavoTexture&,
             tagKavoTexture&, int, int, float, int, float, bool, float*, float*, float*, float*, float*, int, int,
             int, int, int, int, int, int, int) override {
    return 0;
  }

 private:
  zytl::ZyID id_;
  std::wstring name_;
  // Held as members because the interface hands these back by const reference.
  std::string rdn_ = "com.example.test";
  std::wstring path_ = L"/plugins/test.kvpl";
  VersionInfo version_{1, 2, 3, 4};
  std::shared_ptr<PropertyManager> properties_;
  std::shared_ptr<PropertyManager> global_;
  std::shared_ptr<AbstractPluginUITreeNode> ui_;
};

}  // namespace kavo::project::test
