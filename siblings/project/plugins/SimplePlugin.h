#pragma once
// The answers of a plug-in that keeps no per-instance data, belongs to no
// plug-in manager and draws no custom controls: the instance and custom-UI
// operations do nothing, and there are no position controls to rescale.
// `Base` is one of the plug-in kinds (AbstractPlugin2D, ...); the kind's own
// operations and the plug-in's metadata stay with the derived class.
#include <string>
#include <type_traits>

#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

template <class Base>
class SimplePlugin : public Base {
  static_assert(std::is_base_of_v<AbstractPlugin, Base>, "SimplePlugin needs a plug-in kind");

 public:
  using Instance = AbstractPlugin::Instance;
  using VersionInfo = AbstractPlugin::VersionInfo;
  using MouseEventType = AbstractPlugin::MouseEventType;
  using KeyEventType = AbstractPlugin::KeyEventType;
  using CursorShape = AbstractPlugin::CursorShape;

  using Base::Base;

  int RequiredFeatures() const override { return 0; }
  void SetupInstance(Instance*) override {}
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
  bool RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&, const zytl::matl::ZyPoint<2, float>&,
                               bool) override {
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
};

}  // namespace kavo::project
