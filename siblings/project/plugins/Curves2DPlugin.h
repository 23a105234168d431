#pragma once
// The application's built-in colour-curves effect, registered first by the
// plug-in manager. It drives no native library: its controls live here and
// the application draws it itself, so a render through this interface is
// answered as not available.
#include <QString>

#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/SimplePlugin.h"

namespace kavo::project {

class Curves2DPlugin : public SimplePlugin<AbstractPlugin2D> {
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
  const std::shared_ptr<PropertyManager>& Properties(PluginLocation location) const override;
  const std::shared_ptr<PropertyManager>& GlobalProperties() const override;
  const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation location) const override;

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
