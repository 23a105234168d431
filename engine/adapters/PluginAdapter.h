#pragma once
// The part every native adapter shares: each adapter offers one loaded
// plug-in file to the application through the plug-in interface of its kind
// and holds nothing but the file.
#include <exception>
#include <memory>
#include <string>

#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::pendrel {

class PluginFile;

template <class Interface>
class PluginAdapter : public Interface {
 public:
  using Instance = project::AbstractPluginInstance;
  using VersionInfo = project::AbstractPlugin::VersionInfo;
  using PluginLocation = project::AbstractPlugin::PluginLocation;
  using PluginType = project::AbstractPlugin::PluginType;
  using MouseEventType = project::AbstractPlugin::MouseEventType;
  using KeyEventType = project::AbstractPlugin::KeyEventType;
  using CursorShape = project::AbstractPlugin::CursorShape;
  using UINodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;

  ~PluginAdapter() override;
  PluginAdapter(const PluginAdapter&) = delete;
  PluginAdapter& operator=(const PluginAdapter&) = delete;

  const zytl::ZyID& ID() const override;
  const std::string& ReverseDomainName() const override;
  // The kind the plug-in declared, not a constant of the adapter.
  PluginType Type() const override;
  const std::wstring& Path() const override;
  std::wstring Name() const override;
  std::wstring Keywords() const override;
  std::wstring Author() const override;
  std::wstring Copyright() const override;
  std::wstring CategoryPath() const override;
  const VersionInfo& Version() const override;
  int RequiredFeatures() const override;
  // The same set and tree wherever the application shows the plug-in.
  const std::shared_ptr<project::PropertyManager>& Properties(PluginLocation location) const override;
  const std::shared_ptr<project::PropertyManager>& GlobalProperties() const override;
  const UINodePtr& UI(PluginLocation location) const override;
  void SetupInstance(Instance* instance) override;
  // Never lets a failing plug-in reach the application: failures are logged.
  void ShutdownInstance(Instance* instance) override;
  void SyncData(Instance* instance) const override;
  void SerializeInstanceData(Instance* instance, project::XmlDocument& document, project::XmlNode& node) const override;
  void DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) override;
  void NotifyInstanceRestored(Instance* instance, const VersionInfo& savedBy) const override;
  // The visual kinds tell the plug-in where the instance stands at the
  // current time indicator, in a GL context where the renderer's resources
  // live; audio effects without GL work; transitions forward only. The
  // caller's context is current again afterwards, on every way out.
  void BeginNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool inRender) override;
  void NotifyPropertyChanged(Instance* instance, const char* name, project::ChangeReason reason,
                             bool inRender) override;
  void EndNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool inRender) override;
  void NotifyBackgroundProcess(Instance* instance) override;
  void NotifySetParent(Instance* instance) override;
  bool InitializePlugin(bool flag) override;
  project::AbstractPluginManager* PluginManager() const override;
  bool IsOFX() const override;
  bool IsAE() const override;
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) override;
  // Custom controls: instances of another kind are ignored (false). Times
  // are worked out from the instance's layer, clip or transition. Only the
  // 2D effect's focus call changes GL context (the manager's second backup).
  void CustomUISetup(Instance* instance, const char* controlName) override;
  void CustomUIShutdown(Instance* instance, const char* controlName) override;
  void CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth, int viewportHeight,
                      double v1, double v2, double v3, double v4, double v5, double v6, bool flag) override;
  bool CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type, int viewportWidth,
                          int viewportHeight, double v1, double v2, double v3, int i1, int i2, double d, int i3, int i4,
                          int i5, int i6, float* matrix, CursorShape* cursor) override;
  bool CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type, int key,
                        std::string text) override;
  bool CustomUIGainFocus(Instance* instance, const char* controlName, int time) override;
  bool CustomUILoseFocus(Instance* instance, const char* controlName, int time) override;
  bool CustomUIHasContextMenu(Instance* instance, int time) override;
  bool CustomUIContextMenu(Instance* instance, int time) override;

  // The node under which the plug-in's next controls are created.
  UINodePtr CurrentUINode() const;
  void SetCurrentUINode(const UINodePtr& node);

 protected:
  explicit PluginAdapter(const std::shared_ptr<PluginFile>& file);

  const std::shared_ptr<PluginFile>& File() const { return file_; }
  // The shutdown of the visual kinds: message 4 in the manager's first
  // backup GL context, the caller's context restored afterwards.
  void ShutdownInstanceInBackupContext(Instance* instance);
  // Logs what a plug-in threw where the application must not see it.
  void LogSwallowed(const char* call, const std::exception* e) const;

 private:
  std::shared_ptr<PluginFile> file_;
};

}  // namespace kavo::pendrel
