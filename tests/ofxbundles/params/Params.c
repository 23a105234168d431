/* An OpenFX filter whose create action drives the parameter suite: it sets
   and reads values and keys of six kinds of parameter, copies one parameter
   into another inside an edit block, and logs every answer as "key=value".
   A test reads the log through ProbeLog after opening this binary a second
   time. PARAMS_CREATE_STATUS is what the create action answers. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

#ifndef PARAMS_ID
#define PARAMS_ID "net.pendrel.test.params"
#endif
#ifndef PARAMS_CREATE_STATUS
/* The default reply is what the create action answers unless the build sets another status, so a
   test can make instance creation fail after all of its logging has run. */
#define PARAMS_CREATE_STATUS kOfxStatReplyDefault
#endif

#include "FixtureLog.h"

/* Filled by Load; Describe, DescribeInContext and CreateInstance use these unchecked, so load must
   come before them. */
static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;

static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  return g_properties && g_effects && g_parameters ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle properties;
  if (g_effects->getPropertySet(effect, &properties) != kOfxStatOK) return kOfxStatErrUnknown;
  g_properties->propSetString(properties, kOfxPropLabel, 0, "Params");
  g_properties->propSetString(properties, kOfxImageEffectPluginPropGrouping, 0, "Fixtures");
  g_properties->propSetString(properties, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  g_properties->propSetString(properties, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  g_properties->propSetString(properties, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthFloat);
  return kOfxStatOK;
}

/* Logs "define.NAME=STATUS" only when a definition fails, so a clean run logs nothing here. Choice
   options are added only to choice parameters, and only when the host gave back a property set. */
static void Define(OfxParamSetHandle set, const char* type, const char* name) {
  OfxPropertySetHandle properties = NULL;
  OfxStatus status = g_parameters->paramDefine(set, type, name, &properties);
  if (status != kOfxStatOK) Log("define.%s=%d\n", name, status);
  if (strcmp(type, kOfxParamTypeChoice) == 0 && properties != NULL) {
    g_properties->propSetString(properties, kOfxParamPropChoiceOption, 0, "low");
    g_properties->propSetString(properties, kOfxParamPropChoiceOption, 1, "middle");
    g_properties->propSetString(properties, kOfxParamPropChoiceOption, 2, "high");
  }
}

/* Clip definitions and their component settings ignore their status; only a failed param set
   lookup fails this action. The seven parameters are the ones CreateInstance later looks up by
   name. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle clip;
  OfxParamSetHandle set;
  g_effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  g_effects->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  if (g_effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatErrUnknown;
  Define(set, kOfxParamTypeDouble, "amount");
  Define(set, kOfxParamTypeDouble, "target");
  Define(set, kOfxParamTypeInteger, "count");
  Define(set, kOfxParamTypeChoice, "mode");
  Define(set, kOfxParamTypeBoolean, "flag");
  Define(set, kOfxParamTypeRGB, "tint");
  Define(set, kOfxParamTypeDouble2D, "centre");
  return kOfxStatOK;
}

/* Returns null after logging "handle.NAME=STATUS" when the lookup fails; callers still pass that
   null handle on to the parameter suite, so the host's answer to it shows in the log. */
static OfxParamHandle Param(OfxParamSetHandle set, const char* name) {
  OfxParamHandle param = NULL;
  OfxStatus status = g_parameters->paramGetHandle(set, name, &param, NULL);
  if (status != kOfxStatOK) Log("handle.%s=%d\n", name, status);
  return param;
}

/* Runs in three phases: writes inside one edit block, reads after the block ends, then clip
   lookups. Every status is logged instead of acted on, so one failing call never hides the rest. */
static OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  OfxParamSetHandle set = NULL;
  OfxParamHandle amount, target, count, mode, flag, tint, centre;
  OfxImageClipHandle clip = NULL;
  OfxPropertySetHandle clipProperties = NULL;
  double d = 0, r = 0, g = 0, b = 0, x = 0, y = 0;
  int i = 0;
  unsigned int keys = 0;
  char* name = NULL;

  if (g_effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatErrUnknown;
  amount = Param(set, "amount");
  target = Param(set, "target");
  count = Param(set, "count");
  mode = Param(set, "mode");
  flag = Param(set, "flag");
  tint = Param(set, "tint");
  centre = Param(set, "centre");

  /* One labelled edit block holds every write and the copy; its begin and end statuses are logged
     too. */
  Log("editBegin=%d\n", g_parameters->paramEditBegin(set, "Fixture edits"));
  Log("set.count=%d\n", g_parameters->paramSetValue(count, 7));
  Log("set.mode=%d\n", g_parameters->paramSetValue(mode, 2));
  Log("set.flag=%d\n", g_parameters->paramSetValue(flag, 1));
  /* tint gets a key at time 5 instead of a plain value, and is read back at that same time below. */
  Log("set.tint=%d\n", g_parameters->paramSetValueAtTime(tint, 5.0, 0.25, 0.5, 0.75));
  Log("set.centre=%d\n", g_parameters->paramSetValue(centre, 0.125, 0.375));
  /* Two keys on amount, 0.25 at time 10 and 0.75 at time 20, give a curve that the reads below
     sample between the keys and at them. */
  Log("key.amount.10=%d\n", g_parameters->paramSetValueAtTime(amount, 10.0, 0.25));
  Log("key.amount.20=%d\n", g_parameters->paramSetValueAtTime(amount, 20.0, 0.75));
  /* Copies amount into target with offset 0 and a null range; target.keys and target.20 below show
     what the host copied. */
  Log("copy=%d\n", g_parameters->paramCopy(target, amount, 0.0, NULL));
  Log("editEnd=%d\n", g_parameters->paramEditEnd(set));

  /* i is not reset between these three reads, so a get that writes nothing logs the value from the
     line before. */
  g_parameters->paramGetValue(count, &i);
  Log("count=%d\n", i);
  g_parameters->paramGetValue(mode, &i);
  Log("mode=%d\n", i);
  g_parameters->paramGetValue(flag, &i);
  Log("flag=%d\n", i);
  g_parameters->paramGetValueAtTime(tint, 5.0, &r, &g, &b);
  Log("tint=%g,%g,%g\n", r, g, b);
  g_parameters->paramGetValue(centre, &x, &y);
  Log("centre=%g,%g\n", x, y);
  /* Time 15 lies midway between the keys at 10 and 20, so this line shows how the host
     interpolates from 0.25 to 0.75. */
  g_parameters->paramGetValueAtTime(amount, 15.0, &d);
  Log("amount.15=%g\n", d);
  g_parameters->paramGetNumKeys(amount, &keys);
  Log("amount.keys=%u\n", keys);
  /* Reset so that a failed key count for target logs 0, not amount's count. */
  keys = 0;
  g_parameters->paramGetNumKeys(target, &keys);
  Log("target.keys=%u\n", keys);
  g_parameters->paramGetValueAtTime(target, 20.0, &d);
  Log("target.20=%g\n", d);

  /* The first lookup uses the standard source clip name, which is capitalised; the second uses
     "source" in lower case, so the log shows whether the host matches clip names exactly. The
     handle found first is the one whose properties are read. */
  Log("clip.Source=%d\n", g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &clip, NULL));
  Log("clip.properties=%d\n", g_effects->clipGetPropertySet(clip, &clipProperties));
  if (clipProperties != NULL && g_properties->propGetString(clipProperties, kOfxPropName, 0, &name) == kOfxStatOK)
    Log("clip.name=%s\n", name);
  Log("clip.source=%d\n", g_effects->clipGetHandle(effect, "source", &clip, NULL));
  return PARAMS_CREATE_STATUS;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)inArgs;
  (void)outArgs;
  if (action == NULL) return kOfxStatReplyDefault;
  /* Every action, handled or not, is logged before dispatch, so the log records the order the host
     sends them. */
  Log("action=%s\n", action);
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxActionCreateInstance) == 0) return CreateInstance((OfxImageEffectHandle)handle);
  return kOfxStatReplyDefault;
}

static void SetHost(OfxHost* host) { g_host = host; }

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, PARAMS_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
