/* "OFX Crossfade": a CPU transition (transition context, bytes and floats)
   whose output mixes "SourceFrom" and "SourceTo" by the host's
   "Transition" parameter. It traces "action=NAME", "time.NAME=T" for every
   action that carries a time, "range.NAME=MIN,MAX" for those that carry a
   frame range, and "transition=P" from its render.

   Variants (definitions): CROSSFADE_ID; CROSSFADE_TO_LAST (frames needed
   of "SourceTo": 0 to that value); CROSSFADE_IDENTITY (an identity of the
   clip named by its value); CROSSFADE_DISSOLVE (reads "Transition" at the
   time of every action that carries one and traces "transition.NAME=P";
   an identity of "SourceFrom" at 0 and of "SourceTo" at 1, as the usual
   dissolve answers); CROSSFADE_LABEL; CROSSFADE_COMPLAINS (its render
   sets the persistent error message "needs a background input" and
   fails). RenderBundleFail(ACTION) makes that action
   answer kOfxStatFailed. */
#include "render/RenderBundle.h"

#ifndef CROSSFADE_ID
/* The identifier and label can be overridden at compile time, so several variants can be built
   from this one source. */
#define CROSSFADE_ID "net.pendrel.test.crossfade"
#endif
#ifndef CROSSFADE_LABEL
#define CROSSFADE_LABEL "OFX Crossfade"
#endif
#ifdef CROSSFADE_COMPLAINS
#include "ofxMessage.h"
#endif

/* Render fetches all three images and mixes them only when each one reads as RGBA and the progress
   is at least 0; otherwise it fails after releasing whatever was fetched. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  const char* const names[] = {kOfxImageEffectTransitionSourceFromClipName, kOfxImageEffectTransitionSourceToClipName,
                               kOfxImageEffectOutputClipName};
  OfxPropertySetHandle handles[3] = {NULL, NULL, NULL};
  Image images[3];
  OfxParamSetHandle params = NULL;
  OfxParamHandle transition = NULL;
  double time = 0, progress = -1;
  int window[4], x, y, i, c, read = 1;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  /* If either lookup fails, progress stays at -1 and the render fails. */
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, kOfxImageEffectTransitionParamName, &transition, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(transition, time, &progress);
  /* The trace happens before the complaining variant returns, so it appears even when the render
     fails. */
  Trace("transition=%g", progress);
#ifdef CROSSFADE_COMPLAINS
  {
    /* The message suite is fetched here because LoadSuites does not fetch it. The branch returns
       before any image is fetched, so nothing needs releasing. */
    const OfxMessageSuiteV2* messages =
        (const OfxMessageSuiteV2*)g_host->fetchSuite(g_host->host, kOfxMessageSuite, 2);
    if (messages != NULL) messages->setPersistentMessage(effect, kOfxMessageError, "", "needs a background input");
    return kOfxStatFailed;
  }
#endif
  /* Every clip is fetched even after an earlier failure, so each handle obtained is released at
     the end. Once read is 0, the && stops ReadImage from running for the remaining clips. */
  for (i = 0; i < 3; ++i) {
    OfxImageClipHandle clip = NULL;
    if (g_effects->clipGetHandle(effect, names[i], &clip, NULL) != kOfxStatOK ||
        g_effects->clipGetImage(clip, time, NULL, &handles[i]) != kOfxStatOK)
      handles[i] = NULL;
    read = read && handles[i] != NULL && ReadImage(handles[i], &images[i]);
  }
  if (read && progress >= 0.0) {
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, mixed[4];
        /* Only pixels inside the output are written. A source pixel outside its own bounds
           contributes transparent zeros. */
        if (!Inside(&images[2], x, y)) continue;
        if (Inside(&images[0], x, y)) GetPixel(&images[0], x, y, a);
        if (Inside(&images[1], x, y)) GetPixel(&images[1], x, y, b);
        /* This is a linear mix: with a=0.2, b=0.6 and progress 0.25, the result is 0.2+0.4*0.25 =
           0.3. */
        for (c = 0; c < 4; ++c) mixed[c] = (float)(a[c] + (b[c] - a[c]) * progress);
        SetPixel(&images[2], x, y, mixed);
      }
    }
    status = kOfxStatOK;
  }
  for (i = 0; i < 3; ++i)
    if (handles[i] != NULL) g_effects->clipReleaseImage(handles[i]);
  return status;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  /* The transition context is passed in both slots, so it is listed twice. */
  DescribeCommon(effect, CROSSFADE_LABEL, kOfxImageEffectContextTransition, kOfxImageEffectContextTransition);
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "false");
  /* Instance-safe tells the host that different instances may render at the same time, but a
     single instance renders one frame at a time. */
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  /* Definition stops at the first clip that fails. */
  if (DefineRGBAClip(effect, kOfxImageEffectTransitionSourceFromClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectTransitionSourceToClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  return kOfxStatOK;
}

#ifdef CROSSFADE_DISSOLVE
/* The value of "Transition" at `time`; -1 when it cannot be read. */
static double ProgressAt(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle transition = NULL;
  double progress = -1;
  /* Any failure gives -1, the same sentinel Render uses for a progress that cannot be read. */
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK ||
      g_parameters->paramGetHandle(params, kOfxImageEffectTransitionParamName, &transition, NULL) != kOfxStatOK ||
      g_parameters->paramGetValueAtTime(transition, time, &progress) != kOfxStatOK)
    return -1;
  return progress;
}

/* Traces the progress the action sees; answers the identity at either end. */
static int Dissolve(const char* action, OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs) {
  double time = 0, progress;
  /* Actions without inArgs or a time are neither traced nor answered here. */
  if (inArgs == NULL || g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return 0;
  progress = ProgressAt(effect, time);
  Trace("transition.%s=%g", action, progress);
  /* Only an identity action at exactly 0 or exactly 1 is answered. Any other action, or any value
     in between, returns 0 so MainEntry carries on. */
  if (strcmp(action, kOfxImageEffectActionIsIdentity) != 0 || (progress != 0.0 && progress != 1.0)) return 0;
  g_properties->propSetString(outArgs, kOfxPropName, 0,
                              progress == 0.0 ? kOfxImageEffectTransitionSourceFromClipName
                                              : kOfxImageEffectTransitionSourceToClipName);
  g_properties->propSetDouble(outArgs, kOfxPropTime, 0, time);
  return 1;
}
#endif

/* Each property is traced only when the action's arguments carry it. */
static void TraceArguments(const char* action, OfxPropertySetHandle inArgs) {
  double value = 0, range[2] = {0, 0};
  if (inArgs == NULL) return;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &value) == kOfxStatOK)
    Trace("time.%s=%g", action, value);
  if (g_properties->propGetDoubleN(inArgs, kOfxImageEffectPropFrameRange, 2, range) == kOfxStatOK)
    Trace("range.%s=%g,%g", action, range[0], range[1]);
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  /* Load, describe and describe-in-context return above, so they are never traced and cannot be
     made to fail by the script. */
  Trace("action=%s", action);
  TraceArguments(action, inArgs);
  /* The script is checked before any handler, so a scripted render fails without calling Render. */
  if (Fails(action)) return kOfxStatFailed;
#ifdef CROSSFADE_DISSOLVE
  /* A dissolve identity at either end is answered before the CROSSFADE_IDENTITY branch below can
     run. */
  if (Dissolve(action, (OfxImageEffectHandle)handle, inArgs, outArgs)) return kOfxStatOK;
#endif
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
#ifdef CROSSFADE_TO_LAST
  if (strcmp(action, kOfxImageEffectActionGetFramesNeeded) == 0) {
    /* SourceTo needs frames 0 to CROSSFADE_TO_LAST. Joining the literals forms the per-clip range
       property for that clip, and SourceFrom's range is left to the host. */
    const double range[2] = {0.0, (double)(CROSSFADE_TO_LAST)};
    g_properties->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_" kOfxImageEffectTransitionSourceToClipName, 2,
                                 range);
    return kOfxStatOK;
  }
#endif
#ifdef CROSSFADE_IDENTITY
  /* This answers identity at every time, whatever the progress, with the current time. If no time
     can be read, it stays 0. */
  if (strcmp(action, kOfxImageEffectActionIsIdentity) == 0) {
    double time = 0;
    g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    g_properties->propSetString(outArgs, kOfxPropName, 0, CROSSFADE_IDENTITY);
    g_properties->propSetDouble(outArgs, kOfxPropTime, 0, time);
    return kOfxStatOK;
  }
#endif
  (void)outArgs;
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, CROSSFADE_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
