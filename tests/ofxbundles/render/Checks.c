/* Filters that lean on what a host promises (filter and general contexts,
   CPU images), one per variant:

   CHECKS_FRAMES: "OFX Frame Average" averages its source at time - 1, time
   and time + 1 (temporal clip access); it answers the frames-needed action
   with that range, or with CHECKS_ON_DEMAND leaves it to the host, so that
   the other two frames are asked for during the render. A frame it cannot
   get fails the render, tracing "missing=T". With CHECKS_TRANSITION it is
   "OFX Frame Average Transition", a transition whose output is half the
   average of "SourceFrom" and half that of "SourceTo", asked for during
   the render without declaring temporal clip access (a host leaves out
   transitions that declare it), as some published transitions do.

   CHECKS_REGION: "OFX Region" declares a region of definition from its
   integer parameters "x1", "y1", "x2", "y2" (default 3, 2, 9, 6, canonical
   pixels) and copies its source over its whole render window, which a host
   keeps within that region; it traces "window=X1,Y1,X2,Y2".

   CHECKS_DEPTH: "OFX Depth Converter" takes bytes, shorts and floats with
   multiple clip depths, asks for its output at the depth of its integer
   parameter "output" (8, 16 or 32; default CHECKS_OUTPUT_DEPTH) and, unless
   its parameter "source" is 0, for its source at that depth; it copies the
   source into the output converting between the depths its images carry,
   tracing "depths=SOURCE,OUTPUT".

   CHECKS_SECRET: "OFX Secret" copies its source; besides its visible
   "amount" it has a secret boolean "centreChanged" and a secret double
   "format", whose values it traces as "centreChanged=B format=F". */
#include "RenderBundle.h"

#if defined(CHECKS_FRAMES) && defined(CHECKS_TRANSITION)
/* The transition variant always asks for its frames during the render, so it defines
   CHECKS_ON_DEMAND itself. */
#define CHECKS_ID "net.pendrel.test.checks.frames.transition"
#define CHECKS_LABEL "OFX Frame Average Transition"
#define CHECKS_ON_DEMAND 1
#elif defined(CHECKS_FRAMES) && defined(CHECKS_ON_DEMAND)
#define CHECKS_ID "net.pendrel.test.checks.frames.ondemand"
#define CHECKS_LABEL "OFX Frame Average On Demand"
#elif defined(CHECKS_FRAMES)
#define CHECKS_ID "net.pendrel.test.checks.frames"
#define CHECKS_LABEL "OFX Frame Average"
#elif defined(CHECKS_REGION)
#define CHECKS_ID "net.pendrel.test.checks.region"
#define CHECKS_LABEL "OFX Region"
#elif defined(CHECKS_DEPTH)
#ifndef CHECKS_OUTPUT_DEPTH
/* Default output depth in bits; a build can set 8 or 16 instead. */
#define CHECKS_OUTPUT_DEPTH 32
#endif
#define CHECKS_ID "net.pendrel.test.checks.depth"
#define CHECKS_LABEL "OFX Depth Converter"
#elif defined(CHECKS_SECRET)
#define CHECKS_ID "net.pendrel.test.checks.secret"
#define CHECKS_LABEL "OFX Secret"
#else
#error "one of CHECKS_FRAMES, CHECKS_REGION, CHECKS_DEPTH, CHECKS_SECRET"
#endif

/* An RGBA image of any of the three depths. */
typedef struct {
  /* Points at the pixel at bounds[0], bounds[1]; successive rows are rowBytes apart. */
  unsigned char* data;
  int rowBytes;
  /* x1, y1, x2, y2, with x2 and y2 exclusive, as AnyInside tests them. */
  int bounds[4];
  int bits; /* 8, 16 or 32 */
} AnyImage;

/* Maps a depth string to its bit count, or to 0 for null or any other depth, which ReadAnyImage
   treats as failure. */
static int BitsOfDepth(const char* depth) {
  if (depth == NULL) return 0;
  if (strcmp(depth, kOfxBitDepthByte) == 0) return 8;
  if (strcmp(depth, kOfxBitDepthShort) == 0) return 16;
  if (strcmp(depth, kOfxBitDepthFloat) == 0) return 32;
  return 0;
}

#ifdef CHECKS_DEPTH
/* Any bit count other than 8 or 16 maps to float, so a parameter value such as 24 asks for float. */
static const char* DepthOfBits(int bits) {
  return bits == 8 ? kOfxBitDepthByte : bits == 16 ? kOfxBitDepthShort : kOfxBitDepthFloat;
}
#endif

/* Fails when the image properties cannot be read or the depth is not byte, short or float; bits is
   set even then. */
static int ReadAnyImage(OfxPropertySetHandle handle, AnyImage* image) {
  void* data = NULL;
  char* depth = NULL;
  if (!ReadRGBAProperties(handle, &data, &image->rowBytes, image->bounds, &depth)) return 0;
  image->bits = BitsOfDepth(depth);
  image->data = (unsigned char*)data;
  return image->bits != 0;
}

static int AnyInside(const AnyImage* image, int x, int y) {
  return x >= image->bounds[0] && x < image->bounds[2] && y >= image->bounds[1] && y < image->bounds[3];
}

/* Four channels of bits/8 bytes make bits/2 bytes per pixel. For example, at 16 bits a pixel three
   columns right of bounds[0] starts 24 bytes into its row. */
static void* AnyPixel(const AnyImage* image, int x, int y) {
  return image->data + (ptrdiff_t)(y - image->bounds[1]) * image->rowBytes +
         (ptrdiff_t)(x - image->bounds[0]) * (image->bits / 2);
}

/* Integer depths are scaled to 0..1, so 65535 and 255 both become 1.0; floats are read as stored. */
static void GetAny(const AnyImage* image, int x, int y, float rgba[4]) {
  int i;
  const void* p = AnyPixel(image, x, y);
  for (i = 0; i < 4; ++i) {
    if (image->bits == 32) rgba[i] = ((const float*)p)[i];
    else if (image->bits == 16) rgba[i] = ((const unsigned short*)p)[i] / 65535.0f;
    else rgba[i] = ((const unsigned char*)p)[i] / 255.0f;
  }
}

static void SetAny(const AnyImage* image, int x, int y, const float rgba[4]) {
  int i;
  void* p = AnyPixel(image, x, y);
  for (i = 0; i < 4; ++i) {
    /* Clamping applies only to integer depths, and floats are written unclamped, so float output
       can keep values outside 0..1. At 8 bits, 0.5 rounds to 128. */
    const float v = rgba[i] <= 0.0f ? 0.0f : rgba[i] >= 1.0f ? 1.0f : rgba[i];
    if (image->bits == 32) ((float*)p)[i] = rgba[i];
    else if (image->bits == 16) ((unsigned short*)p)[i] = (unsigned short)(v * 65535.0f + 0.5f);
    else ((unsigned char*)p)[i] = (unsigned char)(v * 255.0f + 0.5f);
  }
}

/* Returns the fallback when the parameter set or the named parameter cannot be found. */
static int IntParam(OfxImageEffectHandle effect, const char* name, double time, int fallback) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  int value = fallback;
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, name, &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &value);
  return value;
}

/* Defines an integer parameter with a default and marks it secret when asked; the statuses of the
   property sets are not checked. */
static OfxStatus DefineInt(OfxParamSetHandle params, const char* name, int value, int secret) {
  OfxPropertySetHandle props;
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, name, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, value);
  if (secret) g_properties->propSetInt(props, kOfxParamPropSecret, 0, 1);
  return kOfxStatOK;
}

#ifdef CHECKS_FRAMES
#ifdef CHECKS_TRANSITION
/* Source order sets the frame index: frames 0 to 2 come from the first clip and frames 3 to 5 from
   the second. */
static const char* const kSources[] = {kOfxImageEffectTransitionSourceFromClipName,
                                       kOfxImageEffectTransitionSourceToClipName};
#else
static const char* const kSources[] = {kOfxImageEffectSimpleSourceClipName};
#endif
/* Three frames per source: time - 1, time and time + 1. */
enum { kSourceCount = sizeof kSources / sizeof kSources[0], kFrameCount = 3 * kSourceCount };

/* Gets every frame before the output image. Any missing frame fails the render with a trace, and
   each frame acquired so far is released. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle outputClip = NULL;
  OfxPropertySetHandle frames[kFrameCount], output = NULL;
  AnyImage in[kFrameCount], out;
  double time = 0;
  int window[4], k, x, y, got = 0;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK ||
      g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  for (k = 0; k < kFrameCount; ++k) {
    OfxImageClipHandle clip = NULL;
    /* k % 3 selects the time offset and k / 3 the source; e.g. k = 4 in the transition build reads
       the second source at time. */
    const double t = time - 1 + k % 3;
    if (g_effects->clipGetHandle(effect, kSources[k / 3], &clip, NULL) != kOfxStatOK ||
        g_effects->clipGetImage(clip, t, NULL, &frames[k]) != kOfxStatOK) {
      Trace("missing=%s@%g", kSources[k / 3], t);
      goto done;
    }
    /* got counts acquired images, so the cleanup releases exactly those, including one whose
       properties could not be read. */
    ++got;
    if (!ReadAnyImage(frames[k], &in[k])) goto done;
  }
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) goto done;
  if (ReadAnyImage(output, &out)) {
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        /* Each frame adds a 1/kFrameCount share. With six transition frames each adds 1/6, giving
           half the average of each source. Pixels a frame does not cover count as zero. */
        float sum[4] = {0, 0, 0, 0};
        int i;
        /* Pixels of the render window that lie outside the output image are skipped. */
        if (!AnyInside(&out, x, y)) continue;
        for (k = 0; k < kFrameCount; ++k) {
          float p[4] = {0, 0, 0, 0};
          if (AnyInside(&in[k], x, y)) GetAny(&in[k], x, y, p);
          for (i = 0; i < 4; ++i) sum[i] += p[i] / (float)kFrameCount;
        }
        SetAny(&out, x, y, sum);
      }
    }
    status = kOfxStatOK;
  }
  /* Released here rather than after the label, because output is fetched only after every frame
     succeeds, so a jump to done never holds it. */
  g_effects->clipReleaseImage(output);
done:
  for (k = 0; k < got; ++k) g_effects->clipReleaseImage(frames[k]);
  return status;
}

/* Sets only the source clip's frame range, from time - 1 to time + 1, matching the frames Render
   fetches. */
static OfxStatus FramesNeeded(OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
#ifdef CHECKS_ON_DEMAND
  (void)inArgs;
  (void)outArgs;
  /* The default reply leaves the frames needed to the host, so Render's other frames are asked for
     on demand. */
  return kOfxStatReplyDefault;
#else
  double time = 0;
  g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  g_properties->propSetDouble(outArgs, "OfxImageClipPropFrameRange_" kOfxImageEffectSimpleSourceClipName, 0,
                              time - 1);
  g_properties->propSetDouble(outArgs, "OfxImageClipPropFrameRange_" kOfxImageEffectSimpleSourceClipName, 1,
                              time + 1);
  return kOfxStatOK;
#endif
}
#else
/* Copies the source into the output over the render window, converting
   between the images' depths. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  AnyImage in, out;
  double time = 0;
  int window[4], x, y;
  OfxStatus status = kOfxStatFailed;
  /* Both clip handles must exist; otherwise the render fails before any image is fetched. */
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK ||
      g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  /* Traced before any image is fetched, so the window appears even when a later step fails. */
  Trace("window=%d,%d,%d,%d", window[0], window[1], window[2], window[3]);
#ifdef CHECKS_SECRET
  {
    OfxParamSetHandle params = NULL;
    OfxParamHandle param = NULL;
    /* -1 stays in the trace when a parameter cannot be found. */
    int changed = -1;
    double format = -1;
    if (g_effects->getParamSet(effect, &params) == kOfxStatOK) {
      if (g_parameters->paramGetHandle(params, "centreChanged", &param, NULL) == kOfxStatOK)
        g_parameters->paramGetValueAtTime(param, time, &changed);
      if (g_parameters->paramGetHandle(params, "format", &param, NULL) == kOfxStatOK)
        g_parameters->paramGetValueAtTime(param, time, &format);
    }
    Trace("centreChanged=%d format=%g", changed, format);
  }
#endif
  /* The source is released if the output cannot be fetched; once both are held, both are released
     at the end. */
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  /* Nothing is written, and the render fails, unless both images have a readable depth. */
  if (ReadAnyImage(source, &in) && ReadAnyImage(output, &out)) {
    Trace("depths=%d,%d", in.bits, out.bits);
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0};
        if (!AnyInside(&out, x, y)) continue;
        /* Output pixels the source does not cover become transparent black. */
        if (AnyInside(&in, x, y)) GetAny(&in, x, y, p);
        SetAny(&out, x, y, p);
      }
    }
    status = kOfxStatOK;
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}
#endif

#ifdef CHECKS_REGION
/* Each corner comes from its parameter at the action's time, falling back to the same defaults the
   parameters declare; with those defaults the region runs from 3,2 to 9,6. */
static OfxStatus RegionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                                    OfxPropertySetHandle outArgs) {
  double time = 0;
  double region[4];
  g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  region[0] = IntParam(effect, "x1", time, 3);
  region[1] = IntParam(effect, "y1", time, 2);
  region[2] = IntParam(effect, "x2", time, 9);
  region[3] = IntParam(effect, "y2", time, 6);
  g_properties->propSetDoubleN(outArgs, kOfxImageEffectPropRegionOfDefinition, 4, region);
  return kOfxStatOK;
}
#endif

#ifdef CHECKS_DEPTH
/* Parameters are read at time 0, not at an action time. The output depth is always set, and the
   source depth only for a non-zero "source". */
static OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
  const int output = IntParam(effect, "output", 0, CHECKS_OUTPUT_DEPTH);
  const int source = IntParam(effect, "source", 0, 0);
  g_properties->propSetString(outArgs, "OfxImageClipPropDepth_" kOfxImageEffectOutputClipName, 0,
                              DepthOfBits(output));
  if (source != 0)
    g_properties->propSetString(outArgs, "OfxImageClipPropDepth_" kOfxImageEffectSimpleSourceClipName, 0,
                                DepthOfBits(source));
  return kOfxStatOK;
}
#endif

/* The transition build passes the transition context for both contexts, and the others pass filter
   and general. */
static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
#ifdef CHECKS_TRANSITION
  DescribeCommon(effect, CHECKS_LABEL, kOfxImageEffectContextTransition, kOfxImageEffectContextTransition);
#else
  DescribeCommon(effect, CHECKS_LABEL, kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral);
#endif
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "false");
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
#if defined(CHECKS_FRAMES) && !defined(CHECKS_TRANSITION)
  /* Only the non-transition frames build declares temporal access; the transition variant fetches
     other frames without declaring it. */
  g_properties->propSetInt(p, kOfxImageEffectPropTemporalClipAccess, 0, 1);
#endif
#ifdef CHECKS_DEPTH
  /* Adds short as the third supported depth and allows the source and output to differ in depth. */
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthShort);
  g_properties->propSetInt(p, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 1);
#endif
  return kOfxStatOK;
}

/* Defines the clips and parameters of the variant being built; any failed clip or parameter
   definition fails the action. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props;
#ifdef CHECKS_TRANSITION
  if (DefineRGBAClip(effect, kOfxImageEffectTransitionSourceFromClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectTransitionSourceToClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  /* Render never reads this parameter's value. */
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, kOfxImageEffectTransitionParamName, &props) !=
      kOfxStatOK)
    return kOfxStatFailed;
#else
  if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
#endif
  (void)props;
#ifdef CHECKS_REGION
  if (DefineInt(params, "x1", 3, 0) != kOfxStatOK || DefineInt(params, "y1", 2, 0) != kOfxStatOK ||
      DefineInt(params, "x2", 9, 0) != kOfxStatOK || DefineInt(params, "y2", 6, 0) != kOfxStatOK)
    return kOfxStatFailed;
#endif
#ifdef CHECKS_DEPTH
  /* These defaults match ClipPreferences' fallbacks, so a parameter left at its default and a
     missing one ask for the same depths. */
  if (DefineInt(params, "output", CHECKS_OUTPUT_DEPTH, 0) != kOfxStatOK || DefineInt(params, "source", 0, 0) != kOfxStatOK)
    return kOfxStatFailed;
  /* Either changes the depths the clips are asked for. */
  if (g_effects->getPropertySet(effect, &props) == kOfxStatOK) {
    g_properties->propSetString(props, kOfxImageEffectPropClipPreferencesSlaveParam, 0, "output");
    g_properties->propSetString(props, kOfxImageEffectPropClipPreferencesSlaveParam, 1, "source");
  }
#endif
#ifdef CHECKS_SECRET
  /* "amount" is visible and never read; Render traces only the two secret parameters. */
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "amount", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.5);
  if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "centreChanged", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropSecret, 0, 1);
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "format", &props) != kOfxStatOK) return kOfxStatFailed;
  /* When the host keeps this default, the trace shows "format=2". */
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 2.0);
  g_properties->propSetInt(props, kOfxParamPropSecret, 0, 1);
#endif
  (void)DefineInt;
  return kOfxStatOK;
}

/* Every variant handles load, describe, describe in context and render. Each other action is
   answered only by the variant that needs it, and the rest get the default reply. */
static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  const OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
  /* A null action answers with an unknown-error status rather than the default reply. */
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe(effect);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return DescribeInContext(effect);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render(effect, inArgs);
#ifdef CHECKS_FRAMES
  if (strcmp(action, kOfxImageEffectActionGetFramesNeeded) == 0) return FramesNeeded(inArgs, outArgs);
#endif
#ifdef CHECKS_REGION
  if (strcmp(action, kOfxImageEffectActionGetRegionOfDefinition) == 0)
    return RegionOfDefinition(effect, inArgs, outArgs);
#endif
#ifdef CHECKS_DEPTH
  if (strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) return ClipPreferences(effect, outArgs);
#endif
  /* The shared byte-and-float helpers go unused here. */
  (void)IntParam;
  (void)ReadImage;
  (void)Inside;
  (void)SetPixel;
  (void)outArgs;
  return kOfxStatReplyDefault;
}

/* API version 1 and plug-in version 1.0, with the shared SetHost and this file's MainEntry. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, CHECKS_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Any index other than 0 gives null. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
