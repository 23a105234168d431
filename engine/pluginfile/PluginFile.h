#pragma once
// One native plug-in library ("*.kvpl"): loads it, reads its description,
// checks its package identity and is from then on the engine's only way to
// talk to it. Every call into the plug-in gets a fresh host record and host
// table on the caller's stack.
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/AbstractPlugin.h"

struct KavoHost;
struct tagKavoAPI;

namespace kavo::project {
class PropertyManager;
class AbstractPluginUITreeNode;
class AbstractPluginInstance;
class AbstractLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::pendrel {

class PluginManager;

class PluginFile {
 public:
  using UINodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;
  using LayerChain = std::vector<std::weak_ptr<project::AbstractLayer>>;

  // Loads the library and sends message 0. Throws std::runtime_error on any
  // failure, after freeing the library (without message 1).
  PluginFile(const std::wstring& path, PluginManager* manager);
  // Message 1 (when message 0 succeeded), then the library is freed.
  ~PluginFile();
  PluginFile(const PluginFile&) = delete;
  PluginFile& operator=(const PluginFile&) = delete;

  // Message 8, at most once per file; true when the plug-in's render set-up
  // succeeded. A failure is not retried.
  bool InitializeShaders() const;

  const zytl::ZyID& ID() const;
  const std::string& ReverseDomainName() const;
  project::AbstractPlugin::PluginType Type() const;
  const std::wstring& Name() const;
  const std::wstring& Keywords() const;
  const std::wstring& Author() const;
  const std::wstring& Copyright() const;
  const std::wstring& CategoryPath() const;
  const project::AbstractPlugin::VersionInfo& Version() const;
  int RequiredFeatures() const;
  int PackageID() const;
  int PackageVersion() const;
  int PackageSubVersion() const;
  // These three build the properties and the tree first (message 2, once).
  const std::shared_ptr<project::PropertyManager>& Properties() const;
  const std::shared_ptr<project::PropertyManager>& GlobalPluginProperties() const;
  const UINodePtr& UI() const;
  UINodePtr CurrentUINode() const;
  void SetCurrentUINode(const UINodePtr& node);
  const std::wstring& Path() const;
  PluginManager* GetPluginManager() const;

  // What the control creators record while the plug-in builds its controls.
  // Scale-based properties: appended, never shortened, exact comparison.
  void RegisterScaleBasedProperty(const std::string& name);
  bool IsScaleBasedProperty(const std::string& name) const;
  const std::vector<std::string>& ScaleBasedProperties() const;
  // The plug-in's own texts, kept as given: they live as long as its library.
  void RegisterParentingChainLayerPicker(const char* name);
  const std::vector<const char*>& ParentingChainLayerPickers() const;
  void AttacheCustomViewerControlToLayerPicker(const char* name);
  std::string GetControlLayerAttachement() const;

  // Translation in the plug-in's context ("Effect_" and the last component
  // of its reverse domain name); n is the plural count.
  std::string Translate(const std::string& text, int n = -1) const;
  std::wstring Translate(const std::wstring& text, int n = -1) const;

 private:
  struct Private;

  void LoadPlugin();
  void ReadPluginMetadata(KavoHost& host, tagKavoAPI& api);
  void CreateAPI(KavoHost& host, tagKavoAPI& api, project::AbstractPluginInstance* instance,
                 lumo::lib::Renderer* renderer, const LayerChain& layers) const;
  // Sends `message` with the host's message field set; an exception thrown
  // out of the plug-in becomes std::runtime_error.
  int SendMessage(KavoHost& host, tagKavoAPI& api, int message) const;
  void InitializeProperties() const;
  void Unload();

  Private* d_;
};

}  // namespace kavo::pendrel
