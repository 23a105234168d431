/* "OFX Overlay": a filter whose overlay interact logs every action it gets
   ("interact=ACTION") with its in-arguments ("time=", "viewport=",
   "pixelScale=", "background=", "pen=", "penViewport=", "pressure=",
   "keySym=", "keyString=", "renderScale=", "effect=" 1 for a handle).
   Its draw fills the middle half of the current viewport in the
   complement of the background colour, and leaves the GL state dirty on
   purpose (viewport, blend, active unit, an error). A pen down asks the
   host to redraw ("redraw=STATUS") and reads its own property set
   ("ownEffect=" 1 when it names the effect, "swap=STATUS"). */
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxProperty.h"

#include "FixtureLog.h"

static OfxHost* g_host;
/* Filled by LoadSuites during the load action; every later function dereferences these without a
   check, so the host must send load before describe or any interact action. */
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxInteractSuiteV1* g_interacts;

static void SetHost(OfxHost* host) { g_host = host; }

/* Fetches all three suites at version 1 and fails the load when any one is missing, so a host
   without the interact suite never gets this plug-in past loading. */
static OfxStatus LoadSuites(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_interacts = (const OfxInteractSuiteV1*)g_host->fetchSuite(g_host->host, kOfxInteractSuite, 1);
  return g_properties && g_effects && g_interacts ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

/* Reads count values (1 to 3, the size of v) in one call and writes one "key=..." line. When the
   property is absent from the in-arguments the get fails and nothing is logged, so each action's
   log shows only what the host passed; a count outside 1 to 3 also logs nothing. */
static void LogDoubles(OfxPropertySetHandle in, const char* name, const char* key, int count) {
  double v[3] = {0, 0, 0};
  if (g_properties->propGetDoubleN(in, name, count, v) != kOfxStatOK) return;
  if (count == 1) Log("%s=%g\n", key, v[0]);
  if (count == 2) Log("%s=%g,%g\n", key, v[0], v[1]);
  if (count == 3) Log("%s=%g,%g,%g\n", key, v[0], v[1], v[2]);
}

/* Works as LogDoubles does for integer properties, limited to one or two values by the size of v. */
static void LogInts(OfxPropertySetHandle in, const char* name, const char* key, int count) {
  int v[2] = {0, 0};
  if (g_properties->propGetIntN(in, name, count, v) != kOfxStatOK) return;
  if (count == 1) Log("%s=%d\n", key, v[0]);
  if (count == 2) Log("%s=%d,%d\n", key, v[0], v[1]);
}

/* Logs in a fixed order: effect, time, viewport, pixel scale, background, render scale, pen, pen
   viewport, pressure, key symbol, key string. A null in-argument set logs nothing beyond the
   action line. */
static void LogArguments(OfxPropertySetHandle in) {
  void* effect = NULL;
  char* text = NULL;
  if (in == NULL) return;
  /* Logs 1 or 0 for whether the handle is non-null, never the pointer itself, so logs from
     different runs compare equal. */
  if (g_properties->propGetPointer(in, kOfxPropEffectInstance, 0, &effect) == kOfxStatOK)
    Log("effect=%d\n", effect != NULL);
  LogDoubles(in, kOfxPropTime, "time", 1);
  LogInts(in, kOfxInteractPropViewportSize, "viewport", 2);
  LogDoubles(in, kOfxInteractPropPixelScale, "pixelScale", 2);
  LogDoubles(in, kOfxInteractPropBackgroundColour, "background", 3);
  LogDoubles(in, kOfxImageEffectPropRenderScale, "renderScale", 2);
  LogDoubles(in, kOfxInteractPropPenPosition, "pen", 2);
  LogInts(in, kOfxInteractPropPenViewportPosition, "penViewport", 2);
  LogDoubles(in, kOfxInteractPropPenPressure, "pressure", 1);
  LogInts(in, kOfxPropKeySym, "keySym", 1);
  if (g_properties->propGetString(in, kOfxPropKeyString, 0, &text) == kOfxStatOK)
    Log("keyString=%s\n", text != NULL ? text : "(null)");
}

/* Both matrices are reset to identity, so the rectangle is in clip coordinates where -1 to 1 spans
   the viewport; -0.5 to 0.5 then covers its middle half on each axis, whatever size the host
   passed. */
static void Draw(OfxPropertySetHandle in) {
  double background[3] = {0, 0, 0};
  g_properties->propGetDoubleN(in, kOfxInteractPropBackgroundColour, 3, background);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  /* The complement keeps the square visible: a background of 0.2, 0.4, 1.0 draws 0.8, 0.6, 0.0 at
     full alpha. If the background cannot be read it stays black and the square is white. */
  glColor4d(1.0 - background[0], 1.0 - background[1], 1.0 - background[2], 1.0);
  glRectd(-0.5, -0.5, 0.5, 0.5);
  /* Left for the host to put right. */
  glViewport(0, 0, 1, 1);
  glEnable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  /* The faint colour is set after the rectangle, so it changes nothing drawn here. */
  glColor4d(0.1, 0.1, 0.1, 0.1);
  glEnable(0x7fff);
}

/* Logs the status codes that redraw and swap return, then checks that the interact's own property
   set carries the effect instance. */
static void PenDown(OfxInteractHandle interact) {
  OfxPropertySetHandle own = NULL;
  void* effect = NULL;
  Log("redraw=%d\n", g_interacts->interactRedraw(interact));
  Log("swap=%d\n", g_interacts->interactSwapBuffers(interact));
  if (g_interacts->interactGetPropertySet(interact, &own) == kOfxStatOK &&
      g_properties->propGetPointer(own, kOfxPropEffectInstance, 0, &effect) == kOfxStatOK)
    Log("ownEffect=%d\n", effect != NULL);
}

/* Logs every action, handled or not, before dispatching, and answers OK to any non-null action, so
   the host never falls back to a default for draw, pen or key events. */
static OfxStatus OverlayMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  Log("interact=%s\n", action);
  LogArguments(inArgs);
  if (strcmp(action, kOfxInteractActionDraw) == 0) Draw(inArgs);
  if (strcmp(action, kOfxInteractActionPenDown) == 0) PenDown((OfxInteractHandle)handle);
  return kOfxStatOK;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(p, kOfxPropLabel, 0, "OFX Overlay");
  g_properties->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Tests");
  g_properties->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  /* The overlay entry point is passed as a pointer property; the host calls OverlayMain for the
     interact actions of this effect. */
  g_properties->propSetPointer(p, kOfxImageEffectPluginPropOverlayInteractV1, 0, (void*)OverlayMain);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle clip = NULL;
  const char* const names[] = {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName};
  int i;
  /* Both clips accept RGBA only; a failed clip definition fails the whole describe-in-context
     action. */
  for (i = 0; i < 2; ++i) {
    if (g_effects->clipDefine(effect, names[i], &clip) != kOfxStatOK) return kOfxStatFailed;
    g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  }
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)inArgs;
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  /* Load must come first: it fills the suite pointers that Describe and DescribeInContext use
     unchecked. */
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.overlay", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
