// An OpenFX binary that fails one way, chosen by the build, for the tests of
// what the host tells about bundles and plug-ins it leaves out. Written in
// C++ so that it can throw out of any entry point, as a careless plug-in
// does.
//   LEFTOUT_THROW_IN        the entry point that throws: one of the
//                           LEFTOUT_IN_ values below
//   LEFTOUT_SET_HOST_STATUS exports OfxSetHost answering this
//   LEFTOUT_COUNT           what OfxGetNumberOfPlugins answers (1)
//   LEFTOUT_NULL_ID         the record has a null identifier
//   LEFTOUT_EMPTY_ID        the record has an empty identifier
//   LEFTOUT_LOAD_STATUS     the answer to the load action (success)
//   LEFTOUT_DESCRIBE_STATUS the answer to the describe action (success)
//   LEFTOUT_CONTEXT_STATUS  the answer to describe in context (success)
#include <cstring>
#include <stdexcept>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxProperty.h"

#define LEFTOUT_IN_SET_HOST 1
#define LEFTOUT_IN_NUMBER 2
#define LEFTOUT_IN_GET_PLUGIN 3
#define LEFTOUT_IN_LOAD 4
#define LEFTOUT_IN_DESCRIBE 5
#define LEFTOUT_IN_CONTEXT 6

#ifndef LEFTOUT_THROW_IN
#define LEFTOUT_THROW_IN 0
#endif
#ifndef LEFTOUT_ID
#define LEFTOUT_ID "net.pendrel.test.leftout"
#endif
#ifndef LEFTOUT_COUNT
#define LEFTOUT_COUNT 1
#endif
#ifndef LEFTOUT_LOAD_STATUS
#define LEFTOUT_LOAD_STATUS kOfxStatOK
#endif
#ifndef LEFTOUT_DESCRIBE_STATUS
#define LEFTOUT_DESCRIBE_STATUS kOfxStatOK
#endif
#ifndef LEFTOUT_CONTEXT_STATUS
#define LEFTOUT_CONTEXT_STATUS kOfxStatOK
#endif

namespace {

OfxHost* g_host = nullptr;

void ThrowIn(int where) {
  if (LEFTOUT_THROW_IN == where) throw std::runtime_error("fixture failure");
}

OfxStatus Describe(const void* handle) {
  ThrowIn(LEFTOUT_IN_DESCRIBE);
  if (LEFTOUT_DESCRIBE_STATUS != kOfxStatOK) return LEFTOUT_DESCRIBE_STATUS;
  const auto* effects =
      static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
  const auto* properties =
      static_cast<const OfxPropertySuiteV1*>(g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
  if (effects == nullptr || properties == nullptr) return kOfxStatErrMissingHostFeature;
  OfxPropertySetHandle descriptor = nullptr;
  if (effects->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &descriptor) != kOfxStatOK)
    return kOfxStatFailed;
  properties->propSetString(descriptor, kOfxPropLabel, 0, "Left Out");
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
  return kOfxStatOK;
}

OfxStatus DescribeInContext(const void* handle) {
  ThrowIn(LEFTOUT_IN_CONTEXT);
  if (LEFTOUT_CONTEXT_STATUS != kOfxStatOK) return LEFTOUT_CONTEXT_STATUS;
  const auto* effects =
      static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
  if (effects == nullptr) return kOfxStatErrMissingHostFeature;
  auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, nullptr);
  effects->clipDefine(effect, kOfxImageEffectOutputClipName, nullptr);
  return kOfxStatOK;
}

OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (action == nullptr || g_host == nullptr) return kOfxStatReplyDefault;
  if (std::strcmp(action, kOfxActionLoad) == 0) {
    ThrowIn(LEFTOUT_IN_LOAD);
    return LEFTOUT_LOAD_STATUS;
  }
  if (std::strcmp(action, kOfxActionDescribe) == 0) return Describe(handle);
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return DescribeInContext(handle);
  return kOfxStatReplyDefault;
}

void SetHost(OfxHost* host) { g_host = host; }

#if defined(LEFTOUT_NULL_ID)
const char* const kIdentifier = nullptr;
#elif defined(LEFTOUT_EMPTY_ID)
const char* const kIdentifier = "";
#else
const char* const kIdentifier = LEFTOUT_ID;
#endif

OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, kIdentifier, 1, 0, SetHost, MainEntry};

}  // namespace

#if defined(LEFTOUT_SET_HOST_STATUS) || LEFTOUT_THROW_IN == LEFTOUT_IN_SET_HOST
OfxExport OfxStatus OfxSetHost(const OfxHost*) {
  ThrowIn(LEFTOUT_IN_SET_HOST);
#ifdef LEFTOUT_SET_HOST_STATUS
  return LEFTOUT_SET_HOST_STATUS;
#else
  return kOfxStatOK;
#endif
}
#endif

OfxExport int OfxGetNumberOfPlugins() {
  ThrowIn(LEFTOUT_IN_NUMBER);
  return LEFTOUT_COUNT;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  ThrowIn(LEFTOUT_IN_GET_PLUGIN);
  return nth == 0 ? &g_plugin : nullptr;
}
