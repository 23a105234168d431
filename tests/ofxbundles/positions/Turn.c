/* "OFX Turn": a CPU filter that turns its source by "angle" degrees
   (counter-clockwise) about "centre" and then moves it by "translate",
   sampling the nearest source pixel (transparent outside the source).
   "centre" is an XYAbsolute point whose default (0.5, 0.5) is given in
   normalised coordinates, declared from (-1000, -1000) to (1000, 2000);
   "translate" an XYAbsolute point with the canonical default (0, 0);
   "mark" an XYAbsolute point with the canonical default (0.25, 0.75) that
   changes nothing, and so does "level", a YAbsolute double with the
   canonical default 10, declared from 0 to 500. "grid" (Int2D, default 2, 3, from 0 to 100 each),
   "size" (Double2D of type XY, default 4, 5) and "pos3" (Double3D,
   default 1, 2, 3) change nothing either. Each render traces what the
   plug-in reads: "turn=CX,CY,ANGLE,TX,TY", "mark=X,Y", "level=Y", "grid=X,Y",
   "size=X,Y", "pos3=X,Y,Z" and "projectSize=W,H"; the create action traces
   "create.centre=X,Y" and "create.projectSize=W,H". */
#include "../render/RenderBundle.h"

#include <math.h>

#ifndef TURN_ID
#define TURN_ID "net.pendrel.test.turn"
#endif

/* Leaves x and y unchanged when the lookup fails, so callers keep their zero-initialised values
   and the trace shows zeros. */
static void ReadPoint(OfxParamSetHandle params, const char* name, double time, double* x, double* y) {
  OfxParamHandle param = NULL;
  if (g_parameters->paramGetHandle(params, name, &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, x, y);
}

/* Traces zeros when the effect's property set or the project size cannot be read; prefix keeps the
   create trace apart from the render trace. */
static void TraceProjectSize(OfxImageEffectHandle effect, const char* prefix) {
  OfxPropertySetHandle props = NULL;
  double size[2] = {0, 0};
  if (g_effects->getPropertySet(effect, &props) == kOfxStatOK)
    g_properties->propGetDoubleN(props, kOfxImageEffectPropProjectSize, 2, size);
  Trace("%sprojectSize=%g,%g", prefix, size[0], size[1]);
}

/* Reads every parameter at the render time and traces them all before touching any image, so the
   trace appears even when fetching an image fails afterwards. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  double time = 0, centre[2] = {0, 0}, translate[2] = {0, 0}, mark[2] = {0, 0}, angle = 0, level = 0;
  double size[2] = {0, 0}, pos3[3] = {0, 0, 0};
  int grid[2] = {0, 0};
  int window[4], x, y;
  Image in, out;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  ReadPoint(params, "centre", time, &centre[0], &centre[1]);
  ReadPoint(params, "translate", time, &translate[0], &translate[1]);
  ReadPoint(params, "mark", time, &mark[0], &mark[1]);
  ReadPoint(params, "size", time, &size[0], &size[1]);
  /* param is reused for each lookup; a failed lookup skips the read and leaves that value at zero. */
  if (g_parameters->paramGetHandle(params, "angle", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &angle);
  if (g_parameters->paramGetHandle(params, "level", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &level);
  if (g_parameters->paramGetHandle(params, "grid", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &grid[0], &grid[1]);
  if (g_parameters->paramGetHandle(params, "pos3", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &pos3[0], &pos3[1], &pos3[2]);
  /* Traces come out in a fixed order: turn, mark, level, grid, size, pos3, then project size. */
  Trace("turn=%g,%g,%g,%g,%g", centre[0], centre[1], angle, translate[0], translate[1]);
  Trace("mark=%g,%g", mark[0], mark[1]);
  Trace("level=%g", level);
  Trace("grid=%d,%d", grid[0], grid[1]);
  Trace("size=%g,%g", size[0], size[1]);
  Trace("pos3=%g,%g,%g", pos3[0], pos3[1], pos3[2]);
  TraceProjectSize(effect, "");
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  /* The source is released if fetching the output fails, so neither failure path keeps an image
     held. */
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    /* Output pixel centre p comes from q = R(-angle) (p - translate - centre) + centre. */
    const double radians = angle * 3.14159265358979323846 / 180.0;
    /* Converted once from degrees; c and s are shared by every pixel in the window. */
    const double c = cos(radians), s = sin(radians);
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0};
        /* Samples at pixel centres (offset 0.5), then removes translate and centre so the turn is
           about centre. */
        const double dx = x + 0.5 - translate[0] - centre[0], dy = y + 0.5 - translate[1] - centre[1];
        /* Turns back by angle: with angle 90 (c 0, s 1) and centre and translate at zero, output
           pixel (10, 0) gives d = (10.5, 0.5) and q = (0.5, -10.5), so it reads source pixel (0,
           -11), which lies outside a source starting at row 0 and stays transparent. */
        const double qx = c * dx + s * dy + centre[0], qy = -s * dx + c * dy + centre[1];
        /* floor, not a plain cast, so negative coordinates round down: -10.5 becomes -11, where a
           cast would give -10 and land in the neighbouring pixel. */
        const int sx = (int)floor(qx), sy = (int)floor(qy);
        /* Output pixels outside the output image are skipped; sample points outside the source
           leave p transparent black. */
        if (!Inside(&out, x, y)) continue;
        if (Inside(&in, sx, sy)) GetPixel(&in, sx, sy, p);
        SetPixel(&out, x, y, p);
      }
    }
    status = kOfxStatOK;
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

/* Defines an XYAbsolute 2D point; a nonzero normalised marks the default as normalised
   coordinates, otherwise x and y are canonical. A failed definition returns kOfxStatFailed before
   any property is set. */
static OfxStatus DefinePoint(OfxParamSetHandle params, const char* name, double x, double y, int normalised) {
  OfxPropertySetHandle props = NULL;
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, name, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
  if (normalised)
    g_properties->propSetString(props, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, x);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, y);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props = NULL;
  if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (DefinePoint(params, "centre", 0.5, 0.5, 1) != kOfxStatOK) return kOfxStatFailed;
  /* The range is set through a second lookup of the parameter's properties; if that lookup fails
     the range stays as the host set it and the action still succeeds. The Y maximum is 2000 while
     the X maximum is 1000. */
  if (g_parameters->paramGetHandle(params, "centre", NULL, &props) == kOfxStatOK) {
    g_properties->propSetDouble(props, kOfxParamPropMin, 0, -1000.0);
    g_properties->propSetDouble(props, kOfxParamPropMin, 1, -1000.0);
    g_properties->propSetDouble(props, kOfxParamPropMax, 0, 1000.0);
    g_properties->propSetDouble(props, kOfxParamPropMax, 1, 2000.0);
  }
  /* angle is marked as an angle type but given no default, so it starts at the host's default. */
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "angle", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeAngle);
  if (DefinePoint(params, "translate", 0.0, 0.0, 0) != kOfxStatOK) return kOfxStatFailed;
  if (DefinePoint(params, "mark", 0.25, 0.75, 0) != kOfxStatOK) return kOfxStatFailed;
  /* level is used only in the trace, like mark, grid, size and pos3; none of them reaches the
     image. */
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "level", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeYAbsolute);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 10.0);
  g_properties->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropMax, 0, 500.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger2D, "grid", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 2);
  g_properties->propSetInt(props, kOfxParamPropDefault, 1, 3);
  g_properties->propSetInt(props, kOfxParamPropMin, 0, 0);
  g_properties->propSetInt(props, kOfxParamPropMin, 1, 0);
  g_properties->propSetInt(props, kOfxParamPropMax, 0, 100);
  g_properties->propSetInt(props, kOfxParamPropMax, 1, 100);
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, "size", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXY);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 4.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 5.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble3D, "pos3", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 1.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 2.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 2, 3.0);
  return kOfxStatOK;
}

/* Reads centre at time 0, before any render, so tests can compare the value the host reports right
   after creation with the one render traces; the action answers OK even when the lookup fails. */
static OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  OfxParamSetHandle params = NULL;
  double centre[2] = {0, 0};
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK) ReadPoint(params, "centre", 0, &centre[0], &centre[1]);
  Trace("create.centre=%g,%g", centre[0], centre[1]);
  TraceProjectSize(effect, "create.");
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) {
    /* Describe answers OK whatever DescribeCommon returns. */
    DescribeCommon((OfxImageEffectHandle)handle, "OFX Turn", kOfxImageEffectContextFilter,
                   kOfxImageEffectContextGeneral);
    return kOfxStatOK;
  }
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxActionCreateInstance) == 0) return CreateInstance((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, TURN_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
