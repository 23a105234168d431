/* "OFX Marker": a filter that passes its source through and whose overlay
   draws an opaque red square 8 canonical pixels wide centred on its
   "point" (an XYAbsolute point whose default (0.5, 0.5) is given in
   normalised coordinates), touching no GL state but the colour, as most
   published overlays draw. The draw traces "marker=X,Y". */
#include "../render/RenderBundle.h"

#include <GL/gl.h>

#include "ofxInteract.h"

/* Leaves point untouched when the param set or the "point" lookup fails, so the caller's zeros are
   drawn; the value is read at the given time, as the host returns it. */
static void PointAt(OfxImageEffectHandle effect, double time, double point[2]) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "point", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &point[0], &point[1]);
}

/* Handles only draw; every other interact action gets the default reply. The effect instance is
   taken from the in-arguments, not from handle, and the draw fails without it. */
static OfxStatus OverlayMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
  void* effect = NULL;
  double time = 0, point[2] = {0, 0};
  (void)handle;
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxInteractActionDraw) != 0) return kOfxStatReplyDefault;
  if (g_properties->propGetPointer(inArgs, kOfxPropEffectInstance, 0, &effect) != kOfxStatOK || effect == NULL)
    return kOfxStatFailed;
  /* If the time cannot be read it stays 0, and the point is read at time 0. */
  g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  PointAt((OfxImageEffectHandle)effect, time, point);
  Trace("marker=%g,%g", point[0], point[1]);
  /* Only the colour is set; matrices, viewport and blend stay as the host prepared them, so the
     square lands where the host's projection puts canonical coordinates. A point at (100, 50)
     fills (96, 46) to (104, 54). */
  glColor3f(1.0f, 0.0f, 0.0f);
  glRectd(point[0] - 4.0, point[1] - 4.0, point[0] + 4.0, point[1] + 4.0);
  return kOfxStatOK;
}

/* Copies source to output pixel by pixel over the render window: output pixels outside the source
   stay transparent black, and pixels outside the output image are skipped. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  double time = 0;
  int window[4], x, y;
  Image in, out;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  /* The source image is fetched first and released if the output fetch fails, so neither failure
     path keeps an image held. */
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  /* If either image cannot be read the action fails, but both images are still released below. */
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    /* The window holds x1, y1, x2, y2, with the upper bounds exclusive as these loops use them. */
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0};
        if (!Inside(&out, x, y)) continue;
        if (Inside(&in, x, y)) GetPixel(&in, x, y, p);
        SetPixel(&out, x, y, p);
      }
    status = kOfxStatOK;
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props = NULL;
  if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  /* The default (0.5, 0.5) is marked as normalised coordinates, which asks the host to convert it
     before the overlay or the render reads it. */
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, "point", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
  g_properties->propSetString(props, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.5);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 0.5);
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) {
    OfxPropertySetHandle p;
    /* DescribeCommon sets the description for both contexts; the overlay pointer is added
       afterwards, and a failure to get the property set is ignored, so describe still answers OK
       without an overlay. */
    DescribeCommon((OfxImageEffectHandle)handle, "OFX Marker", kOfxImageEffectContextFilter,
                   kOfxImageEffectContextGeneral);
    if (g_effects->getPropertySet((OfxImageEffectHandle)handle, &p) == kOfxStatOK)
      g_properties->propSetPointer(p, kOfxImageEffectPluginPropOverlayInteractV1, 0, (void*)OverlayMain);
    return kOfxStatOK;
  }
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.marker", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
