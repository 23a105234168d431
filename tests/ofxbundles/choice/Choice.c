/* An OpenFX filter with one choice parameter, "tone", of three options
   ("Red", "Green", "Blue"; index 0 by default). Its render fills the
   window with the chosen colour, opaque, so that the picture shows the
   index it got; an index past the last option fills it with grey. */
#include <stddef.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

/* Host set by SetHost; MainEntry gives the default reply while it is still NULL. */
static OfxHost* g_host;

/* Fetches version 1 of the named suite on every call; each action fetches what it needs afresh
   instead of caching it. */
static const void* Suite(const char* name) { return g_host->fetchSuite(g_host->host, name, 1); }

/* Labels and groups the effect, and limits it to the filter context and 8-bit pixels. The render's
   4-bytes-per-pixel addressing depends on that depth. */
static OfxStatus Describe(OfxImageEffectHandle effect) {
  const OfxImageEffectSuiteV1* effects = (const OfxImageEffectSuiteV1*)Suite(kOfxImageEffectSuite);
  const OfxPropertySuiteV1* properties = (const OfxPropertySuiteV1*)Suite(kOfxPropertySuite);
  OfxPropertySetHandle descriptor = NULL;
  /* A host lacking either suite gets kOfxStatErrMissingHostFeature. */
  if (effects == NULL || properties == NULL) return kOfxStatErrMissingHostFeature;
  if (effects->getPropertySet(effect, &descriptor) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(descriptor, kOfxPropLabel, 0, "Choice");
  properties->propSetString(descriptor, kOfxImageEffectPluginPropGrouping, 0, "Fixtures");
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  properties->propSetString(descriptor, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  return kOfxStatOK;
}

/* Defines RGBA source and output clips and the "tone" choice, whose three options take indices 0
   to 2, with default 0. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  const OfxImageEffectSuiteV1* effects = (const OfxImageEffectSuiteV1*)Suite(kOfxImageEffectSuite);
  const OfxPropertySuiteV1* properties = (const OfxPropertySuiteV1*)Suite(kOfxPropertySuite);
  const OfxParameterSuiteV1* parameters = (const OfxParameterSuiteV1*)Suite(kOfxParameterSuite);
  OfxParamSetHandle set = NULL;
  OfxPropertySetHandle props = NULL;
  if (effects == NULL || properties == NULL || parameters == NULL) return kOfxStatErrMissingHostFeature;
  if (effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &props) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  if (effects->clipDefine(effect, kOfxImageEffectOutputClipName, &props) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  if (effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatFailed;
  /* The order of the options below fixes the indices that kTones in Render maps to colours. */
  if (parameters->paramDefine(set, kOfxParamTypeChoice, "tone", &props) != kOfxStatOK) return kOfxStatFailed;
  properties->propSetString(props, kOfxParamPropChoiceOption, 0, "Red");
  properties->propSetString(props, kOfxParamPropChoiceOption, 1, "Green");
  properties->propSetString(props, kOfxParamPropChoiceOption, 2, "Blue");
  properties->propSetInt(props, kOfxParamPropDefault, 0, 0);
  return kOfxStatOK;
}

/* Reads the choice index at the render time and picks a colour row. It writes that colour with
   alpha 255 into every output pixel of the window inside the image bounds; the source clip is
   never read. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  /* Rows 0 to 2 match Red, Green and Blue; row 3 is the grey used for any index outside them. */
  static const unsigned char kTones[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
  const OfxImageEffectSuiteV1* effects = (const OfxImageEffectSuiteV1*)Suite(kOfxImageEffectSuite);
  const OfxPropertySuiteV1* properties = (const OfxPropertySuiteV1*)Suite(kOfxPropertySuite);
  const OfxParameterSuiteV1* parameters = (const OfxParameterSuiteV1*)Suite(kOfxParameterSuite);
  OfxParamSetHandle set = NULL;
  OfxParamHandle tone = NULL;
  OfxImageClipHandle clip = NULL;
  OfxPropertySetHandle image = NULL;
  void* data = NULL;
  int rowBytes = 0, bounds[4], window[4], index = 0, x, y;
  double time = 0;
  const unsigned char* rgb;
  if (properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK ||
      properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK ||
      effects->getParamSet(effect, &set) != kOfxStatOK)
    return kOfxStatFailed;
  /* When "tone" cannot be fetched, index stays 0 (Red); the status of the value read is not
     checked. */
  if (parameters->paramGetHandle(set, "tone", &tone, NULL) == kOfxStatOK)
    parameters->paramGetValueAtTime(tone, time, &index);
  /* Index 2 picks Blue; index 5 or -1 falls to the grey row 3. */
  rgb = kTones[index >= 0 && index < 3 ? index : 3];
  if (effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &clip, NULL) != kOfxStatOK ||
      effects->clipGetImage(clip, time, NULL, &image) != kOfxStatOK)
    return kOfxStatFailed;
  /* Once the image is fetched, every failure path releases it before returning. */
  if (properties->propGetPointer(image, kOfxImagePropData, 0, &data) != kOfxStatOK || data == NULL ||
      properties->propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes) != kOfxStatOK ||
      properties->propGetIntN(image, kOfxImagePropBounds, 4, bounds) != kOfxStatOK) {
    effects->clipReleaseImage(image);
    return kOfxStatFailed;
  }
  for (y = window[1]; y < window[3]; ++y)
    for (x = window[0]; x < window[2]; ++x) {
      unsigned char* d;
      /* Bounds are x1, y1, x2, y2 with exclusive upper ends; window pixels outside them are
         skipped. */
      if (x < bounds[0] || x >= bounds[2] || y < bounds[1] || y >= bounds[3]) continue;
      /* Rows step from the bottom of the bounds by rowBytes, columns by 4 bytes per RGBA pixel.
         With bounds starting at 0, 0 and rowBytes 400, pixel (3, 2) sits at 2*400 + 3*4 = 812,
         computed in ptrdiff_t width. */
      d = (unsigned char*)data + (ptrdiff_t)(y - bounds[1]) * rowBytes + (ptrdiff_t)(x - bounds[0]) * 4;
      d[0] = rgb[0];
      d[1] = rgb[1];
      d[2] = rgb[2];
      d[3] = 255;
    }
  effects->clipReleaseImage(image);
  return kOfxStatOK;
}

/* Handles describe, describe-in-context and render; every other action, load included, gets the
   default reply. */
static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  /* Before SetHost has run, every action gets the default reply, since Suite needs the host. */
  if (action == NULL || g_host == NULL) return kOfxStatReplyDefault;
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

/* Stores the host that Suite fetches from. */
static void SetHost(OfxHost* host) { g_host = host; }

/* Image effect API version 1, this identifier, plug-in version 1.0, with the local SetHost and
   MainEntry. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.choice", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 names a plug-in; any other index gets NULL. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
