// The manager's side of OpenFX discovery.
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginManagerPrivate.h"
#include "ofx/packages/ScanOFXPluginFolders.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/wrappers/OFXPlugin2DEffectWrapper.h"
#include "ofx/wrappers/OFXPluginTransitionWrapper.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {

namespace {

using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
using PluginPtr = std::shared_ptr<OFX::Plugin>;

// Why a plug-in was left out at this start.
struct LeftOut {
  std::string reason;
  // Only because another plug-in won: it still counts for its package, so
  // that the next start opens the binary and settles again (the winner may
  // be gone by then).
  bool outranked = false;
  // Decided from a cache an earlier start wrote: information, not an error.
  bool fromCache = false;
};
using LeftOutMap = std::map<const OFX::Plugin*, LeftOut>;

std::string VersionText(const OFX::Plugin& plugin) {
  return std::to_string(plugin.VersionMajor()) + "." + std::to_string(plugin.VersionMinor());
}

std::wstring BundleText(const std::wstring& bundle) { return L"OpenFX bundle " + kavo::platform::ShownFileName(bundle); }

std::wstring PluginText(const OFX::Plugin& plugin) {
  return L"OpenFX plug-in " + Utf8ToWide(plugin.Identifier()) + L" " + Utf8ToWide(VersionText(plugin)) + L" (" +
         kavo::platform::ShownFileName(plugin.BundlePath()) + L")";
}

// Newest first within one identifier; otherwise the order of the scan. Of
// one major version only the first stays enabled; the others are left out
// as outranked by it.
void SettleVersions(std::vector<PluginPtr>& plugins, LeftOutMap& leftOut) {
  // Stable by the scan position (std::stable_sort's buffer trips GCC 12's
  // AddressSanitizer with a false alloc-dealloc mismatch).
  std::vector<std::pair<PluginPtr, std::size_t>> order;
  for (std::size_t i = 0; i < plugins.size(); ++i) order.emplace_back(plugins[i], i);
  std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
    const PluginPtr& a = x.first;
    const PluginPtr& b = y.first;
    if (a->Identifier() != b->Identifier()) return a->Identifier() < b->Identifier();
    if (a->VersionMajor() != b->VersionMajor()) return a->VersionMajor() > b->VersionMajor();
    if (a->VersionMinor() != b->VersionMinor()) return a->VersionMinor() > b->VersionMinor();
    return x.second < y.second;
  });
  for (std::size_t i = 0; i < order.size(); ++i) plugins[i] = order[i].first;
  std::size_t kept = 0;  // the newest of the current identifier and major version
  for (std::size_t i = 1; i < plugins.size(); ++i) {
    const PluginPtr& first = plugins[i - 1];
    const PluginPtr& second = plugins[i];
    if (first->Identifier() != second->Identifier()) {
      kept = i;
      continue;
    }
    if (first->VersionMajor() == second->VersionMajor()) {
      second->Unload();
      second->SetEnabled(false);
      const OFX::Plugin& winner = *plugins[kept];
      const std::string used = winner.VersionMinor() == second->VersionMinor()
                                   ? "another copy of this version is used, in "
                                   : "version " + VersionText(winner) + " is used, in ";
      leftOut[second.get()] = {used + WideToUtf8(kavo::platform::ShownFileName(winner.BundlePath())), true, false};
    } else {
      second->SetSuperseded(true);
      kept = i;
    }
  }
}

// Each bundle that gave no plug-in, and each record of a bundle that was
// not made a plug-in, with the reason.
void LogLeftOutBundles(PluginManager& manager, const std::vector<OFX::OFXBundleFailure>& failures,
                       const std::vector<std::shared_ptr<OFX::PluginPackage>>& packages) {
  for (const OFX::OFXBundleFailure& failure : failures) {
    if (failure.byPatterns)
      manager.LogInfoValue(L"Left out by the filter patterns: ", kavo::platform::ShownFileName(failure.bundle));
    else
      manager.LogErrorValue(BundleText(failure.bundle) + L" did not load: ", Utf8ToWide(failure.reason));
  }
  for (const auto& package : packages) {
    if (!package->FailureReason().empty()) {
      manager.LogErrorValue(BundleText(package->BundlePath()) + L" did not load: ",
                            Utf8ToWide(package->FailureReason()));
    } else if (package->SkippedByCache()) {
      // Also a binary that refused this host at an earlier start: told as a
      // fact of the cache, not as an error.
      manager.LogInfoValue(BundleText(package->BundlePath()) + L" did not load: ",
                           L"not opened: its package cache records no usable plug-in (at an earlier start it had "
                           L"none, or the process ended inside it); it is opened again once the binary changes");
    }
    for (const std::string& refused : package->RefusedRecords())
      manager.LogErrorValue(BundleText(package->BundlePath()) + L" left out plug-in ", Utf8ToWide(refused));
  }
}

// Each plug-in left out, in package order, with the reason.
void LogLeftOutPlugins(PluginManager& manager, const std::vector<std::shared_ptr<OFX::PluginPackage>>& packages,
                       const LeftOutMap& leftOut) {
  for (const auto& package : packages) {
    for (const PluginPtr& plugin : package->Plugins()) {
      if (plugin->IsEnabled()) continue;
      const auto found = leftOut.find(plugin.get());
      const std::string reason = found != leftOut.end() ? found->second.reason : std::string();
      const std::wstring text = PluginText(*plugin) + L" disabled: ";
      const std::wstring why = Utf8ToWide(reason.empty() ? "unknown reason" : reason);
      if (found != leftOut.end() && found->second.fromCache) {
        manager.LogInfoValue(text, why);
      } else {
        manager.LogErrorValue(text, why);
      }
    }
  }
}

}  // namespace

void PluginManager::LoadOFXPlugins(const std::wstring& pluginFolder, const std::vector<std::string>& patterns,
                                   bool patternsExclude) {
  // 1. The scan.
  std::vector<OFX::OFXBundleFailure> failures;
  std::vector<std::shared_ptr<OFX::PluginPackage>> packages =
      OFX::ScanOFXPluginFolders(this, pluginFolder, patterns, IsPluginLoggingEnabled(), patternsExclude,
                                OFX::OFXSearchRoots(), &failures);
  LogLeftOutBundles(*this, failures, packages);

  // 2. One usable version per identifier and major version.
  std::vector<PluginPtr> plugins;
  for (const auto& package : packages) {
    plugins.insert(plugins.end(), package->Plugins().begin(), package->Plugins().end());
  }
  LeftOutMap leftOut;
  SettleVersions(plugins, leftOut);

  // 3. A registered plug-in keeps its name against an OpenFX one.
  {
    std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
    for (const PluginPtr& plugin : plugins) {
      if (!plugin->IsUsable() || plugin->Identifier().empty()) continue;
      for (const auto& entry : d_->identifiers) {
        const std::shared_ptr<project::AbstractPlugin> registered = entry.second.lock();
        if (registered && registered->ReverseDomainName() == plugin->Identifier()) {
          plugin->Unload();
          plugin->SetEnabled(false);
          const std::wstring& path = registered->Path();
          leftOut[plugin.get()] = {
              "a plug-in registered before has this name: " + WideToUtf8(path.empty() ? registered->Name() : path),
              true, false};
          break;
        }
      }
    }
  }

  // 4. Every record gets the host once. A package that cannot be loaded or a
  // record whose setHost throws loses its plug-ins; the others go on.
  OfxHost* host = d_->ofxHost->Host();
  for (const auto& package : packages) {
    if (package->Plugins().empty()) continue;
    if (!package->IsLoaded()) package->LoadPlugins(false);
    if (!package->IsLoaded()) {
      LogErrorValue(L"Unable to set host: Failed to load ofx plugin: ", kavo::platform::ShownFileName(package->BundlePath()));
      for (const PluginPtr& plugin : package->Plugins()) {
        plugin->SetEnabled(false);
        leftOut[plugin.get()] = {"its binary could not be loaded again", false, false};
      }
      continue;
    }
    for (const PluginPtr& plugin : package->Plugins()) {
      OfxPlugin* record = plugin->Record();
      // Left out and unloaded already: its record may be gone, its reason stays.
      if (record == nullptr && !plugin->IsEnabled()) continue;
      if (record == nullptr || record->setHost == nullptr) {
        plugin->SetEnabled(false);
        leftOut[plugin.get()] = {"its record has no setHost function", false, false};
        continue;
      }
      try {
        record->setHost(host);
      } catch (...) {
        plugin->Unload();
        plugin->SetEnabled(false);
        leftOut[plugin.get()] = {"its setHost threw", false, false};
      }
    }
  }

  // 5. Plug-ins with a valid descriptor cache are taken from it without any
  // action; the others are loaded and described now.
  const LeftOut unusedByCache = {"not loaded: its descriptor cache records no use for it (at an earlier start it "
                                 "was unusable, or the process ended while it was described); it is described "
                                 "again once it or its binary changes",
                                 false, true};
  for (const PluginPtr& plugin : plugins) {
    if (!plugin->IsUsable()) continue;
    if (plugin->IsDescribedFromCache()) {
      if (!plugin->SupportsAnyContext()) {
        plugin->SetEnabled(false);
        leftOut[plugin.get()] = unusedByCache;
      }
    } else {
      try {
        // The cache may turn valid meanwhile, written by another process
        // that described the plug-in first.
        if (!plugin->LoadAndDescribe()) {
          leftOut[plugin.get()] = plugin->IsDescribedFromCache() && !plugin->SupportsAnyContext()
                                      ? unusedByCache
                                      : LeftOut{plugin->DisabledReason(), false, false};
        }
      } catch (const std::exception& e) {
        plugin->SetEnabled(false);
        leftOut[plugin.get()] = {std::string("describing it threw: ") + e.what(), false, false};
      }
    }
    if (!plugin->IsEnabled()) plugin->Unload();
  }
  LogLeftOutPlugins(*this, packages, leftOut);

  // 6. The package cache keeps how many plug-ins stayed enabled, counting
  // those another plug-in outranked: a later start opens the binary again
  // and settles afresh, so a copy left out only while another was installed
  // comes back when that one goes. A package with none enabled lets its
  // binary go.
  for (const auto& package : packages) {
    const auto compatible = static_cast<int32_t>(
        std::count_if(package->Plugins().begin(), package->Plugins().end(), [&](const PluginPtr& p) {
          const auto found = leftOut.find(p.get());
          return p->IsEnabled() || (found != leftOut.end() && found->second.outranked);
        }));
    if (compatible != package->CompatiblePluginCount()) {
      package->SetCompatiblePluginCount(compatible);
      package->WriteCache();
    }
    const bool anyEnabled = std::any_of(package->Plugins().begin(), package->Plugins().end(),
                                        [](const PluginPtr& p) { return p->IsEnabled(); });
    if (!anyEnabled) package->Unload();
  }

  // 7. The uses each plug-in's contexts give: a 2D effect, a transition, or
  // both.
  for (const auto& package : packages) {
    for (const PluginPtr& plugin : package->Plugins()) {
      if (!plugin->IsUsable()) continue;
      RegisterOFXWrappers(plugin, false);
    }
  }

  // Published once no step changes the packages any more.
  std::lock_guard<std::mutex> lock(d_->ofxPackagesMutex);
  d_->ofxPackages = std::move(packages);
}

std::vector<std::shared_ptr<OFX::PluginPackage>> PluginManager::OFXPackages() const {
  std::lock_guard<std::mutex> lock(d_->ofxPackagesMutex);
  return d_->ofxPackages;
}

void PluginManager::RegisterOFXWrappers(const std::shared_ptr<OFX::Plugin>& plugin, bool unlisted) {
  if (plugin->SupportsTimelineEffects() || plugin->SupportsCompositionEffects())
    RegisterPlugin(std::make_shared<OFX::OFXPlugin2DEffectWrapper>(plugin), unlisted);
  if (plugin->SupportsTransitions())
    RegisterPlugin(std::make_shared<OFX::OFXPluginTransitionWrapper>(plugin), unlisted);
}

// An older major version kept beside a newer one is registered, unlisted,
// when a project asks for it.
void PluginManager::TryLoadOFXPlugin(const zytl::ZyID& id) {
  for (const auto& package : OFXPackages()) {
    for (const PluginPtr& plugin : package->Plugins()) {
      if (plugin->EffectID() != id && plugin->TransitionID() != id) continue;
      if (!plugin->IsEnabled() || !plugin->IsSuperseded()) continue;
      std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
      if (plugin->IsLoaded()) continue;
      try {
        if (plugin->LoadAndDescribe()) RegisterOFXWrappers(plugin, true);
      } catch (const std::exception& e) {
        LogErrorValue(L"Could not describe OpenFX plug-in: ", Utf8ToWide(plugin->Identifier()));
        LogErrorValue(L"  due to exception: ", Utf8ToWide(e.what()));
      }
      return;
    }
  }
  TryLoadOFXPluginByUpgradingMajorVersion(id);
}

// An identifier of an older major version answers the plug-in that upgrades
// from it.
void PluginManager::TryLoadOFXPluginByUpgradingMajorVersion(const zytl::ZyID& id) {
  for (const auto& package : OFXPackages()) {
    for (const PluginPtr& plugin : package->Plugins()) {
      const std::vector<zytl::ZyID>& aliases = plugin->Aliases();
      if (std::find(aliases.begin(), aliases.end(), id) == aliases.end()) continue;
      std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
      const auto found = d_->identifiers.find(plugin->EffectID());
      if (found != d_->identifiers.end()) d_->identifiers[id] = found->second;
      return;
    }
  }
}

bool PluginManager::HasOFXPlugins() {
  std::vector<std::shared_ptr<OFX::PluginPackage>> packages;
  {
    std::lock_guard<std::mutex> lock(d_->ofxPackagesMutex);
    packages = d_->ofxPackages;
  }
  for (const auto& package : packages) {
    for (const PluginPtr& plugin : package->Plugins()) {
      if (plugin->IsUsable() && plugin->SupportsAnyContext()) return true;
    }
  }
  return false;
}

}  // namespace kavo::pendrel
