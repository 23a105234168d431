// Two plug-ins whose records live on the heap and are deleted when each
// plug-in unloads, as the common OpenFX support library does:
// "net.pendrel.test.unloaded" 3.1 fails to be described in its only context
// (so the host unloads it while it starts), "net.pendrel.test.unloaded.kept"
// 1.0 works and keeps the binary opened at later starts. Before deleting,
// the version fields are overwritten, so that a host reading them late sees
// wrong numbers even without a memory checker.
#include <cstring>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxProperty.h"

namespace {

OfxHost* g_host = nullptr;
OfxPlugin* g_records[2] = {nullptr, nullptr};

OfxStatus Describe(const void* handle, const char* label) {
  const auto* effects =
      static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
  const auto* properties =
      static_cast<const OfxPropertySuiteV1*>(g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
  if (effects == nullptr || properties == nullptr) return kOfxStatErrMissingHostFeature;
  OfxPropertySetHandle descriptor = nullptr;
  if (effects->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &descriptor) != kOfxStatOK)
    return kOfxStatFailed;
  properties->propSetString(descriptor, kOfxPropLabel, 0, label);
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  return kOfxStatOK;
}

OfxStatus DescribeInContext(const void* handle) {
  const auto* effects =
      static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
  if (effects == nullptr) return kOfxStatErrMissingHostFeature;
  auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, nullptr);
  effects->clipDefine(effect, kOfxImageEffectOutputClipName, nullptr);
  return kOfxStatOK;
}

void Free(int nth) {
  OfxPlugin* record = g_records[nth];
  if (record == nullptr) return;
  record->pluginVersionMajor = 4242;
  record->pluginVersionMinor = 4343;
  g_records[nth] = nullptr;
  delete record;
}

template <int Nth>
OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (action == nullptr || g_host == nullptr) return kOfxStatReplyDefault;
  if (std::strcmp(action, kOfxActionDescribe) == 0) return Describe(handle, Nth == 0 ? "Unloaded" : "Kept");
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return Nth == 0 ? kOfxStatFailed : DescribeInContext(handle);
  if (std::strcmp(action, kOfxActionUnload) == 0) {
    Free(Nth);
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

void SetHost(OfxHost* host) { g_host = host; }

// A record whose plug-in was never loaded goes with the binary.
struct FreeAtClose {
  ~FreeAtClose() {
    Free(0);
    Free(1);
  }
} g_freeAtClose;

}  // namespace

OfxExport int OfxGetNumberOfPlugins() { return 2; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  if (nth < 0 || nth > 1) return nullptr;
  if (g_records[nth] == nullptr) {
    g_records[nth] = nth == 0 ? new OfxPlugin{kOfxImageEffectPluginApi, 1, "net.pendrel.test.unloaded", 3, 1, SetHost,
                                              MainEntry<0>}
                              : new OfxPlugin{kOfxImageEffectPluginApi, 1, "net.pendrel.test.unloaded.kept", 1, 0,
                                              SetHost, MainEntry<1>};
  }
  return g_records[nth];
}
