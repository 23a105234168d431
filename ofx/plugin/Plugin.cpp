/*
 * Holds one OpenFX plug-in of a package: its identity copied from the binary's record, its effect
 * descriptor, the clips, cameras and lights it defines, its contexts and its live instances, all
 * kept in a Plugin_Impl. LoadAndDescribe drives the lifecycle: it locks the descriptor cache,
 * sends load and describe through CallPluginMainEntry, builds and orders the contexts, and picks
 * the transition, timeline and composition contexts. ContextFor, PropertiesFor and UIFor later
 * hand those contexts out. Many getters answer from the descriptor cache while it is valid. Unload
 * destroys the surviving instances, sends unload and drops the record.
 */
#include "ofx/plugin/Plugin.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/LightsDescriptor.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/DefinedObjects.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/GLContextRestore.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/LeftOutReasons.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/plugin/PluginIdentity.h"
#include "ofxImageEffect.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"

namespace kavo::pendrel::OFX {

// Lives only behind Plugin::d_. Its descriptor, parameters and defined objects are the objects the
// plug-in fills through the effect handle during describe.
struct Plugin_Impl {
  Plugin_Impl(Plugin* ownerIn, PluginPackage* packageIn, OfxPlugin* recordIn, bool verboseIn)
      : owner(ownerIn),
        package(packageIn),
        record(recordIn),
        verbose(verboseIn),
        descriptor(packageIn != nullptr ? packageIn->NarrowBundlePath() : std::string()) {}

  Plugin* owner;
  PluginPackage* package;
  // Owned by the binary: a plug-in may free it when it unloads, so only
  // setHost and mainEntry are reached through it, and only while it is set.
  OfxPlugin* record;
  // What identifies the plug-in, copied from the record when it was made.
  std::string pluginApi;
  int apiVersion = 0;
  unsigned int versionMajor = 0;
  unsigned int versionMinor = 0;
  std::wstring bundlePath;
  zytl::ZyID effectID;
  zytl::ZyID transitionID;
  std::string identifier;
  std::wstring displayName;
  std::wstring keywords;
  std::wstring wideIdentifier;
  std::wstring description;
  std::wstring categoryPath;
  // Always four numbers; RefreshPluginInfo pads a shorter descriptor version with zeros.
  std::array<int, 4> version{{0, 0, 0, 0}};
  // Read from the bundle; the icon is made from it on first use, once a
  // GUI application exists (pixmaps need one).
  QImage iconImage;
  QIcon icon;
  std::vector<zytl::ZyID> aliases;
  bool verbose;
  bool enabled = true;
  bool superseded = false;
  bool loaded = false;
  // Set only after describe answers kOfxStatOK, and never cleared.
  bool described = false;
  // Why enabled was cleared while loading or describing; empty otherwise.
  std::string disabledReason;
  EffectDescriptor descriptor;
  ParamSet parameters;
  DefinedObjects defined;
  // Holds only the four contexts the host offers, ordered by ContextRank from largest to smallest.
  // The three chosen contexts below point into this list or are null.
  std::vector<std::shared_ptr<PluginContext>> contexts;
  std::shared_ptr<PluginContext> transitionContext;
  std::shared_ptr<PluginContext> timelineContext;
  std::shared_ptr<PluginContext> compositionContext;
  std::shared_ptr<OpenGLContextManager> contextManager;
  DescriptorCacheRecord cache;
  // Guards only the instances list, never the plug-in calls.
  std::mutex instancesMutex;
  // Weak pointers, so the plug-in never keeps an instance alive. Expired ones are dropped in
  // NewInstance, and Unload destroys those still alive.
  std::vector<std::weak_ptr<PluginContextInstance>> instances;
};

namespace {

// Empty pointers returned by reference when no context fits. Being static, the references stay
// valid after the call returns.
const std::shared_ptr<project::PropertyManager> kNoProperties;
const std::shared_ptr<project::AbstractPluginUITreeNode> kNoTree;

// What a plug-in last threw on this thread; the reason a load or describe
// failed names it.
thread_local std::string t_lastPluginException;

// Null when the plug-in or its package is missing, and EntryPointMark then does nothing.
PluginManagerServices* ManagerOf(const Plugin* plugin) {
  return plugin != nullptr && plugin->Package() != nullptr ? plugin->Package()->Manager() : nullptr;
}

// Marks the calling thread as inside a plug-in while it lives.
class EntryPointMark {
 public:
  explicit EntryPointMark(PluginManagerServices* manager) : manager_(manager) {
    if (manager_ != nullptr) manager_->SetInOFXPluginEntryPoint(true);
  }
  // Clearing the mark never lets an exception out of the destructor.
  ~EntryPointMark() {
    if (manager_ == nullptr) return;
    try {
      manager_->SetInOFXPluginEntryPoint(false);
    } catch (...) {
    }
  }
  EntryPointMark(const EntryPointMark&) = delete;
  EntryPointMark& operator=(const EntryPointMark&) = delete;

 private:
  PluginManagerServices* manager_;
};


// The enum's numeric value; the sort in LoadAndDescribe moves larger ranks earlier.
int ContextRank(Properties::ContextType context) { return static_cast<int>(context); }

}  // namespace

// Without a record the identifier stays empty and no cache is set up, but RefreshPluginInfo still
// runs.
Plugin::Plugin(PluginPackage* package, OfxPlugin* record, bool verbose)
    : d_(std::make_unique<Plugin_Impl>(this, package, record, verbose)) {
  if (record != nullptr) {
    if (record->pluginIdentifier != nullptr) d_->identifier = record->pluginIdentifier;
    if (record->pluginApi != nullptr) d_->pluginApi = record->pluginApi;
    d_->apiVersion = record->apiVersion;
    d_->versionMajor = record->pluginVersionMajor;
    d_->versionMinor = record->pluginVersionMinor;
    std::string folder;
    int64_t time = 0;
    int64_t size = 0;
    if (package != nullptr) {
      // No package cache, no descriptor cache: the caller keeps the host
      // out of program data.
      if (!package->CacheRecord().cacheFile.empty()) folder = OFXDescriptorCacheFolder();
      // Without a package, time and size stay 0 and the folder stays empty.
      time = package->CacheRecord().modifiedTime;
      size = package->CacheRecord().size;
    }
    InitDescriptorCache(d_->cache, d_->identifier, d_->versionMajor, d_->versionMinor, time, size, folder,
                        package != nullptr ? package->CacheLockWait() : kCacheLockWait);
    // Gives Version() the record's numbers before the plug-in is described, so the icon and
    // version text exist from the start.
    d_->descriptor.SetVersion({static_cast<int>(d_->versionMajor), static_cast<int>(d_->versionMinor)});
  }
  d_->contextManager = OpenGLContextManager::Instance();
  RefreshPluginInfo();
}

// Releases the caller's GL context while the plug-in unloads and its objects are destroyed, then
// makes the same context current again. Exceptions from either step are swallowed so the
// destructor always finishes.
Plugin::~Plugin() {
  if (!d_) return;
  const kavo::platform::GLContextHandles saved = kavo::platform::CurrentGLContext();
  try {
    if (saved.context != nullptr) kavo::platform::ReleaseGLContext();
    Unload();
  } catch (...) {
  }
  d_.reset();
  try {
    if (saved.context != nullptr) OpenGLContext(saved, false).MakeCurrent();
  } catch (...) {
  }
}

// --- identity --------------------------------------------------------------

PluginPackage* Plugin::Package() const { return d_->package; }
OfxPlugin* Plugin::Record() const { return d_->record; }
const std::string& Plugin::Identifier() const { return d_->identifier; }
const std::string& Plugin::PluginApi() const { return d_->pluginApi; }
int Plugin::ApiVersion() const { return d_->apiVersion; }
unsigned int Plugin::VersionMajor() const { return d_->versionMajor; }
unsigned int Plugin::VersionMinor() const { return d_->versionMinor; }
const zytl::ZyID& Plugin::EffectID() const { return d_->effectID; }
const zytl::ZyID& Plugin::TransitionID() const { return d_->transitionID; }
const std::vector<zytl::ZyID>& Plugin::Aliases() const { return d_->aliases; }
const std::wstring& Plugin::BundlePath() const { return d_->bundlePath; }
const std::wstring& Plugin::WideIdentifier() const { return d_->wideIdentifier; }
// While the cache is valid the name comes from it, so a plug-in never loaded still shows its name.
// The Live variants below always read the descriptor.
std::wstring Plugin::DisplayName() const { return d_->cache.valid ? d_->cache.displayName : d_->displayName; }
std::wstring Plugin::Keywords() const { return d_->cache.valid ? d_->cache.keywords : d_->keywords; }
std::wstring Plugin::CategoryPath() const {
  // A superseded plug-in shows "Hidden" even when its category comes from the cache.
  if (d_->cache.valid) return d_->superseded ? std::wstring(L"Hidden") : d_->cache.categoryPath;
  return d_->categoryPath;
}
std::wstring Plugin::LiveDisplayName() const { return d_->displayName; }
std::wstring Plugin::LiveKeywords() const { return d_->keywords; }
std::wstring Plugin::LiveCategoryPath() const { return d_->categoryPath; }
std::wstring Plugin::Description() const { return d_->description; }
std::array<int, 4> Plugin::VersionNumbers() const { return d_->version; }
const QImage& Plugin::IconImage() const { return d_->iconImage; }

// Built lazily and only when the application object is a QGuiApplication, because a pixmap needs
// one. The result is null while there is no image.
const QIcon* Plugin::Icon() const {
  if (d_->icon.isNull() && !d_->iconImage.isNull() &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    d_->icon = QIcon(QPixmap::fromImage(d_->iconImage));
  }
  return d_->icon.isNull() ? nullptr : &d_->icon;
}

// Runs once in the constructor, before describe, and again after a successful describe. The second
// run takes the labels, keywords, grouping and version from what the plug-in set.
void Plugin::RefreshPluginInfo() {
  if (d_->package != nullptr) d_->bundlePath = d_->package->BundlePath();
  const unsigned int major = VersionMajor();
  // Both IDs come from the identifier and the major version and differ only in the transition
  // flag, so a minor version change keeps the same IDs.
  d_->effectID = PluginZyID(d_->identifier, major, false);
  d_->transitionID = PluginZyID(d_->identifier, major, true);
  d_->aliases = PluginAliases(d_->identifier, major);
  const EffectDescriptor& descriptor = d_->descriptor;
  d_->displayName = DisplayNameFrom(descriptor.Label(), descriptor.LongLabel(), descriptor.ShortLabel());
  d_->keywords = KeywordsFrom(descriptor.Keywords(), d_->identifier);
  d_->wideIdentifier.assign(d_->identifier.begin(), d_->identifier.end());
  for (wchar_t& c : d_->wideIdentifier) c = static_cast<wchar_t>(static_cast<unsigned char>(c));
  d_->description = kavo::platform::Utf8ToWide(descriptor.Description());
  d_->categoryPath = CategoryPathFrom(descriptor.Grouping(), d_->superseded);
  const std::vector<int>& version = descriptor.Version();
  // A descriptor version of {3} becomes {3, 0, 0, 0}, and anything past four numbers is ignored.
  for (std::size_t i = 0; i < 4; ++i) d_->version[i] = i < version.size() ? version[i] : 0;
  // The identifier names a file in the bundle: never one outside it.
  if (d_->package != nullptr && IsSafeFileIdentifier(d_->identifier)) {
    const std::string path =
        d_->package->NarrowBundlePath() + "/Contents/Resources/" + d_->identifier + ".png";
    std::error_code ec;
    QImage image;
    // The error_code form of is_regular_file does not throw. The stored image changes only when
    // loading succeeds, so a failed load keeps the earlier icon.
    if (std::filesystem::is_regular_file(path, ec) && image.load(QString::fromStdString(path))) {
      d_->iconImage = image;
      // Clearing the icon makes Icon() build it again from the new image.
      d_->icon = QIcon();
    }
  }
}

// --- state -----------------------------------------------------------------

bool Plugin::IsEnabled() const { return d_->enabled; }
const std::string& Plugin::DisabledReason() const { return d_->disabledReason; }
void Plugin::SetEnabled(bool enabled) { d_->enabled = enabled; }
bool Plugin::IsSuperseded() const { return d_->superseded; }
void Plugin::SetSuperseded(bool superseded) {
  d_->superseded = superseded;
  // The live category path is recomputed at once; the cached path is swapped for "Hidden" in
  // CategoryPath.
  d_->categoryPath = CategoryPathFrom(d_->descriptor.Grouping(), superseded);
}
bool Plugin::IsLoaded() const { return d_->loaded; }
bool Plugin::IsDescribed() const { return d_->described; }
bool Plugin::IsDescribedFromCache() const { return d_->cache.valid; }
const DescriptorCacheRecord& Plugin::DescriptorCache() const { return d_->cache; }

bool Plugin::SupportsTimelineEffects() const {
  return d_->cache.valid ? d_->cache.supportsTimelineEffects : d_->timelineContext != nullptr;
}
// Outside the cache, a timeline context alone is enough for composition, in line with
// ChooseContext falling back to it.
bool Plugin::SupportsCompositionEffects() const {
  return d_->cache.valid ? d_->cache.supportsCompositionEffects
                         : (d_->compositionContext != nullptr || d_->timelineContext != nullptr);
}
bool Plugin::SupportsTransitions() const {
  return d_->cache.valid ? d_->cache.supportsTransitions : d_->transitionContext != nullptr;
}

EffectDescriptor& Plugin::Descriptor() { return d_->descriptor; }
const std::vector<std::shared_ptr<ClipDescriptor>>& Plugin::Clips() const { return d_->defined.clips; }
const std::vector<std::shared_ptr<CameraDescriptor>>& Plugin::Cameras() const { return d_->defined.cameras; }
const std::vector<std::shared_ptr<LightsDescriptor>>& Plugin::Lights() const { return d_->defined.lights; }
const std::vector<std::shared_ptr<PluginContext>>& Plugin::Contexts() const { return d_->contexts; }
std::shared_ptr<PluginContext> Plugin::TransitionContext() const { return d_->transitionContext; }
std::shared_ptr<PluginContext> Plugin::TimelineContext() const { return d_->timelineContext; }
std::shared_ptr<PluginContext> Plugin::CompositionContext() const { return d_->compositionContext; }

// --- actions ---------------------------------------------------------------

OfxStatus Plugin::CallPluginMainEntry(Plugin* plugin, const char* action, const void* handle,
                                      OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  // Without a record or entry point nothing is called and the answer is kOfxStatErrFatal, just as
  // after an exception.
  if (plugin == nullptr || plugin->Record() == nullptr || plugin->Record()->mainEntry == nullptr) {
    return kOfxStatErrFatal;
  }
  // The mark is built first and destroyed last, so the GL context is put back while the thread
  // still counts as inside the plug-in.
  const EntryPointMark mark(ManagerOf(plugin));
  const GLContextRestore restore;
  try {
    return plugin->Record()->mainEntry(action, handle, inArgs, outArgs);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "Plugin exception: %s\n\t%s\n", plugin->Identifier().c_str(), e.what());
    // Thread-local, so a plug-in call on another thread cannot replace the text a load or describe
    // on this thread reports.
    t_lastPluginException = e.what();
  } catch (...) {
    std::fprintf(stdout, "Plugin exception: %s\n", plugin->Identifier().c_str());
    t_lastPluginException = "an exception";
  }
  std::fflush(stdout);
  return kOfxStatErrFatal;
}

// Prints only for a plug-in created verbose. The context name is optional.
void Plugin::ReportFailedAction(const char* action, const char* context, OfxStatus status) const {
  if (!d_->verbose) return;
  if (context != nullptr) {
    std::fprintf(stdout, "%s: %s failed in %s, status %d\n", d_->identifier.c_str(), action, context, status);
  } else {
    std::fprintf(stdout, "%s: %s failed, status %d\n", d_->identifier.c_str(), action, status);
  }
  std::fflush(stdout);
}

// Returns at once when disabled (false) or already described (true). Every failure below clears
// enabled and stores a reason, so later calls return false without calling the plug-in again.
bool Plugin::LoadAndDescribe() {
  if (!d_->enabled || d_->described) return d_->described && d_->enabled;
  // After Unload the record is null and loaded is false, which keeps the plug-in from being loaded
  // a second time.
  if (!d_->loaded && d_->record == nullptr) {
    // Unloaded before: its record may be freed, and is not asked for again.
    d_->enabled = false;
    d_->disabledReason = "it was unloaded and is not loaded again";
    return false;
  }
  if (d_->verbose) {
    std::fprintf(stdout, "%s\n", d_->identifier.c_str());
    std::fflush(stdout);
  }
  // The marker below is this process's while the lock lives.
  const CacheFileLock lock = LockDescriptorCache(
      d_->cache, d_->package != nullptr ? d_->package->CacheLockWait() : kCacheLockWait);
  if (d_->cache.valid && !d_->cache.SupportsAnything()) {
    // Another process answered while this one waited: a crash inside the
    // plug-in, or no use for it.
    d_->enabled = false;
    d_->disabledReason = "its descriptor cache records no use for it";
    return false;
  }
  // While the cache is not valid: the crash marker, supporting nothing.
  d_->cache.UpdateFromPlugin(*this);

  if (!d_->loaded) {
    // Cleared before each call so that a failure is never blamed on text from an earlier call.
    t_lastPluginException.clear();
    const OfxStatus status = CallPluginMainEntry(this, kOfxActionLoad, nullptr, nullptr, nullptr);
    // Only an answer of success or "do as you would" counts as loaded.
    if (status == kOfxStatOK || status == kOfxStatReplyDefault) d_->loaded = true;
    if (!d_->loaded) {
      ReportFailedAction(kOfxActionLoad, nullptr, status);
      d_->enabled = false;
      d_->disabledReason = ActionFailureReason(kOfxActionLoad, status, t_lastPluginException);
      return false;
    }
  }

  t_lastPluginException.clear();
  // The plug-in itself is the effect handle for describe. Only kOfxStatOK counts here, whereas
  // load also accepts kOfxStatReplyDefault.
  const OfxStatus described = CallPluginMainEntry(this, kOfxActionDescribe, EffectHandleOf(this), nullptr, nullptr);
  if (described != kOfxStatOK) {
    ReportFailedAction(kOfxActionDescribe, nullptr, described);
    d_->enabled = false;
    d_->disabledReason = ActionFailureReason(kOfxActionDescribe, described, t_lastPluginException);
  } else {
    d_->described = true;
    // The overlay's status is kept in the interact and does not affect whether the plug-in is
    // enabled.
    d_->descriptor.Overlay().Describe(d_->identifier);
    d_->contexts.clear();
    RefreshPluginInfo();
    // The plug-in's order is kept for contexts the sort ranks equal.
    for (Properties::ContextType context : d_->descriptor.SupportedContexts()) {
      if (context == Properties::ContextGenerator || context == Properties::ContextFilter ||
          context == Properties::ContextTransition || context == Properties::ContextGeneral) {
        d_->contexts.push_back(std::make_shared<PluginContext>(this, context));
      }
    }
    // Stable insertion sort, General first (std::stable_sort's buffer trips
    // GCC 12's AddressSanitizer with a false alloc-dealloc mismatch).
    for (std::size_t i = 1; i < d_->contexts.size(); ++i) {
      // A pair is swapped only when the earlier rank is smaller, so equal ranks keep their order.
      // For example, ranks 1, 3, 2 become 3, 2, 1.
      for (std::size_t j = i; j > 0 && ContextRank(d_->contexts[j - 1]->Context()) <
                                           ContextRank(d_->contexts[j]->Context());
           --j) {
        std::swap(d_->contexts[j - 1], d_->contexts[j]);
      }
    }

    for (const auto& context : d_->contexts) {
      // The && order means only transition contexts are described in context here, and the first
      // one that works with no required camera is taken.
      if (context->Context() == Properties::ContextTransition && context->DescribeInContext() &&
          context->HasOnlyOptionalCameras()) {
        d_->transitionContext = context;
        break;
      }
    }
    // Identifiers with this prefix take the first filter or generator context without describing
    // it.
    const bool planarTracker = d_->identifier.rfind("com.borisfx.ofx.mocha", 0) == 0;
    for (const auto& context : d_->contexts) {
      if (context->Context() != Properties::ContextFilter && context->Context() != Properties::ContextGenerator)
        continue;
      if (planarTracker || (context->DescribeInContext() && context->HasOnlyOptionalCameras())) {
        d_->timelineContext = context;
        break;
      }
    }
    for (const auto& context : d_->contexts) {
      if (context->Context() != Properties::ContextGeneral && context->Context() != Properties::ContextFilter &&
          context->Context() != Properties::ContextGenerator)
        continue;
      // Once a timeline context exists, the first general, filter or generator context is taken
      // without DescribeInContext being called on it. ChooseContext checks DescribeInContext again
      // before using it for composition.
      if (d_->timelineContext != nullptr || context->DescribeInContext()) {
        d_->compositionContext = context;
        break;
      }
    }

    // A valid cache decides; otherwise at least one chosen context must exist.
    const bool usable = d_->cache.valid ? (d_->cache.supportsCompositionEffects ||
                                           d_->cache.supportsTimelineEffects || d_->cache.supportsTransitions)
                                        : (d_->transitionContext != nullptr || d_->timelineContext != nullptr ||
                                           d_->compositionContext != nullptr);
    if (!usable) {
      d_->enabled = false;
      d_->disabledReason =
          d_->cache.valid ? "its descriptor cache records no use for it" : UnusableContextsReason(*this);
    }
  }
  // Reached after describe whether it succeeded or not; a failed load returns earlier without it.
  d_->cache.UpdateFromPlugin(*this);
  return d_->described && d_->enabled;
}

void Plugin::Unload() {
  if (!d_->loaded) return;
  // Describing first lets the cache record the plug-in before it unloads.
  if (!d_->described) LoadAndDescribe();
  std::vector<std::weak_ptr<PluginContextInstance>> instances;
  {
    std::lock_guard<std::mutex> lock(d_->instancesMutex);
    // The list is swapped out under the lock and the instances are destroyed after it, so the
    // mutex is not held while they are destroyed.
    instances.swap(d_->instances);
  }
  for (const auto& weak : instances)
    if (auto instance = weak.lock()) instance->DestroyInstance();
  // The unload status is ignored. The plug-in counts as unloaded and loses its record either way,
  // and LoadAndDescribe then refuses to load it again.
  CallPluginMainEntry(this, kOfxActionUnload, nullptr, nullptr, nullptr);
  d_->loaded = false;
  // Plug-ins built on the common support library delete their record here.
  d_->record = nullptr;
}

std::shared_ptr<PluginContextInstance> Plugin::NewInstance(project::AbstractPluginInstance* projectInstance) {
  project::AbstractPluginManager* manager = projectInstance != nullptr ? projectInstance->PluginManager() : nullptr;
  auto instance = std::make_shared<PluginContextInstance>(manager, ManagerOf(this), projectInstance);
  {
    std::lock_guard<std::mutex> lock(d_->instancesMutex);
    auto& instances = d_->instances;
    // Expired entries are pruned on each new instance, so the list holds no more dead pointers
    // than instances died since the last call.
    instances.erase(std::remove_if(instances.begin(), instances.end(), [](const auto& i) { return i.expired(); }),
                    instances.end());
    instances.push_back(instance);
  }
  // The project instance receives the owning pointer; the plug-in keeps only a weak one.
  if (projectInstance != nullptr) projectInstance->SetPluginData(instance);
  return instance;
}

// A timeline falls back to the composition context. Composition uses its own context only if that
// context describes in context, and otherwise falls back to the timeline context. A transition has
// no fallback, and any other kind gives null.
std::shared_ptr<PluginContext> Plugin::ChooseContext(int kind) {
  switch (kind) {
    case KindTimeline:
      return d_->timelineContext != nullptr ? d_->timelineContext : d_->compositionContext;
    case KindComposition:
      if (d_->compositionContext != nullptr && d_->compositionContext->DescribeInContext())
        return d_->compositionContext;
      return d_->timelineContext;
    case KindTransition:
      return d_->transitionContext;
    default:
      return nullptr;
  }
}

// Describes the plug-in first, so the chosen contexts are set; the result can still be null.
std::shared_ptr<PluginContext> Plugin::ContextFor(int kind) {
  LoadAndDescribe();
  return ChooseContext(kind);
}

const std::shared_ptr<project::PropertyManager>& Plugin::PropertiesFor(int kind) {
  LoadAndDescribe();
  // Any other kind gets the plug-in-level parameters filled during describe.
  if (kind != KindTimeline && kind != KindComposition && kind != KindTransition)
    return d_->parameters.GetPropertyManager();
  const std::shared_ptr<PluginContext> context = ChooseContext(kind);
  if (context == nullptr) return kNoProperties;
  // The chosen context is described in context before its parameters are read, so the property
  // manager reflects that context.
  context->DescribeInContext();
  return context->GetParamSet().GetPropertyManager();
}

const std::shared_ptr<project::AbstractPluginUITreeNode>& Plugin::UIFor(int kind) {
  LoadAndDescribe();
  // Unlike PropertiesFor, this returns the context's tree without calling DescribeInContext on it.
  if (kind != KindTimeline && kind != KindComposition && kind != KindTransition)
    return d_->parameters.GetTreeRoot();
  const std::shared_ptr<PluginContext> context = ChooseContext(kind);
  if (context == nullptr) return kNoTree;
  return context->GetParamSet().GetTreeRoot();
}

// --- descriptor handle -----------------------------------------------------

AbstractOFXPropertySet& Plugin::GetPropertySet() { return d_->descriptor; }
ParamSet& Plugin::GetParamSet() { return d_->parameters; }

// Each define entry appends to the plug-in-level defined objects, which the contexts are separate
// from.
OfxStatus Plugin::ClipDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.ClipDefine(name, propertySet);
}

OfxStatus Plugin::CameraDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.CameraDefine(name, propertySet);
}

OfxStatus Plugin::LightsDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.LightsDefine(name, propertySet);
}

}  // namespace kavo::pendrel::OFX
