#pragma once
// The private record of an After Effects-style plug-in file, shared by the
// files that implement it.
#include <QIcon>
#include <QImage>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AE_EffectUI.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEPluginFile.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace kavo::pendrel {

class AEArbitraryDataHandler;

struct AEPluginFile::Private {
  AEPluginFile* owner = nullptr;
  AEManagerServices* manager = nullptr;
  std::wstring path;
  kavo::platform::LibraryHandle module = nullptr;
  PluginType type = project::AbstractPlugin::Type2D;
  zytl::ZyID id;
  std::wstring name, keywords, author, copyright, categoryPath;
  VersionInfo version;
  int baseFeatures = 1;
  std::shared_ptr<project::PropertyManager> properties;
  UINodePtr uiRoot;
  UINodePtr currentUINode;
  std::string matchName;
  std::string entryName;
  // Parameter set-up sent, or loading failed during it: never tried again.
  std::atomic<bool> setUp{false};
  uint16_t pvr[2] = {0, 0};
  uint16_t svr[2] = {0, 0};
  uint32_t ver = 0, inf = 0, glo = 0, gl2 = 0, aefl = 0;
  // Handed in and taken back by calls on the interface and render threads
  // at once; use the helpers below.
  std::atomic<PF_Handle> globalData{nullptr};
  QImage iconImage;
  mutable QIcon icon;
  mutable bool iconMade = false;
  std::vector<PF_ParamDef> params;
  std::vector<std::string> scaleBasedNames;
  // One handler per arbitrary-data id, made on first use; the render and
  // the interface thread may both ask first.
  std::mutex arbHandlersMutex;
  std::map<A_short, std::shared_ptr<AEArbitraryDataHandler>> arbHandlers;
  PF_CustomUIInfo customUIInfo{};
  // One event context per instance (the handle a plug-in gets points at
  // `pointer`), and the drag a click started, per instance; both go when
  // the instance shuts down.
  struct EventContext {
    AEEventContextRecord record;
    AEEventContextRecord* pointer = nullptr;
  };
  mutable std::mutex eventMutex;
  std::map<const void*, std::unique_ptr<EventContext>> eventContexts;
  std::map<const void*, PF_EventExtra> drags;
  // Set by the plug-in on its thread, read by the application's.
  mutable std::mutex optionsMutex;
  std::string optionsButtonName;
  std::atomic<PF_EffectEntryFunc> entryPoint{nullptr};
  std::shared_ptr<project::PropertyManager> globalProperties;
  // The global set-up runs once per file, whichever thread needs the entry
  // point first; the others wait for it. Recursive: the set-up's own entry
  // call comes back through here.
  std::recursive_mutex setupMutex;
  std::atomic<bool> globalSetupDone{false};
  // The entry function is missing or its global set-up failed: said once,
  // and the effect is never called again.
  std::atomic<bool> refused{false};
  mutable std::mutex pickersMutex;
  std::vector<const char*> parentingChainPickers;

  PF_Handle Global() const { return globalData.load(std::memory_order_acquire); }
  // The handle a call answered, kept for the calls after it.
  void KeepGlobal(PF_Handle handle) { globalData.store(handle, std::memory_order_release); }
  // Both records get the same handle, read once.
  void HandGlobal(PF_InData& in, PF_OutData& out) const { in.global_data = out.global_data = Global(); }
};

}  // namespace kavo::pendrel
