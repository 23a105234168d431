#pragma once
// One OpenFX image-effect plug-in of a package: the record its binary
// returned, how it appears in the application (identifiers, names,
// category, icon), its load and describe actions, the contexts the host
// offers it in, and the one route by which every action reaches it.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "ofx/plugin/ImageEffect.h"
#include "ofxCore.h"

class QIcon;
class QImage;

namespace kavo::project {
class AbstractPluginInstance;
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class CameraDescriptor;
class ClipDescriptor;
class EffectDescriptor;
class LightsDescriptor;
class PluginContext;
class PluginContextInstance;
class PluginPackage;
struct DescriptorCacheRecord;
struct Plugin_Impl;

// The uses the wrappers ask a plug-in for.
enum PluginKind : int { KindTimeline = 0, KindComposition = 1, KindTransition = 2 };

class Plugin : public ImageEffect {
 public:
  // `record` belongs to the package's binary and lives while it is loaded,
  // at most until the plug-in is unloaded; what identifies the plug-in is
  // copied from it here. `package` may be null (no bundle, no cache).
  Plugin(PluginPackage* package, OfxPlugin* record, bool verbose);
  // Unloads with no GL context current, then restores the caller's.
  ~Plugin() override;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // --- identity ---
  PluginPackage* Package() const;
  // Null once the plug-in was unloaded: it may have freed the record.
  OfxPlugin* Record() const;
  const std::string& Identifier() const override;
  const std::string& PluginApi() const;
  int ApiVersion() const;
  unsigned int VersionMajor() const;
  unsigned int VersionMinor() const;
  const zytl::ZyID& EffectID() const;
  const zytl::ZyID& TransitionID() const;
  // Older effect identifiers this plug-in answers for.
  const std::vector<zytl::ZyID>& Aliases() const;
  const std::wstring& BundlePath() const;
  const std::wstring& WideIdentifier() const;
  // From the descriptor cache while it is valid, else as described.
  std::wstring DisplayName() const override;
  std::wstring Keywords() const;
  std::wstring CategoryPath() const;
  // As described, whatever the cache says.
  std::wstring LiveDisplayName() const;
  std::wstring LiveKeywords() const;
  std::wstring LiveCategoryPath() const;
  std::wstring Description() const;
  // Major, minor, micro, build.
  std::array<int, 4> VersionNumbers() const;
  // Null when the bundle has none (or no GUI application runs).
  const QIcon* Icon() const;
  // The picture read from the bundle; null when there is none.
  const QImage& IconImage() const;

  // --- state ---
  // Cleared when another plug-in of the same identifier and major version
  // wins, or the plug-in proves unusable.
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  // Why loading or describing cleared enabled ("OfxActionDescribe answered
  // kOfxStatFailed (1)"); empty when they did not.
  const std::string& DisabledReason() const;
  // An older major version beside a newer one: kept, but not listed.
  bool IsSuperseded() const;
  void SetSuperseded(bool superseded);
  bool IsLoaded() const;
  bool IsDescribed() const;
  bool IsUsable() const { return IsEnabled() && !IsSuperseded(); }
  // Registered from the descriptor cache, without any action sent.
  bool IsDescribedFromCache() const;
  const DescriptorCacheRecord& DescriptorCache() const;
  // The uses: from the valid cache, else from the chosen contexts.
  bool SupportsTimelineEffects() const;
  bool SupportsCompositionEffects() const;
  bool SupportsTransitions() const;
  bool SupportsAnyContext() const {
    return SupportsTimelineEffects() || SupportsCompositionEffects() || SupportsTransitions();
  }

  // --- described objects ---
  EffectDescriptor& Descriptor();
  const std::vector<std::shared_ptr<ClipDescriptor>>& Clips() const;
  const std::vector<std::shared_ptr<CameraDescriptor>>& Cameras() const;
  const std::vector<std::shared_ptr<LightsDescriptor>>& Lights() const;
  const std::vector<std::shared_ptr<PluginContext>>& Contexts() const;
  std::shared_ptr<PluginContext> TransitionContext() const;
  std::shared_ptr<PluginContext> TimelineContext() const;
  std::shared_ptr<PluginContext> CompositionContext() const;

  // --- actions ---
  // Loads and describes once and chooses the contexts; true when described
  // and enabled. A plug-in found unusable is never called again.
  bool LoadAndDescribe();
  // Destroys every live instance, then sends "OfxActionUnload", when the
  // plug-in is loaded; nothing otherwise. The plug-in is not loaded again.
  void Unload();
  // An OpenFX instance for the project's effect instance, handed to it as
  // its plug-in data (the project instance keeps it alive). No action is
  // sent. `projectInstance` may be null (nothing keeps the instance then).
  std::shared_ptr<PluginContextInstance> NewInstance(project::AbstractPluginInstance* projectInstance);
  // The only way an action reaches a plug-in. Marks the calling thread as
  // inside a plug-in for the manager, and gives the caller its GL context
  // back however the call ends. An exception out of the plug-in is reported
  // and answers kOfxStatErrFatal.
  static OfxStatus CallPluginMainEntry(Plugin* plugin, const char* action, const void* handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
  // When verbose: one line on standard output naming the plug-in, the
  // action that failed, its context (null for none) and its status.
  void ReportFailedAction(const char* action, const char* context, OfxStatus status) const;

  // The context used for `kind` (KindTimeline, KindComposition,
  // KindTransition); empty when there is none. Loads and describes first.
  std::shared_ptr<PluginContext> ContextFor(int kind);
  // That context's parameters, described in its context; for another kind
  // the plug-in's own. Empty when there is no such context.
  const std::shared_ptr<project::PropertyManager>& PropertiesFor(int kind);
  // The control tree of the same choice, not described in context.
  const std::shared_ptr<project::AbstractPluginUITreeNode>& UIFor(int kind);

  // Renders of plug-ins that are not thread safe hold this.
  std::mutex& RenderMutex() { return renderMutex_; }

  // --- as the descriptor handle the plug-in fills while described ---
  AbstractOFXPropertySet& GetPropertySet() override;
  ParamSet& GetParamSet() override;
  OfxStatus ClipDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus CameraDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus LightsDefine(const char* name, OfxPropertySetHandle* propertySet) override;

 private:
  void RefreshPluginInfo();
  std::shared_ptr<PluginContext> ChooseContext(int kind);

  std::unique_ptr<Plugin_Impl> d_;
  std::mutex renderMutex_;
};

}  // namespace kavo::pendrel::OFX
