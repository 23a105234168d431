#pragma once
// A minimal 2D effect for tests: fixed identity and metadata, one property.
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::project::test {

class TestPlugin2D : public AbstractPlugin2D {
 public:
  TestPlugin2D(const std::string& id, std::wstring name)
      : id_(zytl::ZyID::FromString(id)), name_(std::move(name)), properties_(std::make_shared<PropertyManager>()),
        global_(std::make_shared<PropertyManager>()), ui_(PluginUINode::CreateRoot()) {
    properties_->CreateProperty("strength", 50.0f);
  }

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
  int RequiredFeatures() const override { return 0; }
  const std::shared_ptr<PropertyManager>& Properties(PluginLocation) const override { return properties_; }
  const std::shared_ptr<PropertyManager>& GlobalProperties() const override { return global_; }
  const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation) const override { return ui_; }
  void SetupInstance(Instance*) override { ++setups; }
  void ShutdownInstance(Instance*) override {}
  void SyncData(Instance*) const override {}
  void SerializeInstanceData(Instance*, XmlDocument&, XmlNode&) const override {}
  void DeserializeInstanceData(Instance*, unsigned char*, int) override {}
  void NotifyInstanceRestored(Instance*, const VersionInfo&) const override {}
  void BeginNotifyPropertyChanged(Instance*, ChangeReason, bool) override {}
  void NotifyPropertyChanged(Instance*, const char*, ChangeReason, bool) override {}
  void EndNotifyPropertyChanged(Instance*, ChangeReason, bool) override {}
  void NotifyBackgroundProcess(Instance*) override {}
  void NotifySetParent(Instance*) override {}
  bool InitializePlugin(bool) override { return true; }
  AbstractPluginManager* PluginManager() const override { return nullptr; }
  bool IsOFX() const override { return false; }
  bool IsAE() const override { return false; }
  bool RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                               const zytl::matl::ZyPoint<2, float>&, bool) override {
    return true;
  }
  void CustomUISetup(Instance*, const char*) override {}
  void CustomUIShutdown(Instance*, const char*) override {}
  void CustomUIRender(Instance*, const char*, int, int, int, double, double, double, double, double, double,
                      bool) override {}
  bool CustomUIMouseEvent(Instance*, const char*, int, MouseEventType, int, int, double, double, double, int, int,
                          double, int, int, int, int, float*, CursorShape*) override {
    return false;
  }
  bool CustomUIKeyEvent(Instance*, const char*, int, KeyEventType, int, std::string) override { return false; }
  bool CustomUIGainFocus(Instance*, const char*, int) override { return false; }
  bool CustomUILoseFocus(Instance*, const char*, int) override { return false; }
  bool CustomUIHasContextMenu(Instance*, int) override { return false; }
  bool CustomUIContextMenu(Instance*, int) override { return false; }
  int GetRenderGrowth(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, tagKavoTexture&, int, int, float,
                      float, bool, float*, int, int, int, int, int, int*, int*, int*, int*) override {
    return 0;
  }
  int Render(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int, tagKavoTexture&,
             tagKavoTexture&, int, int, float, int, float, bool, float*, float*, float*, float*, float*, int, int,
             int, int, int, int, int, int, int) override {
    return 0;
  }

 private:
  zytl::ZyID id_;
  std::wstring name_;
  std::string rdn_ = "com.example.test";
  std::wstring path_ = L"/plugins/test.kvpl";
  VersionInfo version_{1, 2, 3, 4};
  std::shared_ptr<PropertyManager> properties_;
  std::shared_ptr<PropertyManager> global_;
  std::shared_ptr<AbstractPluginUITreeNode> ui_;
};

}  // namespace kavo::project::test
