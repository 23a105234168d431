/* Filters that say what their output's alpha means, in their clip
   preferences, as keyers and relabelling effects do. Each keys its source by
   the source's red: key k = red, colour (r, g, b) the source's.

   ALPHA_PREMULTIPLIED "OFX Key": writes (r k, g k, b k, k) and leaves its
     output's premultiplication unsaid (premultiplied).
   ALPHA_STRAIGHT "OFX Straight Key": writes (r, g, b, k) and declares its
     output "OfxImageAlphaUnPremultiplied": the same picture as "OFX Key".
   ALPHA_STRAIGHT_GL "OFX GL Straight Key": the same through OpenGL: reads
     the source texture back and loads what it writes into the output
     texture (CPU images when OpenGL is off).
   ALPHA_RELABEL "OFX Relabel": writes what "OFX Key" writes and declares
     its output by its integer "label": 0 "OfxImageOpaque", 1
     "OfxImageAlphaPremultiplied" (its default), 2
     "OfxImageAlphaUnPremultiplied"; "label" is a clip preferences slave.

   Every render traces "output.premultiplication=LABEL" (what its output
   image says) and "source.premultiplication=LABEL". */
#include "render/RenderBundle.h"

#ifdef ALPHA_STRAIGHT_GL
/* Makes glext.h declare prototypes for functions such as glGetTexImage callers, not only the
   pointer typedefs. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#ifndef ALPHA_ID
#error "ALPHA_ID names the variant"
#endif

/* NULL means the variant says nothing, and ClipPreferences then replies default. Both straight
   variants give UnPreMultiplied whatever the time. */
static const char* DeclaredLabel(OfxImageEffectHandle effect, double time) {
#if defined(ALPHA_STRAIGHT) || defined(ALPHA_STRAIGHT_GL)
  (void)effect;
  (void)time;
  return kOfxImageUnPreMultiplied;
#elif defined(ALPHA_RELABEL)
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  /* Starting at 1 means a failed param set or handle lookup reports premultiplied, which matches
     the parameter's default. */
  int label = 1;
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "label", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &label);
  /* Only 0 and 2 pick other labels, so 1 (or any value outside the declared range) gives
     premultiplied. */
  return label == 0 ? kOfxImageOpaque : label == 2 ? kOfxImageUnPreMultiplied : kOfxImagePreMultiplied;
#else
  (void)effect;
  (void)time;
  return NULL;
#endif
}

/* The pixel written for source pixel `p`. */
static void Keyed(const float p[4], float out[4]) {
  /* For source (0.5, 0.2, 0.8, 1) the key is 0.5. Straight variants write (0.5, 0.2, 0.8, 0.5),
     and the others write (0.25, 0.1, 0.4, 0.5). Multiplying the straight colour by its alpha gives
     the second pixel. */
  const float k = p[0];
#if defined(ALPHA_STRAIGHT) || defined(ALPHA_STRAIGHT_GL)
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
#else
  out[0] = p[0] * k;
  out[1] = p[1] * k;
  out[2] = p[2] * k;
#endif
  out[3] = k;
}

/* When the image lacks the property, label stays NULL and the trace shows an empty value. */
static void TraceLabel(const char* what, OfxPropertySetHandle image) {
  char* label = NULL;
  g_properties->propGetString(image, kOfxImageEffectPropPreMultiplication, 0, &label);
  Trace("%s.premultiplication=%s", what, label != NULL ? label : "");
}

static OfxStatus RenderCPU(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, double time,
                           const int window[4]) {
  OfxPropertySetHandle source = NULL, output = NULL;
  Image in, out;
  int x, y;
  OfxStatus status = kOfxStatFailed;
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  /* The source is already held here, so it is released before failing. */
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  TraceLabel("source", source);
  TraceLabel("output", output);
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    /* The window is x1, y1, x2, y2, with exclusive upper bounds. */
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
        /* Pixels outside the output's bounds are skipped. Pixels inside the output but outside the
           source are written as transparent zero. */
        if (!Inside(&out, x, y)) continue;
        if (Inside(&in, x, y)) {
          GetPixel(&in, x, y, p);
          Keyed(p, v);
        }
        SetPixel(&out, x, y, v);
      }
    /* OK only when both images were read; both are released either way. */
    status = kOfxStatOK;
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

#ifdef ALPHA_STRAIGHT_GL
/* The source texture read back as floats, keyed, and loaded into the
   output texture whole. */
static OfxStatus RenderGL(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, double time) {
  OfxPropertySetHandle source = NULL, output = NULL;
  int sourceName = 0, outputName = 0, i;
  GLint sw = 0, sh = 0, ow = 0, oh = 0, bound = 0;
  float *in = NULL, *out = NULL;
  OfxStatus status = kOfxStatFailed;
  /* Without the OpenGL suite, it reports a missing host feature instead of touching textures. */
  if (g_gl == NULL) return kOfxStatErrMissingHostFeature;
  if (g_gl->clipLoadTexture(sourceClip, time, NULL, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  if (g_gl->clipLoadTexture(outputClip, time, NULL, NULL, &output) != kOfxStatOK) {
    g_gl->clipFreeTexture(source);
    return kOfxStatFailed;
  }
  TraceLabel("source", source);
  TraceLabel("output", output);
  g_properties->propGetInt(source, kOfxImageEffectPropOpenGLTextureIndex, 0, &sourceName);
  g_properties->propGetInt(output, kOfxImageEffectPropOpenGLTextureIndex, 0, &outputName);
  /* The binding is saved here and restored at the end, so the host's texture binding is unchanged
     by this render. */
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, (GLuint)sourceName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sh);
  glBindTexture(GL_TEXTURE_2D, (GLuint)outputName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &ow);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &oh);
  /* Buffers are allocated only when all four sizes are positive; otherwise status stays failed. */
  if (sw > 0 && sh > 0 && ow > 0 && oh > 0) {
    in = (float*)calloc((size_t)sw * (size_t)sh * 4, sizeof(float));
    out = (float*)calloc((size_t)ow * (size_t)oh * 4, sizeof(float));
  }
  if (in != NULL && out != NULL) {
    int x, y;
    glBindTexture(GL_TEXTURE_2D, (GLuint)sourceName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, in);
    /* It keys only the overlap of the two textures. The rest of the output stays zero from calloc,
       because the whole output is uploaded: with a 100 x 50 source and an 80 x 60 output, rows 50
       to 59 are transparent. */
    for (y = 0; y < oh && y < sh; ++y)
      for (x = 0; x < ow && x < sw; ++x) Keyed(in + ((size_t)y * sw + x) * 4, out + ((size_t)y * ow + x) * 4);
    glBindTexture(GL_TEXTURE_2D, (GLuint)outputName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ow, oh, GL_RGBA, GL_FLOAT, out);
    /* The upload's error is checked at once. The loop after it drains up to eight pending errors
       so none reach the host. */
    status = glGetError() == GL_NO_ERROR ? kOfxStatOK : kOfxStatFailed;
  }
  for (i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
  free(in);
  free(out);
  g_gl->clipFreeTexture(source);
  g_gl->clipFreeTexture(output);
  return status;
}
#endif

static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  double time = 0;
  int window[4], enabled = 0;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  /* The flag stays 0 when the host doesn't set it, and only the GL variant reads it. */
  g_properties->propGetInt(inArgs, kOfxImageEffectPropOpenGLEnabled, 0, &enabled);
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
#ifdef ALPHA_STRAIGHT_GL
  Trace("opengl=%d", enabled);
  /* The GL path runs only when the host enabled OpenGL for this render; otherwise even the GL
     variant renders on the CPU images. */
  if (enabled) return RenderGL(sourceClip, outputClip, time);
#endif
  return RenderCPU(sourceClip, outputClip, time, window);
}

static OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
  /* Clip preferences carry no time, so the label is read at time 0. */
  const char* label = DeclaredLabel(effect, 0);
  /* A default reply leaves the output's premultiplication to the host. */
  if (label == NULL) return kOfxStatReplyDefault;
  g_properties->propSetString(outArgs, kOfxImageEffectPropPreMultiplication, 0, label);
  return kOfxStatOK;
}

static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  if (DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK ||
      DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK)
    return kOfxStatFailed;
#ifdef ALPHA_RELABEL
  {
    OfxParamSetHandle params = NULL;
    OfxPropertySetHandle props = NULL;
    if (g_effects->getParamSet(effect, &params) != kOfxStatOK ||
        g_parameters->paramDefine(params, kOfxParamTypeInteger, "label", &props) != kOfxStatOK)
      return kOfxStatFailed;
    /* Default 1 and range 0 to 2 match the labels DeclaredLabel maps. */
    g_properties->propSetInt(props, kOfxParamPropDefault, 0, 1);
    g_properties->propSetInt(props, kOfxParamPropMin, 0, 0);
    g_properties->propSetInt(props, kOfxParamPropMax, 0, 2);
  }
#endif
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  const OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) {
    OfxPropertySetHandle p = NULL;
    DescribeCommon(effect, ALPHA_LABEL, kOfxImageEffectContextFilter, kOfxImageEffectContextFilter);
    if (g_effects->getPropertySet(effect, &p) == kOfxStatOK) {
#ifdef ALPHA_STRAIGHT_GL
      g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "true");
#endif
#ifdef ALPHA_RELABEL
      /* A slave parameter makes the host ask for clip preferences again when "label" changes, so
         the declared label follows it. */
      g_properties->propSetString(p, kOfxImageEffectPropClipPreferencesSlaveParam, 0, "label");
#endif
    }
    return kOfxStatOK;
  }
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return DescribeInContext(effect);
  if (strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) return ClipPreferences(effect, outArgs);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render(effect, inArgs);
  (void)inArgs;
  /* Any action not handled above gets the default reply. */
  return kOfxStatReplyDefault;
}

/* API version 1 and plug-in version 1.0; SetHost receives the host, and MainEntry dispatches each
   action. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, ALPHA_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* The bundle holds one plug-in, so only index 0 yields it. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
