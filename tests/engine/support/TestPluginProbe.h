// A second handle on the recording test plug-in: the loader gives back the
// same library the host loads, so a test reads what the plug-in recorded,
// also after the file under test has let it go.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "examples/testplugin/KvTestPlugin.h"

namespace kavo::project {
class AbstractPlugin;
}

namespace kavo::pendrel {
class PluginFile;
class PluginManager;
}  // namespace kavo::pendrel

namespace kavo::pendrel::enginetest {

// The built library of a test plug-in variant.
std::string VariantPath(const std::string& variant);
std::wstring WideVariantPath(const std::string& variant);

// Clears the plug-in's hooks when it goes, before the data the hooks use.
class HookGuard {
 public:
  explicit HookGuard(KvTestSetHooksProc set) : set_(set) {}
  HookGuard(HookGuard&& other) noexcept : set_(other.set_) { other.set_ = nullptr; }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
  ~HookGuard() {
    if (set_) set_(nullptr, nullptr, nullptr);
  }

 private:
  KvTestSetHooksProc set_;
};

// Runs `body` once, inside the first call of `message`: hand RunNotifyHookOnce
// and the record to Probe::SetNotifyHook.
struct NotifyHookRun {
  int message;
  std::function<void(KavoHost*, const tagKavoAPI&)> body;
  bool ran = false;
};
int RunNotifyHookOnce(void* user, KavoHost* h, tagKavoAPI* api, int message, int result);

// Opening resets what the plug-in recorded; closing clears its hooks.
class Probe {
 public:
  explicit Probe(const std::string& variant);
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // A plug-in file over the variant, as the host makes one.
  std::shared_ptr<PluginFile> Load(PluginManager* manager = nullptr) const;
  // The same file behind the adapter for its kind.
  std::shared_ptr<project::AbstractPlugin> Wrap(PluginManager* manager = nullptr) const;

  // Hooks that stay until changed or until the probe goes.
  void SetHooks(KvTestInfoHook info, KvTestNotifyHook notify, void* user) const;
  // A notify hook cleared when the guard goes.
  [[nodiscard]] HookGuard SetNotifyHook(KvTestNotifyHook notify, void* user) const;

  // Every call into the plug-in.
  const KvTestLog& Log() const { return *log_(); }
  const KvTestCall& LastCall() const { return Log().calls[Log().callCount - 1]; }
  int CallCountOf(int message) const;

  // The messages the plug-in recorded with their data.
  const KvTestRecords& Records() const { return *records_(); }
  int RecordCount() const { return Records().count; }
  int RecordCountOf(int message) const;
  const KvTestRecord& Last() const { return Records().records[RecordCount() - 1]; }
  // Messages recorded since `from` records ago.
  std::vector<int> MessagesSince(int from) const;

 private:
  std::string variant_;
  void* handle_;
  KvTestLogProc log_;
  KvTestRecordsProc records_;
  KvTestSetHooksProc setHooks_;
};

}  // namespace kavo::pendrel::enginetest
