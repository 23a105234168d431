/* "OFX Rectangle": a CPU generator (generator and general contexts) that
   fills a rectangle of its "colour" (RGBA) at its
   "position" (lower-left corner, canonical pixels) of its "size" and
   leaves the rest transparent. */
#include "RenderBundle.h"

/* Render reads the time and the render window, and fails without them. It takes the render scale
   and the three parameters where it can, turns the canonical rectangle into pixel edges at that
   scale, and writes every pixel of the window that lies inside the output image. For example,
   position 10,10 and size 20,10 at scale 0.5 give x 5..15 and y 5..10. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle outputClip = NULL;
  OfxPropertySetHandle output = NULL;
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  /* These defaults match the ones DescribeInContext gives the parameters, so a parameter that
     cannot be found still renders the described rectangle. */
  double time = 0, scale[2] = {1, 1}, colour[4] = {1, 0, 0, 1}, position[2] = {10, 10}, size[2] = {20, 10};
  int window[4], x, y;
  Image out;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  /* The status of this call is not checked; if it writes nothing, the scale stays at 1,1. */
  g_properties->propGetDoubleN(inArgs, kOfxImageEffectPropRenderScale, 2, scale);
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  /* Each parameter is optional: if its handle is missing, the default above stands. The status of
     the value read is ignored. */
  if (g_parameters->paramGetHandle(params, "colour", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &colour[0], &colour[1], &colour[2], &colour[3]);
  if (g_parameters->paramGetHandle(params, "position", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &position[0], &position[1]);
  if (g_parameters->paramGetHandle(params, "size", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &size[0], &size[1]);
  /* The trace shows canonical values, before they are multiplied by the render scale. */
  Trace("rectangle=%g,%g,%g,%g", position[0], position[1], size[0], size[1]);
  if (g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  /* A NULL region asks for the whole image. Once this call succeeds, the image must be released
     below, whatever happens next. */
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) return kOfxStatFailed;
  if (ReadImage(output, &out)) {
    const float fill[4] = {(float)colour[0], (float)colour[1], (float)colour[2], (float)colour[3]};
    const float clear[4] = {0, 0, 0, 0};
    const double x0 = position[0] * scale[0], y0 = position[1] * scale[1];
    const double x1 = (position[0] + size[0]) * scale[0], y1 = (position[1] + size[1]) * scale[1];
    /* The window's upper bounds, window[2] and window[3], are exclusive. */
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        /* A pixel is filled when its centre lies in [x0,x1) by [y0,y1). With x0=5 and x1=15, pixel
           14 (centre 14.5) is filled, and pixel 15 (centre 15.5) is not. */
        const double cx = x + 0.5, cy = y + 0.5;
        /* The window may reach past the image bounds. Skipping those pixels keeps PixelAt within
           the image data. */
        if (!Inside(&out, x, y)) continue;
        /* Every pixel visited is written, so pixels outside the rectangle are set to transparent
           rather than left as they were. */
        SetPixel(&out, x, y, cx >= x0 && cx < x1 && cy >= y0 && cy < y1 ? fill : clear);
      }
    }
    status = kOfxStatOK;
  }
  /* The image is released even when ReadImage rejected it; in that case the status stays
     kOfxStatFailed. */
  g_effects->clipReleaseImage(output);
  return status;
}

/* This defines only the output clip, which has no source, and the three parameters read by Render.
   The statuses of the property setters are ignored. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props;
  if (DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeRGBA, "colour", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 1.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 2, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 3, 1.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, "position", &props) != kOfxStatOK)
    return kOfxStatFailed;
  /* XYAbsolute marks "position" as a point in canonical coordinates, while XY marks "size" as an
     extent, matching how Render adds size to position. */
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 10.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 10.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, "size", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXY);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 20.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 10.0);
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  /* A NULL action is answered with kOfxStatErrUnknown. Actions that are not listed get
     kOfxStatReplyDefault, so the host applies its default behaviour. */
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) {
    /* DescribeCommon returns nothing, so describe answers kOfxStatOK even if the property set
       could not be fetched. */
    DescribeCommon((OfxImageEffectHandle)handle, "OFX Rectangle", kOfxImageEffectContextGenerator,
                   kOfxImageEffectContextGeneral);
    return kOfxStatOK;
  }
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.rectangle", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 is valid, matching the count of 1 above. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
