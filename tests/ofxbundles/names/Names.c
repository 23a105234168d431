/* An OpenFX filter whose parameter names hold characters the project's
   property keys escape ("low_cut" is kept as "low_5fcut"), for the example
   host's parameter lists and settings; and a string parameter "title". */
#include <stddef.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

/* Host record that SetHost stores before any action; every suite lookup goes through it, and
   MainEntry gives the default reply while it is still null. */
static OfxHost* g_host;

/* Fetches version 1 of the named suite on every call instead of keeping it, so this plug-in needs
   no load action; the result may be null, and each caller checks it before use. */
static const void* Suite(const char* name) { return g_host->fetchSuite(g_host->host, name, 1); }

/* Offers the filter context only, so a host lists just one context for this effect. */
static OfxStatus Describe(OfxImageEffectHandle effect) {
  const OfxImageEffectSuiteV1* effects = (const OfxImageEffectSuiteV1*)Suite(kOfxImageEffectSuite);
  const OfxPropertySuiteV1* properties = (const OfxPropertySuiteV1*)Suite(kOfxPropertySuite);
  OfxPropertySetHandle descriptor = NULL;
  if (effects == NULL || properties == NULL) return kOfxStatErrMissingHostFeature;
  if (effects->getPropertySet(effect, &descriptor) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(descriptor, kOfxPropLabel, 0, "Names");
  properties->propSetString(descriptor, kOfxImageEffectPluginPropGrouping, 0, "Fixtures");
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  return kOfxStatOK;
}

/* Defines three parameters whose names hold underscores, reusing one handle, so each block of
   property calls goes to the parameter just defined. A failed definition ends the action with
   kOfxStatFailed and leaves the later parameters undefined. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  const OfxImageEffectSuiteV1* effects = (const OfxImageEffectSuiteV1*)Suite(kOfxImageEffectSuite);
  const OfxPropertySuiteV1* properties = (const OfxPropertySuiteV1*)Suite(kOfxPropertySuite);
  const OfxParameterSuiteV1* parameters = (const OfxParameterSuiteV1*)Suite(kOfxParameterSuite);
  OfxParamSetHandle set = NULL;
  OfxPropertySetHandle param = NULL;
  if (effects == NULL || properties == NULL || parameters == NULL) return kOfxStatErrMissingHostFeature;
  /* Clip definitions ignore their status; only the parameter steps can fail this action. */
  effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, NULL);
  effects->clipDefine(effect, kOfxImageEffectOutputClipName, NULL);
  if (effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatFailed;
  if (parameters->paramDefine(set, kOfxParamTypeChoice, "low_cut", &param) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(param, kOfxParamPropChoiceOption, 0, "none");
  properties->propSetString(param, kOfxParamPropChoiceOption, 1, "gentle");
  properties->propSetString(param, kOfxParamPropChoiceOption, 2, "steep");
  if (parameters->paramDefine(set, kOfxParamTypeDouble, "edge_width", &param) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetDouble(param, kOfxParamPropDefault, 0, 1.5);
  /* "title" gets no further properties, so it keeps whatever the host gives a new string
     parameter. */
  if (parameters->paramDefine(set, kOfxParamTypeString, "title", &param) != kOfxStatOK) return kOfxStatFailed;
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)inArgs;
  (void)outArgs;
  if (action == NULL || g_host == NULL) return kOfxStatReplyDefault;
  /* Only describe and describe-in-context are handled; load and every later action get the default
     reply. */
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  return kOfxStatReplyDefault;
}

static void SetHost(OfxHost* host) { g_host = host; }

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.names", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 names a plug-in; any other index gives null, in line with the count of 1 above. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
