/* An OpenFX plug-in that reports what its host gives it. Every line it logs
   is "key=value"; a test reads the log through ProbeLog after opening this
   binary a second time. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

#ifndef PROBE_ID
/* Compiling with PROBE_ID defined gives the plug-in another identifier; without it, this default
   is used. */
#define PROBE_ID "net.pendrel.test.probe"
#endif

#include "FixtureLog.h"

/* Kept from setHost so that ProbeMain can query the same host property set when load arrives
   later. */
static OfxHost* g_host;
/* Null until setHost fetches the property suite; ProbeMain checks it before reading anything. */
static const OfxPropertySuiteV1* g_properties;

/* Every fetch leaves one "suite NAME VERSION=found|null" line, whether the name is null, unknown
   or real, so the log shows which suite versions the host offers. The table pointer itself is
   returned unchanged. */
static const void* Fetch(const char* name, int version) {
  const void* suite = g_host->fetchSuite(g_host->host, name, version);
  Log("suite %s %d=%s\n", name ? name : "(null)", version, suite ? "found" : "null");
  return suite;
}

/* "NAME=status:count:v0,v1,..." with the values as the element type prints. */
static void Dump(char type, const char* name) {
  /* Only the host's own property set is read; Dump has no way to inspect any other set. */
  OfxPropertySetHandle host = g_host->host;
  int count = -1, i;
  /* count starts at -1, so a host that fails without writing the dimension shows -1 in the log. */
  OfxStatus status = g_properties->propGetDimension(host, name, &count);
  Log("%s=%d:%d:", name, status, count);
  /* After a failed dimension query nothing follows "status:count:", and a count of 0 also leaves
     the value list empty. */
  for (i = 0; status == kOfxStatOK && i < count; ++i) {
    OfxStatus got = kOfxStatOK;
    if (i > 0) Log(",");
    if (type == 'i') {
      int value = 0;
      got = g_properties->propGetInt(host, name, i, &value);
      if (got == kOfxStatOK) Log("%d", value);
    } else if (type == 'd') {
      double value = 0;
      got = g_properties->propGetDouble(host, name, i, &value);
      if (got == kOfxStatOK) Log("%g", value);
    } else if (type == 's') {
      char* value = NULL;
      got = g_properties->propGetString(host, name, i, &value);
      if (got == kOfxStatOK) Log("%s", value ? value : "(null)");
    } else {
      void* value = NULL;
      got = g_properties->propGetPointer(host, name, i, &value);
      if (got == kOfxStatOK) Log("%p", value);
    }
    /* A failing element still keeps its comma, so "1,!N,3" shows which index the host refused and
       with which status. */
    if (got != kOfxStatOK) Log("!%d", got);
  }
  Log("\n");
}

/* Each row gives one log line, in table order. The letter picks the getter Dump uses, so it must
   match the type the host stores, or the element logs a "!" status. */
static void DumpHost(void) {
  static const struct {
    char type;
    const char* name;
  } properties[] = {
      {'i', kOfxPropAPIVersion},
      {'s', kOfxPropType},
      {'s', kOfxPropName},
      {'s', kOfxPropLabel},
      {'i', kOfxPropVersion},
      {'s', kOfxPropVersionLabel},
      {'i', kOfxImageEffectHostPropIsBackground},
      {'i', kOfxImageEffectPropSupportsOverlays},
      {'i', kOfxImageEffectPropSupportsMultiResolution},
      {'i', kOfxImageEffectPropSupportsTiles},
      {'i', kOfxImageEffectPropTemporalClipAccess},
      {'s', kOfxImageEffectPropSupportedComponents},
      {'s', kOfxImageEffectPropSupportedContexts},
      {'i', kOfxImageEffectPropSupportsMultipleClipDepths},
      {'i', kOfxImageEffectPropSupportsMultipleClipPARs},
      {'i', kOfxImageEffectPropSetableFrameRate},
      {'i', kOfxImageEffectPropSetableFielding},
      {'i', kOfxParamHostPropSupportsCustomInteract},
      {'i', kOfxParamHostPropSupportsStringAnimation},
      {'i', kOfxParamHostPropSupportsChoiceAnimation},
      {'i', kOfxParamHostPropSupportsBooleanAnimation},
      {'i', kOfxParamHostPropSupportsCustomAnimation},
      {'i', kOfxParamHostPropMaxParameters},
      {'i', kOfxParamHostPropMaxPages},
      {'i', kOfxParamHostPropPageRowColumnCount},
      {'p', kOfxPropHostOSHandle},
      {'i', kOfxParamHostPropSupportsParametricAnimation},
      {'s', kOfxImageEffectPropSupportedPixelDepths},
      {'i', kOfxImageEffectInstancePropSequentialRender},
      {'s', kOfxImageEffectPropOpenGLRenderSupported},
  };
  size_t i;
  for (i = 0; i < sizeof properties / sizeof properties[0]; ++i) Dump(properties[i].type, properties[i].name);
}

static void ProbeSetHost(OfxHost* host) {
  static const char* const untouched = "untouched";
  const OfxMessageSuiteV1* message1;
  const OfxMessageSuiteV2* message2;
  OfxPropertySetHandle props;
  char* text = NULL;
  int values[2] = {-1, -1};
  OfxStatus status;

  /* Stored before the null check, so ProbeMain sees whatever pointer the host passed, null
     included. */
  g_host = host;
  Log("setHost=%s\n", host ? "host" : "null");
  if (host == NULL || host->fetchSuite == NULL) return;
  props = host->host;

  /* The property suite is fetched first because the dumps and property calls below depend on it;
     without it the function returns after the fetch list. */
  g_properties = (const OfxPropertySuiteV1*)Fetch(kOfxPropertySuite, 1);
  Fetch(kOfxParameterSuite, 1);
  Fetch(kOfxTimeLineSuite, 1);
  Fetch(kOfxProgressSuite, 1);
  Fetch(kOfxImageEffectSuite, 1);
  Fetch(kOfxMultiThreadSuite, 1);
  message1 = (const OfxMessageSuiteV1*)Fetch(kOfxMessageSuite, 1);
  message2 = (const OfxMessageSuiteV2*)Fetch(kOfxMessageSuite, 2);
  Fetch(kOfxMemorySuite, 1);
  Fetch(kOfxInteractSuite, 1);
  Fetch(kOfxOpenGLRenderSuite, 1);
  /* The fetches from here on include versions and names a host may not provide, among them a
     made-up name and a null one, so the log records how the host answers each. */
  Fetch(kOfxKelvro3DSuite, 1);
  Fetch(kOfxMessageSuite, 3);
  Fetch(kOfxPropertySuite, 2);
  Fetch(kOfxParametricParameterSuite, 1);
  Fetch("NoSuchSuite", 1);
  Fetch(NULL, 1);
  /* Logs "same" only when version 1 is found and both versions come back as the same pointer. */
  Log("messageTables=%s\n", message1 != NULL && (const void*)message1 == (const void*)message2 ? "same" : "different");
  if (g_properties == NULL) return;

  DumpHost();

  /* Both slots start at -1, so any slot the host does not write shows as -1 beside the status. */
  status = g_properties->propGetIntN(props, kOfxPropAPIVersion, 2, values);
  Log("apiVersionN=%d:%d,%d\n", status, values[0], values[1]);
  /* The string is preset to a marker: a host that fails without touching the pointer logs
     "untouched", and one that clears it logs "(null)". */
  text = (char*)untouched;
  status = g_properties->propGetString(props, kOfxImageEffectPropSupportedContexts, 3, &text);
  Log("contexts[3]=%d:%s\n", status, text ? text : "(null)");

  /* These three calls try to change the host's own properties. Each status is logged, and the
     label is read back afterwards to show whether the change took effect. */
  Log("setLabel=%d\n", g_properties->propSetString(props, kOfxPropLabel, 0, "Changed by a plug-in"));
  Log("resetLabel=%d\n", g_properties->propReset(props, kOfxPropLabel));
  Log("setOSHandle=%d\n", g_properties->propSetPointer(props, kOfxPropHostOSHandle, 0, (void*)props));
  text = NULL;
  status = g_properties->propGetString(props, kOfxPropLabel, 0, &text);
  Log("labelAfter=%d:%s\n", status, text ? text : "(null)");
}

static OfxStatus ProbeMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)handle;
  (void)inArgs;
  (void)outArgs;
  /* Only load, with a fetched property suite, is handled. It reads the OS handle again so the test
     can compare it with what setHost tried to store there. */
  if (action != NULL && strcmp(action, kOfxActionLoad) == 0 && g_properties != NULL) {
    void* window = NULL;
    OfxStatus status = g_properties->propGetPointer(g_host->host, kOfxPropHostOSHandle, 0, &window);
    Log("load OSHandle=%d:%p\n", status, window);
    return kOfxStatOK;
  }
  /* Every other action, and load without the property suite, gets the default reply. */
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, PROBE_ID, 1, 0,
                             ProbeSetHost, ProbeMain};

int OfxGetNumberOfPlugins(void) { return 1; }

/* Index 0 is the only plug-in; any other index, negative ones included, gives null. */
OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
