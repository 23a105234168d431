/* Wipe: an example OpenFX transition. It describes itself in the
   transition context with one parameter; the host offers it as a video
   transition. Its pixels come with the host's OpenFX renders. */
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;

static void SetHost(OfxHost* host) { g_host = host; }

static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  return g_properties && g_effects && g_parameters ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  if (g_effects->getPropertySet(effect, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Wipe");
  g_properties->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "Examples/OpenFX");
  g_properties->propSetInt(props, kOfxPropVersion, 0, 1);
  g_properties->propSetInt(props, kOfxPropVersion, 1, 0);
  g_properties->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextTransition);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  OfxParamSetHandle params;
  const char* const clips[] = {kOfxImageEffectTransitionSourceFromClipName,
                               kOfxImageEffectTransitionSourceToClipName, kOfxImageEffectOutputClipName};
  int i;
  for (i = 0; i < 3; ++i) {
    if (g_effects->clipDefine(effect, clips[i], &props) != kOfxStatOK) return kOfxStatFailed;
    g_properties->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  }
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "softness", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Softness");
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.1);
  g_properties->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropMax, 0, 1.0);
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)inArgs;
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.example.wipe", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
