/*
 * Opens a test plug-in variant's library a second time with dlopen and reaches its recording entry
 * points through dlsym, so tests can read the call log and the records and can install hooks. The
 * constructor calls the reset entry at once; the destructor clears the hooks before closing the
 * handle. The counting helpers scan the log and records the plug-in keeps, and RunNotifyHookOnce
 * is a notify hook that runs a test body on the first matching message.
 */
#include "tests/engine/support/TestPluginProbe.h"

#include <dlfcn.h>

#include <stdexcept>

#include "engine/manager/WrapPluginFile.h"
#include "engine/pluginfile/PluginFile.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::enginetest {

std::string VariantPath(const std::string& variant) {
  return std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant + "/" + variant + ".kvpl";
}

std::wstring WideVariantPath(const std::string& variant) { return platform::Utf8ToWide(VariantPath(variant)); }

Probe::Probe(const std::string& variant)
    : variant_(variant), handle_(dlopen(VariantPath(variant).c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) throw std::runtime_error(dlerror());
  log_ = reinterpret_cast<KvTestLogProc>(dlsym(handle_, KVTEST_LOG_SYMBOL));
  records_ = reinterpret_cast<KvTestRecordsProc>(dlsym(handle_, KVTEST_RECORDS_SYMBOL));
  reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
  setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
}

Probe::~Probe() {
  setHooks_(nullptr, nullptr, nullptr);
  dlclose(handle_);
}

std::shared_ptr<PluginFile> Probe::Load(PluginManager* manager) const {
  return std::make_shared<PluginFile>(WideVariantPath(variant_), manager);
}

std::shared_ptr<project::AbstractPlugin> Probe::Wrap(PluginManager* manager) const {
  return WrapPluginFile(Load(manager));
}

void Probe::SetHooks(KvTestInfoHook info, KvTestNotifyHook notify, void* user) const {
  setHooks_(info, notify, user);
}

HookGuard Probe::SetNotifyHook(KvTestNotifyHook notify, void* user) const {
  setHooks_(nullptr, notify, user);
  return HookGuard(setHooks_);
}

int Probe::CallCountOf(int message) const {
  int n = 0;
  // Also stops at KVTEST_MAX_CALLS, so a callCount larger than the array reads only stored
  // entries.
  for (int i = 0; i < Log().callCount && i < KVTEST_MAX_CALLS; ++i) n += Log().calls[i].message == message;
  return n;
}

int Probe::RecordCountOf(int message) const {
  int n = 0;
  for (int i = 0; i < RecordCount() && i < KVTEST_MAX_RECORDS; ++i) n += Records().records[i].message == message;
  return n;
}

std::vector<int> Probe::MessagesSince(int from) const {
  std::vector<int> messages;
  // from is an index into the records: from 3 with 5 records gives the messages of records 3 and
  // 4, and a from at or past the count gives an empty list.
  for (int i = from; i < RecordCount() && i < KVTEST_MAX_RECORDS; ++i) messages.push_back(Records().records[i].message);
  return messages;
}

int RunNotifyHookOnce(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  auto* run = static_cast<NotifyHookRun*>(user);
  // ran makes every later matching message pass through untouched; result goes back unchanged
  // either way.
  if (message == run->message && !run->ran) {
    run->ran = true;
    run->body(h, *api);
  }
  return result;
}

}  // namespace kavo::pendrel::enginetest
