// The manager's side of OpenFX discovery.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginManagerPrivate.h"
#include "ofx/packages/ScanOFXPluginFolders.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/wrappers/OFXPlugin2DEffectWrapper.h"
#include "ofx/wrappers/OFXPluginTransitionWrapper.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {

namespace {

using kavo::platform::Utf8ToWide;
using PluginPtr = std::shared_ptr<OFX::Plugin>;

// Newest first within one identifier; otherwise the order of the scan.
void SettleVersions(std::vector<PluginPtr>& plugins) {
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
  for (std::size_t i = 1; i < plugins.size(); ++i) {
    const PluginPtr& first = plugins[i - 1];
    const PluginPtr& second = plugins[i];
    if (first->Identifier() != second->Identifier()) continue;
    if (first->VersionMajor() == second->VersionMajor()) {
      second->Unload();
      second->SetEnabled(false);
    } else {
      second->SetSuperseded(true);
    }
  }
}

}  // namespace

void PluginManager::LoadOFXPlugins(const std::wstring& pluginFolder, const std::vector<std::string>& patterns,
                                   bool patternsExclude) {
  // 1. The scan.
  std::vector<std::shared_ptr<OFX::PluginPackage>> packages =
      OFX::ScanOFXPluginFolders(this, pluginFolder, patterns, IsPluginLoggingEnabled(), patternsExclude);

  // 2. One usable version per identifier and major version.
  std::vector<PluginPtr> plugins;
  for (const auto& package : packages) {
    plugins.insert(plugins.end(), package->Plugins().begin(), package->Plugins().end());
  }
  SettleVersions(plugins);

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
      LogErrorValue(L"Unable to set host: Failed to load ofx plugin: ", package->BundlePath());
      for (const PluginPtr& plugin : package->Plugins()) plugin->SetEnabled(false);
      continue;
    }
    for (const PluginPtr& plugin : package->Plugins()) {
      OfxPlugin* record = plugin->Record();
      if (record == nullptr || record->setHost == nullptr) {
        plugin->SetEnabled(false);
        continue;
      }
      try {
        record->setHost(host);
      } catch (...) {
        LogErrorValue(L"Unable to set host: ", Utf8ToWide(plugin->Identifier()));
        plugin->Unload();
        plugin->SetEnabled(false);
      }
    }
  }

  // 5. Plug-ins with a valid descriptor cache are taken from it without any
  // action; the others are loaded and described now.
  for (const PluginPtr& plugin : plugins) {
    if (!plugin->IsUsable()) continue;
    if (plugin->IsDescribedFromCache()) {
      if (!plugin->SupportsAnyContext()) plugin->SetEnabled(false);
    } else {
      try {
        plugin->LoadAndDescribe();
      } catch (const std::exception& e) {
        LogErrorValue(L"Could not describe OpenFX plug-in: ", Utf8ToWide(plugin->Identifier()));
        LogErrorValue(L"  due to exception: ", Utf8ToWide(e.what()));
        plugin->SetEnabled(false);
      }
    }
    if (!plugin->IsEnabled()) plugin->Unload();
  }

  // 6. The package cache keeps how many plug-ins stayed enabled; a package
  // with none lets its binary go.
  for (const auto& package : packages) {
    const auto enabled = static_cast<int32_t>(std::count_if(
        package->Plugins().begin(), package->Plugins().end(), [](const PluginPtr& p) { return p->IsEnabled(); }));
    if (enabled != package->CompatiblePluginCount()) {
      package->SetCompatiblePluginCount(enabled);
      package->WriteCache();
    }
    if (enabled == 0) package->Unload();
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
