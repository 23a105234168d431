#pragma once
// The private record of a PluginFile: everything the file knows, shared by
// the members that load it, send it messages and build its properties.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pluginfile/PluginFile.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "sdk/kavo/KavoPlugin.h"

namespace kavo::pendrel {

struct PluginFile::Private {
  Private(PluginFile* owner, PluginManager* manager, const std::wstring& path);

  PluginFile* owner;
  PluginManager* manager;
  std::wstring path;
  platform::LibraryHandle module = nullptr;
  void* pluginData = nullptr;
  KavoPluginInfoProc pluginInfo = nullptr;
  KavoNotifyProc notify = nullptr;
  bool loaded = false;
  project::AbstractPlugin::PluginType kind = project::AbstractPlugin::Type2D;
  zytl::ZyID id;
  std::wstring name;
  std::wstring keywords;
  std::wstring author;
  std::wstring copyright;
  std::wstring categoryPath;
  project::AbstractPlugin::VersionInfo version;
  int32_t requiredFeatures = 0;
  std::shared_ptr<project::PropertyManager> properties;
  UINodePtr ui;
  UINodePtr currentUINode;
  tagKavoExtendedAPI extendedAPI{};
  // Written by every call that carries a render context, on either side.
  std::atomic<int32_t> renderTime{0};
  int32_t packageID = 0;
  int32_t packageVersion = 0;
  int32_t packageSubVersion = 0;
  std::string reverseDomainName;
  std::string translationContext;
  // Properties: `propertiesStarted` is set, under the lock, before the work
  // so that a failure is not retried and a re-entrant call from inside
  // message 2 returns at once; `propertiesReady` is the lock-free fast path.
  bool propertiesStarted = false;
  std::atomic<bool> propertiesReady{false};
  std::atomic<bool> shadersDone{false};
  std::atomic<bool> shadersFailed{false};
  std::mutex fileMutex;
  // Recursive: the plug-in's own callbacks reach the properties during message 2.
  std::recursive_mutex propertiesMutex;
  std::vector<std::string> scaleBasedProperties;
  std::shared_ptr<project::PropertyManager> globalProperties;
  // Copies of the picker names (a deque never moves them) and their texts,
  // as the behaviour interface lists them.
  std::deque<std::string> parentingChainLayerPickerNames;
  std::vector<const char*> parentingChainLayerPickers;
  std::string controlLayerAttachment;
};

}  // namespace kavo::pendrel
