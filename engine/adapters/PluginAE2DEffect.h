/*
 * Declares the 2D effect adapter, which can only be built through Create and wraps a shared
 * plug-in file; copies are disabled, and the private constructor only stores the pointer.
 * Descriptive members forward to the file, while several overrides answer fixed values inline: no
 * sync, restore or background work, initialisation always succeeds, IsOFX is false and IsAE is
 * true, and there is no context menu.
 */
#pragma once
// An After Effects-style plug-in file offered to the application as a 2D
// effect. It keeps the file alive, fills the render request, brackets the
// user interface's calls with the GL context they need and converts the
// application's times for the file. No exception of the plug-in or the file
// reaches the application.
#include <memory>

#include "siblings/project/plugins/AbstractPlugin2D.h"

namespace kavo::pendrel {

class AEPluginFile;

class PluginAE2DEffect : public project::AbstractPlugin2D {
 public:
  // The only way to build the adapter; every forwarding member dereferences the file unchecked, so
  // it must be non-null.
  static std::shared_ptr<PluginAE2DEffect> Create(const std::shared_ptr<AEPluginFile>& file);
  ~PluginAE2DEffect() override;
  // Copying is disabled; share the adapter through the pointer Create returns.
  PluginAE2DEffect(const PluginAE2DEffect&) = delete;
  PluginAE2DEffect& operator=(const PluginAE2DEffect&) = delete;

  // The same shared file the adapter forwards every call to.
  const std::shared_ptr<AEPluginFile>& GetPluginFile() const { return file_; }

  const zytl::ZyID& ID() const override;
  const std::string& ReverseDomainName() const override;
  PluginType Type() const override;
  const std::wstring& Path() const override;
  std::wstring Name() const override;
  std::wstring Keywords() const override;
  std::wstring Author() const override;
  std::wstring Copyright() const override;
  std::wstring CategoryPath() const override;
  const VersionInfo& Version() const override;
  int RequiredFeatures() const override;
  // Each first runs the plug-in's parameter set-up; the location is ignored.
  const std::shared_ptr<project::PropertyManager>& Properties(PluginLocation location) const override;
  const std::shared_ptr<project::PropertyManager>& GlobalProperties() const override;
  const std::shared_ptr<project::AbstractPluginUITreeNode>& UI(PluginLocation location) const override;
  void SetupInstance(Instance* instance) override;
  // Runs with the manager's main GL context current; the caller's is current again afterwards.
  void ShutdownInstance(Instance* instance) override;
  void SyncData(Instance*) const override {}
  void SerializeInstanceData(Instance* instance, project::XmlDocument& document, project::XmlNode& node) const override;
  void DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) override;
  void NotifyInstanceRestored(Instance*, const VersionInfo&) const override {}
  // Begin and End only bracket the change at the file; Notify sends it with a render record, which
  // is all zero when there is no engine manager or the instance is not an effect.
  void BeginNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool flag) override;
  void NotifyPropertyChanged(Instance* instance, const char* name, project::ChangeReason reason, bool flag) override;
  void EndNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool flag) override;
  void NotifyBackgroundProcess(Instance*) override {}
  void NotifySetParent(Instance* instance) override;
  bool InitializePlugin(bool) override { return true; }
  project::AbstractPluginManager* PluginManager() const override;
  bool IsOFX() const override { return false; }
  bool IsAE() const override { return true; }
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& fromSize,
                               const zytl::matl::ZyPoint<2, float>& toSize, bool defaultsOnly) override;
  // false when the file throws.
  bool About(bool flag) override;
  // Runs the file's set-up before asking for the name.
  std::string OptionsButtonName() override;
  void Options(Instance* instance) override;
  std::string GetControlLayerAttachement() const override { return std::string(); }
  OverlayMode ViewerOverlayMode(Instance* instance) override;
  // These custom user interface calls do nothing, or answer false, for instances that are not
  // effects.
  void CustomUISetup(Instance* instance, const char* controlName) override;
  void CustomUIShutdown(Instance* instance, const char* controlName) override;
  // The viewport size reaches the file divided by v3.
  void CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth, int viewportHeight,
                      double v1, double v2, double v3, double v4, double v5, double v6, bool flag) override;
  bool CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type,
                          int viewportWidth, int viewportHeight, double v1, double v2, double v3, int i1, int i2,
                          double d, int i3, int i4, int i5, int i6, float* matrix, CursorShape* cursor) override;
  bool CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type, int key,
                        std::string text) override;
  bool CustomUIGainFocus(Instance* instance, const char* controlName, int time) override;
  bool CustomUILoseFocus(Instance* instance, const char* controlName, int time) override;
  bool CustomUIHasContextMenu(Instance*, int) override { return false; }
  bool CustomUIContextMenu(Instance*, int) override { return false; }
  // Null when the file's icon is empty.
  const QIcon* Icon() override;
  // No growth: zeros, 0.
  int GetRenderGrowth(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                      tagKavoTexture& source, int width, int height, float renderScale, float pixelAspectRatio,
                      bool compositionSized, float* transform, int compositionTime, int time, int compositionFrame,
                      int frame, int length, int* growthLeft, int* growthRight, int* growthTop,
                      int* growthBottom) override;
  int Render(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
             unsigned int hostValue, tagKavoTexture& source, tagKavoTexture& output, int width, int height,
             float renderScale, int resolutionMode, float pixelAspectRatio, bool compositionSized, float* transform,
             float* clipMatrix, float* eyeMatrix, float* cameraProjection, float* cameraView, int compositionTime,
             int time, int compositionFrame, int frame, int length, int growthLeft, int growthRight, int growthTop,
             int growthBottom) override;
  // (Render: 0, or the file's code; an exception is logged, the caller's
  // GL context made current again, and 2 answered.)

  // Where add_param puts new controls; neither runs the set-up.
  std::shared_ptr<project::AbstractPluginUITreeNode> CurrentUINode() const;
  void SetCurrentUINode(const std::shared_ptr<project::AbstractPluginUITreeNode>& node);

 private:
  // Only stores the file; reached through Create.
  explicit PluginAE2DEffect(const std::shared_ptr<AEPluginFile>& file);

  // Never reassigned after construction.
  std::shared_ptr<AEPluginFile> file_;
};

}  // namespace kavo::pendrel
