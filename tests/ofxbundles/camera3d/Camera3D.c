/* "OFX Camera 3D": a CPU filter that inverts its source, as "OFX Invert"
   does on one thread, and on the way reads what the host's 3D extension
   tells it. It declares the default camera, a required camera "Hero", the
   default light set and a light set "Second".

   Each render logs, for the render's time T:
     camera.NAME.status (then .time, .matrix, .eye, .fov, .zoom, .focus,
       .aperture, .blur), camera.NAME.same (1 when T asked again answers the
       same set), camera.NAME.other (1 when T + 1 answers another one);
     lights.NAME.count, then light.NAME.I.status (with .enabled, .type,
       .intensity, .color and, when present, .matrix, .cone, .shadow,
       .falloff, .reach), and light.NAME.beyond for index count and -1;
     clip.status, clip.is3D and clip.matrix for the source's transform. */
#include "../render/RenderBundle.h"
#include "ofxKelvro.h"

/* Extension suite fetched during the load action. DescribeInContext fails when it is NULL, and the
   Log helpers call through it directly, so they rely on describe having required it. */
static const OfxKelvro3DSuiteV1* g_3d;

/* Reads `count` doubles of property `name` into a fixed 16-slot buffer and traces them as one
   comma-separated line under `key`. A count above 16 or any non-OK status is traced as "absent",
   never as part of a list. */
static void LogDoubles(const char* key, OfxPropertySetHandle set, const char* name, int count) {
  double values[16];
  char line[240];
  int i, used = 0;
  if (count > 16 || g_properties->propGetDoubleN(set, name, count, values) != kOfxStatOK) {
    Trace("%s=absent", key);
    return;
  }
  /* The loop stops once fewer than 32 bytes of `line` remain, enough for one more comma and %.17g
     value. Long values can therefore end a 16-value matrix early in the trace instead of running
     past the buffer. */
  for (i = 0; i < count && used < (int)sizeof line - 32; ++i)
    used += snprintf(line + used, sizeof line - (size_t)used, i == 0 ? "%.17g" : ",%.17g", values[i]);
  Trace("%s=%s", key, line);
}

/* Traces the named camera's status and each transform property at `time`. It then asks again at
   `time` and at `time + 1` to show whether the host hands back the same property set handle for a
   repeated time and a different one for another time. */
static void LogCamera(OfxImageEffectHandle effect, const char* name, double time) {
  OfxKelvroCameraHandle camera = NULL;
  OfxPropertySetHandle transform = NULL, again = NULL, other = NULL;
  char key[96];
  OfxStatus status;
  /* A camera the host will not hand out is traced as "nohandle", and no transform is asked for. */
  if (g_3d->cameraGetHandle(effect, name, &camera, NULL) != kOfxStatOK) {
    Trace("camera.%s.status=nohandle", name);
    return;
  }
  status = g_3d->cameraGetTransform(camera, time, &transform);
  Trace("camera.%s.status=%d", name, (int)status);
  /* Only an OK transform has properties worth reading; any other status ends after its trace. */
  if (status != kOfxStatOK) return;
/* Each use writes into the shared `key` buffer and yields it, overwriting the previous key. That
   works because LogDoubles finishes with the key before the next use. */
#define CAMERA_KEY(suffix) (snprintf(key, sizeof key, "camera.%s." suffix, name), key)
  LogDoubles(CAMERA_KEY("time"), transform, kOfxPropTime, 1);
  LogDoubles(CAMERA_KEY("matrix"), transform, kOfxKelvroProp3DTransformMatrix, 16);
  /* "matrix" comes from the generic 3D transform property and "eye" from the camera's own matrix
     property, so the two can be compared in the trace. */
  LogDoubles(CAMERA_KEY("eye"), transform, kOfxKelvroCameraPropMatrix, 16);
  /* The field of view is read as a pair of doubles. */
  LogDoubles(CAMERA_KEY("fov"), transform, kOfxKelvroCameraPropFOV, 2);
  LogDoubles(CAMERA_KEY("zoom"), transform, kOfxKelvroCameraPropZoom, 1);
  LogDoubles(CAMERA_KEY("focus"), transform, kOfxKelvroCameraPropFocusDistance, 1);
  LogDoubles(CAMERA_KEY("aperture"), transform, kOfxKelvroCameraPropAperture, 1);
  LogDoubles(CAMERA_KEY("blur"), transform, kOfxKelvroCameraPropBlurLevel, 1);
  /* These two statuses are not checked; a failed call leaves `again` or `other` NULL, which traces
     same=0 and other=0. */
  g_3d->cameraGetTransform(camera, time, &again);
  g_3d->cameraGetTransform(camera, time + 1, &other);
  /* The comparison is of handles, not contents: same=1 only when the host returns the very same
     property set for the repeated time. */
  Trace("camera.%s.same=%d", name, again == transform);
  Trace("camera.%s.other=%d", name, other != NULL && other != transform);
#undef CAMERA_KEY
}

/* Traces how many lights the named set reports, then the transform status and properties of each
   of the first eight. Last, it traces the statuses the host returns for the indices `count` and
   -1. */
static void LogLights(OfxImageEffectHandle effect, const char* name, double time) {
  OfxKelvroLightsHandle lights = NULL;
  OfxPropertySetHandle set = NULL, transform = NULL;
  int count = 0, i;
  char key[96];
  /* Besides the lights handle, this returns the set's property set, which carries the light count. */
  if (g_3d->lightsGetHandle(effect, name, &lights, &set) != kOfxStatOK) {
    Trace("lights.%s.count=nohandle", name);
    return;
  }
  /* The count's status is not checked; on failure it stays 0, the loop is skipped and only the
     "beyond" probes run. */
  g_properties->propGetInt(set, kOfxKelvroLightsPropNumberOfLights, 0, &count);
  Trace("lights.%s.count=%d", name, count);
  /* At most eight lights are traced even when the host reports more. */
  for (i = 0; i < count && i < 8; ++i) {
    OfxStatus status = g_3d->lightsGetTransform(lights, i, time, &transform);
    char* type = NULL;
    /* -1 and NULL mark values the host did not fill in; they are traced as -1 and "unset". */
    int enabled = -1;
    Trace("light.%s.%d.status=%d", name, i, (int)status);
    if (status != kOfxStatOK) continue;
#define LIGHT_KEY(suffix) (snprintf(key, sizeof key, "light.%s.%d." suffix, name, i), key)
    g_properties->propGetInt(transform, kOfxKelvroLightPropEnabled, 0, &enabled);
    Trace("%s=%d", LIGHT_KEY("enabled"), enabled);
    g_properties->propGetString(transform, kOfxKelvroLightPropType, 0, &type);
    Trace("%s=%s", LIGHT_KEY("type"), type != NULL ? type : "unset");
    LogDoubles(LIGHT_KEY("intensity"), transform, kOfxKelvroLightPropIntensity, 1);
    LogDoubles(LIGHT_KEY("color"), transform, kOfxKelvroLightPropColor, 4);
    LogDoubles(LIGHT_KEY("matrix"), transform, kOfxKelvroProp3DTransformMatrix, 16);
    LogDoubles(LIGHT_KEY("cone"), transform, kOfxKelvroLightPropConeAngle, 1);
    LogDoubles(LIGHT_KEY("shadow"), transform, kOfxKelvroLightPropShadowColor, 4);
    LogDoubles(LIGHT_KEY("reach"), transform, kOfxKelvroLightPropFalloffDistance, 1);
    /* Resetting `type` keeps a falloff lookup that fails without writing from reprinting the light
       type read above. */
    type = NULL;
    if (g_properties->propGetString(transform, kOfxKelvroLightPropFalloffType, 0, &type) == kOfxStatOK)
      Trace("%s=%s", LIGHT_KEY("falloff"), type != NULL ? type : "unset");
    else
      Trace("%s=absent", LIGHT_KEY("falloff"));
#undef LIGHT_KEY
  }
  /* Both probes reuse `transform`, and only their statuses are traced. With count 3 they ask for
     index 3 and -1, one past each end of the valid range 0..2. */
  Trace("light.%s.beyond=%d,%d", name, (int)g_3d->lightsGetTransform(lights, count, time, &transform),
        (int)g_3d->lightsGetTransform(lights, -1, time, &transform));
}

/* Traces the status of the source clip's transform at `time`. When it is OK, it also traces the
   is3D flag (-1 if unread) and the 16-value matrix. */
static void LogClip(OfxImageClipHandle clip, double time) {
  OfxPropertySetHandle transform = NULL;
  OfxStatus status = g_3d->clipGetTransform(clip, time, &transform);
  int is3D = -1;
  Trace("clip.status=%d", (int)status);
  if (status != kOfxStatOK) return;
  g_properties->propGetInt(transform, kOfxKelvroImageClipPropIs3D, 0, &is3D);
  Trace("clip.is3D=%d", is3D);
  LogDoubles("clip.matrix", transform, kOfxKelvroProp3DTransformMatrix, 16);
}

/* Reads time and render window and logs all the 3D data for that time. It then writes 1 - value
   into the red, green and blue channels of each output pixel in the window, keeping alpha, and
   makes pixels outside the source all zero. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  Image in, out;
  double time = 0;
  int window[4], x, y;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  Trace("render.time=%g", time);
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  /* The 3D logging runs before any image is fetched, so its traces appear even when fetching
     images fails. */
  LogCamera(effect, kOfxKelvroDefaultCamera, time);
  LogCamera(effect, "Hero", time);
  LogLights(effect, kOfxKelvroDefaultLights, time);
  LogLights(effect, "Second", time);
  LogClip(sourceClip, time);
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  /* The source image was already fetched, so this failure path must release it. */
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  /* If either image cannot be read, status stays kOfxStatFailed, but both images are still
     released below. */
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    /* The window is x1, y1, x2, y2 with exclusive upper ends; {0, 0, 4, 2} visits 8 pixels. */
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0};
        /* Window pixels outside the output image are skipped. */
        if (!Inside(&out, x, y)) continue;
        /* Only red, green and blue are inverted: red 0.25 becomes 0.75 while alpha passes through. */
        if (Inside(&in, x, y)) {
          GetPixel(&in, x, y, p);
          p[0] = 1.0f - p[0];
          p[1] = 1.0f - p[1];
          p[2] = 1.0f - p[2];
        }
        SetPixel(&out, x, y, p);
      }
    status = kOfxStatOK;
  }
  /* Both releases run whether or not the pixel loop ran. */
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

/* Passes the label and the filter and general contexts to DescribeCommon, then marks the effect as
   rendering on the CPU only and as fully thread-safe. */
static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  DescribeCommon(effect, "OFX Camera 3D", kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral);
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
  /* OpenGL rendering is declared unsupported with the string "false". */
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "false");
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
  return kOfxStatOK;
}

/* Defines the source and output clips, then the two cameras and two light sets. Without the 3D
   suite the whole description fails. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = NULL;
  if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK)
    return kOfxStatFailed;
  /* Both camera calls write into `props`, so afterwards it holds the "Hero" descriptor. */
  if (g_3d == NULL || g_3d->cameraDefine(effect, kOfxKelvroDefaultCamera, &props) != kOfxStatOK ||
      g_3d->cameraDefine(effect, "Hero", &props) != kOfxStatOK)
    return kOfxStatFailed;
  /* The optional flag 0 makes "Hero" the required camera; the default camera keeps whatever the
     host gives it. */
  g_properties->propSetInt(props, kOfxKelvroCameraPropOptional, 0, 0);
  if (g_3d->lightsDefine(effect, kOfxKelvroDefaultLights, &props) != kOfxStatOK ||
      g_3d->lightsDefine(effect, "Second", &props) != kOfxStatOK)
    return kOfxStatFailed;
  return kOfxStatOK;
}

/* Load fetches the suites, and describe actions are answered without tracing. Every other action
   is traced before render is dispatched or the default reply returned. */
static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) {
    const OfxStatus status = LoadSuites();
    /* The 3D suite is fetched even when LoadSuites fails, and its absence does not fail load; it
       only surfaces at DescribeInContext. */
    g_3d = (const OfxKelvro3DSuiteV1*)g_host->fetchSuite(g_host->host, kOfxKelvro3DSuite, 1);
    return status;
  }
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  /* Only actions other than load and the two describes reach this trace. */
  Trace("action=%s", action);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

/* Image effect API version 1, this identifier, plug-in version 1.0, with the bundle's SetHost and
   this file's entry point. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.camera3d", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 names a plug-in; any other index gets NULL. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
