#pragma once
// The application's built-in colour-curves effect, registered first by the
// plug-in manager. It drives no native library: its controls live here and
// the application draws it itself, so a render through this interface is
// answered as not available.
#include <QString>

#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {

class Curves2DPlugin : public AbstractPlugin2D {
 public:
  static const zytl::ZyID& PluginID();

  // `callbacks` may be null; `logging` is the manager's plug-in logging flag.
  static std::shared_ptr<Curves2DPlugin> Create(AbstractPluginManager::Callbacks* callbacks, unsigned int logging);

  static QString tr(const char* text, const char* disambiguation = nullptr, int n = -1);
  static QString trUtf8(const char* text, const char* disambiguation = nullptr, int n = -1);

  Curves2DPlugin(AbstractPluginManager::Callbacks* callbacks, unsigned int logging);
  ~Curves2DPlugin() override;

  AbstractPluginManager::Callbacks* Callbacks() const { return callbacks_; }
  unsigned int Logging() const { return logging_; }

  const zytl::ZyID& ID() const override;
  const std::string& ReverseDomainName() const override;
  PluginType Type() const override { return Type2D; }
  const std::wstring& Path() const override;
  std::wstring Name() const override;
  std::wstring Keywords() const override;
  std::wstring Author() const override;
  std::wstring Copyright() const override;
  std::wstring CategoryPath() const override;
  const VersionInfo& Version() const override;
  int RequiredFeatures() const override { return 0; }
  const std::shared_ptr<PropertyManager>& Properties(PluginLocation location) const override;
  const std::shared_ptr<PropertyManager>& GlobalProperties() const override;
  const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation location) const override;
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
  bool RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                               const zytl::matl::ZyPoint<2, float>&, bool) override {
    return true;  // no position controls
  }
  void CustomUISetup(Instance*, const char*) override {}
  void CustomUIShutdown(Instance*, const char*) override {}
  void CustomUIRender(Instance*, const char*, int, int, int, double, double, double, double, double, double,
                      bool) override {}
  bool CustomUIMouseEvent(Instance*, const char*, int, MouseEventType, int, int, double, double, double, int, int,
                          double, int, int, int, int, float*, CursorShape*) override {
    return false;
  }
  // The curves handle no keys.
  bool CustomUIKeyEvent(Instance*, const char*, int, KeyEventType, int, std::string) override { return false; }
  bool CustomUIGainFocus(Instance*, const char*, int) override { return false; }
  bool CustomUILoseFocus(Instance*, const char*, int) override { return false; }
  bool CustomUIHasContextMenu(Instance*, int) override { return false; }
  bool CustomUIContextMenu(Instance*, int) override { return false; }

  int GetRenderGrowth(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, tagKavoTexture&, int, int, float,
                      float, bool, float*, int, int, int, int, int, int* growthLeft, int* growthRight,
                      int* growthTop, int* growthBottom) override;
  int Render(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int, tagKavoTexture&,
             tagKavoTexture&, int, int, float, int, float, bool, float*, float*, float*, float*, float*, int, int,
             int, int, int, int, int, int, int) override;

  // Answer of Render: "not available here".
  static constexpr int kRenderNotAvailable = -3;

 private:
  AbstractPluginManager::Callbacks* callbacks_;
  unsigned int logging_;
  std::shared_ptr<PropertyManager> properties_;
  std::shared_ptr<PropertyManager> globalProperties_;
  std::shared_ptr<AbstractPluginUITreeNode> ui_;
};

}  // namespace kavo::project
