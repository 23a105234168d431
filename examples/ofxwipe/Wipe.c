/* Wipe: an example OpenFX transition. It describes itself in the
   transition context with one parameter; the host offers it as a video
   transition. It renders on the CPU: the incoming picture ("SourceTo")
   sweeps in from the left as the host's "Transition" parameter goes from 0
   to 1, over an edge "softness" wide (a share of the picture's width). */
#include <stddef.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

/* SetHost stores the host and Load fetches the three version-1 suites from it. Every later action
   uses these suites unchecked, so it relies on Load having succeeded. */
static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;

static void SetHost(OfxHost* host) { g_host = host; }

/* Load fails with a missing host feature when no host was set or when any of the three suites is
   not returned. */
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
  /* Only the transition context is declared, and in it the host supplies the Transition parameter
     that Render reads. */
  g_properties->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextTransition);
  g_properties->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  OfxParamSetHandle params;
  /* The three clips are defined in this order, each accepting RGBA only. The first define that
     fails returns at once. */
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
  /* Softness is a share of the output's width, from 0 (a hard edge) to 1; the default is 0.1,
     which Render also uses as its fallback. */
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.1);
  g_properties->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropMax, 0, 1.0);
  return kOfxStatOK;
}

/* An RGBA byte image. */
typedef struct {
  OfxPropertySetHandle handle;
  unsigned char* data;
  int rowBytes;
  int bounds[4];
} Pixels;

static int ReadImage(OfxPropertySetHandle image, Pixels* pixels) {
  void* data = NULL;
  char* depth = NULL;
  char* components = NULL;
  /* A NULL image returns 0, and Render passes NULL for any clip whose image it could not fetch. */
  if (image == NULL) return 0;
  if (g_properties->propGetPointer(image, kOfxImagePropData, 0, &data) != kOfxStatOK || data == NULL) return 0;
  if (g_properties->propGetInt(image, kOfxImagePropRowBytes, 0, &pixels->rowBytes) != kOfxStatOK) return 0;
  if (g_properties->propGetIntN(image, kOfxImagePropBounds, 4, pixels->bounds) != kOfxStatOK) return 0;
  if (g_properties->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &depth) != kOfxStatOK ||
      strcmp(depth, kOfxBitDepthByte) != 0)
    return 0;
  if (g_properties->propGetString(image, kOfxImageEffectPropComponents, 0, &components) != kOfxStatOK ||
      strcmp(components, kOfxImageComponentRGBA) != 0)
    return 0;
  pixels->data = (unsigned char*)data;
  return 1;
}

static unsigned char* PixelAt(const Pixels* p, int x, int y) {
  /* PixelAt does no range check, so callers test Inside first. The offset is computed in ptrdiff_t
     because rowBytes is signed. */
  return p->data + (ptrdiff_t)(y - p->bounds[1]) * p->rowBytes + (ptrdiff_t)(x - p->bounds[0]) * 4;
}

static int Inside(const Pixels* p, int x, int y) {
  return x >= p->bounds[0] && x < p->bounds[2] && y >= p->bounds[1] && y < p->bounds[3];
}

/* How much of the incoming picture shows at `u` (0 at the left edge, 1 at
   the right) when the wipe has gone `progress` of its way. */
static double IncomingWeight(double u, double progress, double softness) {
  double w;
  /* With no softness the edge is hard: positions left of progress show the incoming picture and
     the rest show the outgoing one. */
  if (softness <= 0.0) return u < progress ? 1.0 : 0.0;
  /* The edge is scaled so that progress 0 shows none of the incoming picture and progress 1 shows
     all of it. At progress 0.5 and softness 0.1, w = (0.55 - u) / 0.1: u up to 0.45 gives 1, u =
     0.5 gives 0.5, and u from 0.55 gives 0. */
  w = (progress * (1.0 + softness) - u) / softness;
  return w <= 0.0 ? 0.0 : w >= 1.0 ? 1.0 : w;
}

/* GetDouble keeps the fallback when the parameter's handle cannot be found. */
static double GetDouble(OfxParamSetHandle params, const char* name, double time, double fallback) {
  OfxParamHandle param = NULL;
  double value = fallback;
  if (g_parameters->paramGetHandle(params, name, &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &value);
  return value;
}

static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  const char* const names[] = {kOfxImageEffectTransitionSourceFromClipName, kOfxImageEffectTransitionSourceToClipName,
                               kOfxImageEffectOutputClipName};
  OfxPropertySetHandle images[3] = {NULL, NULL, NULL};
  Pixels from, to, out;
  OfxParamSetHandle params = NULL;
  double time = 0, progress = 0, softness = 0.1;
  int window[4], x, y, i, width;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  /* Progress comes from the host's transition parameter, and 0 (all outgoing) is the fallback. */
  progress = GetDouble(params, kOfxImageEffectTransitionParamName, time, 0.0);
  softness = GetDouble(params, "softness", time, 0.1);
  /* A clip whose handle or image cannot be fetched leaves a NULL entry. That makes ReadImage fail
     below, and the release loop skips the entry. */
  for (i = 0; i < 3; ++i) {
    OfxImageClipHandle clip = NULL;
    if (g_effects->clipGetHandle(effect, names[i], &clip, NULL) != kOfxStatOK ||
        g_effects->clipGetImage(clip, time, NULL, &images[i]) != kOfxStatOK)
      images[i] = NULL;
  }
  /* All three images must be 8-bit RGBA, or nothing is written and the render reports failure. */
  if (ReadImage(images[0], &from) && ReadImage(images[1], &to) && ReadImage(images[2], &out)) {
    /* Wipe positions are measured across the output's bounds, not the render window, so tiles of
       one frame share one edge. */
    width = out.bounds[2] - out.bounds[0];
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        unsigned char* d;
        double weight;
        int c;
        if (!Inside(&out, x, y)) continue;
        d = PixelAt(&out, x, y);
        /* Positions are taken at pixel centres: with a width of 100, the 50th column sits at u =
           49.5 / 100 = 0.495. The guard against a zero width avoids dividing by zero. */
        weight = IncomingWeight((x - out.bounds[0] + 0.5) / (width > 0 ? width : 1), progress, softness);
        for (c = 0; c < 4; ++c) {
          /* A pixel that a source image does not cover counts as transparent black. */
          const double a = Inside(&from, x, y) ? PixelAt(&from, x, y)[c] : 0.0;
          const double b = Inside(&to, x, y) ? PixelAt(&to, x, y)[c] : 0.0;
          /* All four channels, alpha included, are blended linearly on the premultiplied bytes and
             rounded. Because the weight stays between 0 and 1, the result stays within 0..255. */
          d[c] = (unsigned char)(a + (b - a) * weight + 0.5);
        }
      }
    }
    status = kOfxStatOK;
  }
  /* Every image that was fetched is released, whether the render succeeded or failed. */
  for (i = 0; i < 3; ++i)
    if (images[i] != NULL) g_effects->clipReleaseImage(images[i]);
  return status;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  /* MainEntry dispatches on the action string, and actions it does not handle get the
     reply-default status. */
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

/* The fields are the image-effect API, API version 1, the plug-in identifier, plug-in version 1.0,
   SetHost and MainEntry. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.example.wipe", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 returns the plug-in, matching the count of one. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
