/* "OFX Invert": a CPU filter (filter and general contexts, bytes and
   floats) that inverts red, green and blue and keeps alpha, its rows split
   over the multithread suite ("workers" of them, default 4; each traces
   "worker=INDEX thread=ID").

   Variants (definitions): INVERT_ID, INVERT_LABEL; INVERT_UNSAFE (render
   unsafe, traces "render.enter=NS" and "render.exit=NS");
   INVERT_INSTANCE_SAFE (instance safe; fully safe otherwise);
   INVERT_SLOW_START (OfxGetNumberOfPlugins and its load action each take
   0.4 s); INVERT_IDENTITY
   (an identity of the clip named by its value, at the time asked);
   INVERT_GROW (region of definition -10, -20, 1930, 1100); INVERT_OUTSIDE
   (writes one pixel past the end of its output); INVERT_RED_LINE (an
   overlay that draws one opaque red line along the canonical row y = 2.5
   with glColor3f and GL_LINES, touching no other state, as most published
   overlays draw; with INVERT_OWN_BLEND as well, it sets its own blending,
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), and draws the line in
   three-quarters red with a three-quarters blue column x = 2.5 across it,
   as published overlays that blend do); INVERT_COMPLAINS (its render fails, first saying why as
   its integer parameter "complaint" asks: 0 nothing, 1 a persistent error
   message "needs a background input", 2 the same posted as an error
   message); INVERT_PREMULTIPLIED (honours the images' premultiplication
   label as colour filters do: un-premultiplies, inverts and premultiplies
   again when the source says "OfxImageAlphaPremultiplied"; traces
   "source.premultiplication=LABEL" and the source's lower-left pixel as
   "source.first=R,G,B,A" in bytes). Each render traces "render.time=T" and
   "render.scale=S". RenderBundleFail(ACTION) makes that action answer
   kOfxStatFailed. */
#include "RenderBundle.h"

#ifdef INVERT_RED_LINE
#include <GL/gl.h>

#include "ofxInteract.h"
#endif
#ifdef INVERT_COMPLAINS
#include "ofxMessage.h"
#endif

#ifndef INVERT_ID
#define INVERT_ID "net.pendrel.test.invert"
#endif
#ifndef INVERT_LABEL
#ifdef INVERT_PREMULTIPLIED
#define INVERT_LABEL "OFX Premultiplied Invert"
#else
#define INVERT_LABEL "OFX Invert"
#endif
#endif

typedef struct {
  Image source;
  Image output;
  int window[4];
  int premultiplied; /* the source's colour is premultiplied by alpha */
} Job;

static void InvertColour(float p[4], int premultiplied) {
  int k;
  if (premultiplied) {
    for (k = 0; k < 3; ++k) p[k] = p[3] > 0.0f ? p[3] * (1.0f - p[k] / p[3]) : 0.0f;
  } else {
    for (k = 0; k < 3; ++k) p[k] = 1.0f - p[k];
  }
}

static void InvertRows(unsigned int index, unsigned int count, void* argument) {
  const Job* job = (const Job*)argument;
  const int rows = job->window[3] - job->window[1];
  const int first = job->window[1] + (int)((long long)rows * index / count);
  const int last = job->window[1] + (int)((long long)rows * (index + 1) / count);
  int x, y;
  Trace("worker=%u thread=%ld", index, (long)syscall(SYS_gettid));
  for (y = first; y < last; ++y) {
    for (x = job->window[0]; x < job->window[2]; ++x) {
      float p[4] = {0, 0, 0, 0};
      if (!Inside(&job->output, x, y)) continue;
      if (Inside(&job->source, x, y)) {
        GetPixel(&job->source, x, y, p);
        InvertColour(p, job->premultiplied);
      }
      SetPixel(&job->output, x, y, p);
    }
  }
}

static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  OfxParamSetHandle params = NULL;
  OfxParamHandle workersParam = NULL;
  double time = 0;
  int workers = 4;
  Job job;
  OfxStatus status = kOfxStatFailed;
  double scale = 0;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, job.window) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propGetDouble(inArgs, kOfxImageEffectPropRenderScale, 0, &scale);
  Trace("render.time=%g", time);
  Trace("render.scale=%g", scale);
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "workers", &workersParam, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(workersParam, time, &workers);
  if (workers < 1) workers = 1;
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  job.premultiplied = 0;
  if (ReadImage(source, &job.source) && ReadImage(output, &job.output)) {
#ifdef INVERT_PREMULTIPLIED
    {
      char* label = NULL;
      float first[4] = {0, 0, 0, 0};
      g_properties->propGetString(source, kOfxImageEffectPropPreMultiplication, 0, &label);
      Trace("source.premultiplication=%s", label != NULL ? label : "");
      job.premultiplied = label != NULL && strcmp(label, kOfxImagePreMultiplied) == 0;
      if (Inside(&job.source, job.source.bounds[0], job.source.bounds[1]))
        GetPixel(&job.source, job.source.bounds[0], job.source.bounds[1], first);
      Trace("source.first=%d,%d,%d,%d", (int)(first[0] * 255.0f + 0.5f), (int)(first[1] * 255.0f + 0.5f),
            (int)(first[2] * 255.0f + 0.5f), (int)(first[3] * 255.0f + 0.5f));
    }
#endif
    status = g_threads->multiThread(InvertRows, (unsigned int)workers, &job);
#ifdef INVERT_OUTSIDE
    {
      const int rows = job.output.bounds[3] - job.output.bounds[1];
      memset(job.output.data + (ptrdiff_t)rows * job.output.rowBytes, 0x5a, 4);
    }
#endif
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

#ifdef INVERT_RED_LINE
static OfxStatus RedLineOverlay(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                OfxPropertySetHandle outArgs) {
  (void)handle;
  (void)inArgs;
  (void)outArgs;
  if (action == NULL || strcmp(action, kOfxInteractActionDraw) != 0) return kOfxStatReplyDefault;
#ifdef INVERT_OWN_BLEND
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 0.0f, 0.0f, 0.75f);
#else
  glColor3f(1.0f, 0.0f, 0.0f);
#endif
  glBegin(GL_LINES);
  glVertex2d(-1.0, 2.5);
  glVertex2d(100000.0, 2.5);
#ifdef INVERT_OWN_BLEND
  glColor4f(0.0f, 0.0f, 1.0f, 0.75f);
  glVertex2d(2.5, -1.0);
  glVertex2d(2.5, 100000.0);
#endif
  glEnd();
  return kOfxStatOK;
}
#endif

#ifdef INVERT_COMPLAINS
static const char* const kComplaint = "needs a background input";

static OfxStatus Complain(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  const OfxMessageSuiteV2* messages =
      (const OfxMessageSuiteV2*)g_host->fetchSuite(g_host->host, kOfxMessageSuite, 2);
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  double time = 0;
  int complaint = 0;
  g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "complaint", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &complaint);
  Trace("complaint=%d", complaint);
  if (messages == NULL) return kOfxStatFailed;
  if (complaint == 1) messages->setPersistentMessage(effect, kOfxMessageError, "", "%s", kComplaint);
  if (complaint == 2) messages->message(effect, kOfxMessageError, "", "%s", kComplaint);
  return kOfxStatFailed;
}
#endif

#ifdef INVERT_SLOW_START
/* A start that takes its time, as large binaries' initialisers and licence
   checks do: the host's crash markers stay a while in the caches. */
static void SlowStart(void) {
  const struct timespec pause = {0, 400 * 1000 * 1000};
  nanosleep(&pause, NULL);
}
#endif

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  DescribeCommon(effect, INVERT_LABEL, kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral);
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "false");
#if defined(INVERT_UNSAFE)
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderUnsafe);
#elif defined(INVERT_INSTANCE_SAFE)
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe);
#else
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
#endif
#ifdef INVERT_RED_LINE
  g_properties->propSetPointer(p, kOfxImageEffectPluginPropOverlayInteractV1, 0, (void*)RedLineOverlay);
#endif
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props;
  if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, "workers", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 4);
  g_properties->propSetInt(props, kOfxParamPropMin, 0, 1);
  g_properties->propSetInt(props, kOfxParamPropMax, 0, 64);
#ifdef INVERT_COMPLAINS
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, "complaint", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 1);
  g_properties->propSetInt(props, kOfxParamPropMin, 0, 0);
  g_properties->propSetInt(props, kOfxParamPropMax, 0, 2);
#endif
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  OfxStatus status = kOfxStatReplyDefault;
  if (action == NULL) return kOfxStatErrUnknown;
#ifdef INVERT_SLOW_START
  if (strcmp(action, kOfxActionLoad) == 0) SlowStart();
#endif
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  Trace("action=%s", action);
  if (Fails(action)) return kOfxStatFailed;
  if (strcmp(action, kOfxImageEffectActionRender) == 0) {
#ifdef INVERT_COMPLAINS
    return Complain((OfxImageEffectHandle)handle, inArgs);
#endif
#ifdef INVERT_UNSAFE
    Trace("render.enter=%lld", NowNanoseconds());
#endif
    status = Render((OfxImageEffectHandle)handle, inArgs);
#ifdef INVERT_UNSAFE
    Trace("render.exit=%lld", NowNanoseconds());
#endif
    return status;
  }
#ifdef INVERT_IDENTITY
  if (strcmp(action, kOfxImageEffectActionIsIdentity) == 0) {
    double time = 0;
    g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    g_properties->propSetString(outArgs, kOfxPropName, 0, INVERT_IDENTITY);
    g_properties->propSetDouble(outArgs, kOfxPropTime, 0, time);
    return kOfxStatOK;
  }
#endif
#ifdef INVERT_GROW
  if (strcmp(action, kOfxImageEffectActionGetRegionOfDefinition) == 0) {
    const double region[4] = {-10, -20, 1930, 1100};
    g_properties->propSetDoubleN(outArgs, kOfxImageEffectPropRegionOfDefinition, 4, region);
    return kOfxStatOK;
  }
#endif
  (void)outArgs;
  return status;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, INVERT_ID, 1, 0, SetHost, MainEntry};

#ifdef INVERT_SLOW_START
OfxExport int OfxGetNumberOfPlugins(void) {
  SlowStart();
  return 1;
}
#else
OfxExport int OfxGetNumberOfPlugins(void) { return 1; }
#endif

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
