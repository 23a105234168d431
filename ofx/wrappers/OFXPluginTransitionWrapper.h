#pragma once
// An OpenFX plug-in with a transition context offered to the application as
// a video transition. It holds only a weak link to the plug-in.
#include <memory>

#include "siblings/project/plugins/AbstractPluginVideoTransition.h"

namespace kavo::pendrel::OFX {

class Plugin;
struct OFXWrapperRecord;

class OFXPluginTransitionWrapper : public project::AbstractPluginVideoTransition {
 public:
  explicit OFXPluginTransitionWrapper(std::shared_ptr<Plugin> plugin);
  ~OFXPluginTransitionWrapper() override;
  OFXPluginTransitionWrapper(const OFXPluginTransitionWrapper&) = delete;
  OFXPluginTransitionWrapper& operator=(const OFXPluginTransitionWrapper&) = delete;

  const zytl::ZyID& ID() const override;
  const std::string& ReverseDomainName() const override;
  PluginType Type() const override;
  const std::wstring& Path() const override;
  std::wstring Name() const override;
  std::wstring Keywords() const override;
  std::wstring Author() const override { return std::wstring(); }
  std::wstring Copyright() const override { return std::wstring(); }
  std::wstring CategoryPath() const override;
  const VersionInfo& Version() const override;
  int RequiredFeatures() const override;
  const std::shared_ptr<project::PropertyManager>& Properties(PluginLocation location) const override;
  // OpenFX plug-ins have no global properties: an empty manager.
  const std::shared_ptr<project::PropertyManager>& GlobalProperties() const override;
  const std::shared_ptr<project::AbstractPluginUITreeNode>& UI(PluginLocation location) const override;
  // An OpenFX instance in the transition context as the transition's
  // plug-in data, created here.
  void SetupInstance(Instance* instance) override;
  // Releases it (its destroy action when it was created).
  void ShutdownInstance(Instance* instance) override;
  // The sync-private-data action.
  void SyncData(Instance* instance) const override;
  void SerializeInstanceData(Instance*, project::XmlDocument&, project::XmlNode&) const override {}
  void DeserializeInstanceData(Instance*, unsigned char*, int) override {}
  void NotifyInstanceRestored(Instance*, const VersionInfo&) const override {}
  void BeginNotifyPropertyChanged(Instance*, project::ChangeReason, bool) override {}
  // The instance-changed actions for one changed property.
  void NotifyPropertyChanged(Instance* instance, const char* name, project::ChangeReason reason,
                             bool renderSide) override;
  void EndNotifyPropertyChanged(Instance*, project::ChangeReason, bool) override {}
  void NotifyBackgroundProcess(Instance*) override {}
  void NotifySetParent(Instance*) override {}
  // Loads and describes the plug-in.
  bool InitializePlugin(bool flag) override;
  project::AbstractPluginManager* PluginManager() const override;
  bool IsOFX() const override { return true; }
  bool IsAE() const override { return false; }
  // As the 2D effect's: true when the transition has an OpenFX instance.
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) override;
  // 1 when the instance's plug-in draws an overlay over the viewer.
  OverlayMode ViewerOverlayMode(Instance* instance) override;
  // The viewer overlay's interact actions (custom controls are not served).
  void CustomUISetup(Instance* instance, const char* controlName) override;
  void CustomUIShutdown(Instance* instance, const char* controlName) override;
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
  const QIcon* Icon() override;
  // The transition between `input1` (from) and `input2` (to) at `time`
  // within startTime .. endTime (frames).
  int Render(project::Transition* transition, kavo::lumo::lib::Renderer* renderer, unsigned int hostValue, int i1,
             int i2, tagKavoTexture& input1, tagKavoTexture& input2, tagKavoTexture& output, int width, int height,
             float renderScale, int resolutionMode, float pixelAspectRatio, float* clipMatrix, float* matrix2,
             int time, int startTime, int i3, int endTime) override;

 private:
  std::unique_ptr<OFXWrapperRecord> record_;
};

}  // namespace kavo::pendrel::OFX
