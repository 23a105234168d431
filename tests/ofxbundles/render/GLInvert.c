/* "OFX GL Invert": inverts red, green and blue and keeps alpha. With
   OpenGL enabled it loads both clips with clipLoadTexture and draws one
   textured quad into the output (fixed-function texture combiner); with
   OpenGL off it works on CPU images. Traces "opengl=0|1" and
   "clipLoadTexture=STATUS" for each texture it loads.

   Instance safe. Variants: GLINVERT_ID; GLINVERT_FULLY_SAFE (fully safe);
   GLINVERT_NEEDED (OpenGL support "needed");
   GLINVERT_FAIL_GL (its OpenGL render answers kOfxStatGLRenderFailed);
   GLINVERT_DIRTY (leaves framebuffer, units, viewport, scissor, blend,
   pixel store and an error behind); GLINVERT_OWN_THREAD (before rendering,
   asks for the source image and texture from a thread of its own and from
   a multithread worker, tracing "thread.getImage=S",
   "thread.loadTexture=S", "thread.context=0|1" and the same for
   "worker."). */
#include "RenderBundle.h"

/* GL_GLEXT_PROTOTYPES has to be defined before the GL headers so that glext.h declares prototypes
   for glActiveTexture, glUseProgram and glBindFramebuffer, which this code calls directly. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#ifndef GLINVERT_ID
#define GLINVERT_ID "net.pendrel.test.glinvert"
#endif

/* Walks the render window over the fetched images and writes every covered output pixel, either
   inverted from the source or as transparent black. Both images are released on every path once
   they are acquired, including when ReadImage fails, which yields kOfxStatFailed. */
static OfxStatus RenderCPU(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, double time,
                           const int window[4]) {
  OfxPropertySetHandle source = NULL, output = NULL;
  Image in, out;
  int x, y;
  OfxStatus status = kOfxStatFailed;
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  /* When the output fetch fails, the source image is already held, so it is released before
     returning. */
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        float p[4] = {0, 0, 0, 0};
        /* The render window may reach past the output bounds, so pixels outside the output are
           skipped. */
        if (!Inside(&out, x, y)) continue;
        /* Where the source does not cover the pixel, p stays all zero and the output gets
           transparent black. */
        if (Inside(&in, x, y)) {
          GetPixel(&in, x, y, p);
          /* For example, a red of 0.2 becomes 0.8. p[3] is not touched, so alpha passes through. */
          p[0] = 1.0f - p[0];
          p[1] = 1.0f - p[1];
          p[2] = 1.0f - p[2];
        }
        SetPixel(&out, x, y, p);
      }
    }
    status = kOfxStatOK;
  }
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

#ifdef GLINVERT_DIRTY
static void LeaveDirtyState(void) {
  /* Being static, the texture name survives across renders and is generated only once. Binding it
     on unit 3 leaves that unit non-zero for the host to find. */
  static GLuint texture;
  if (texture == 0) glGenTextures(1, &texture);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glViewport(0, 0, 1, 1);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(0x1234); /* GL_INVALID_ENUM, left pending */
}
#endif

static inline OfxStatus RenderGL(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, double time) {
  OfxPropertySetHandle source = NULL, output = NULL;
  int name = 0, bounds[4] = {0, 0, 0, 0}, outBounds[4] = {0, 0, 0, 0};
  GLint textureWidth = 0, textureHeight = 0;
  float u, v;
  OfxStatus status;
  /* Without the OpenGL render suite pointer, this returns kOfxStatErrMissingHostFeature before
     loading anything. */
  if (g_gl == NULL) return kOfxStatErrMissingHostFeature;
  status = g_gl->clipLoadTexture(sourceClip, time, NULL, NULL, &source);
  Trace("clipLoadTexture=%d", status);
  /* The host sees only kOfxStatFailed; the real load status reaches the trace alone. */
  if (status != kOfxStatOK) return kOfxStatFailed;
  status = g_gl->clipLoadTexture(outputClip, time, NULL, NULL, &output);
  Trace("clipLoadTexture=%d", status);
  if (status != kOfxStatOK) {
    g_gl->clipFreeTexture(source);
    return kOfxStatFailed;
  }
  /* These return values are ignored, so a missing property keeps its zero initialiser. For
     example, zero bounds give u = v = 0. */
  g_properties->propGetInt(source, kOfxImageEffectPropOpenGLTextureIndex, 0, &name);
  g_properties->propGetIntN(source, kOfxImagePropBounds, 4, bounds);
  g_properties->propGetIntN(output, kOfxImagePropBounds, 4, outBounds);

  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  /* u and v are the fraction of the texture that the image covers, for textures larger than the
     image. Bounds 0..1920 in a 2048-wide texture give u = 0.9375. A width of 0 falls back to 1. */
  u = textureWidth > 0 ? (float)(bounds[2] - bounds[0]) / (float)textureWidth : 1.0f;
  v = textureHeight > 0 ? (float)(bounds[3] - bounds[1]) / (float)textureHeight : 1.0f;
  /* The combiner replaces RGB with one minus the texture colour and passes the texture alpha
     unchanged, which does the inversion on the GPU. */
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  /* Blending is off so that the quad overwrites the framebuffer instead of mixing with its
     contents. */
  glDisable(GL_BLEND);
  /* Identity projection and modelview matrices make the ±1 vertices span the whole viewport. Both
     are pushed so the host's matrices come back afterwards. */
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  /* The vertices go bottom-left, bottom-right, top-left, top-right, which makes two triangles
     covering the viewport. Texture coordinate 0 sits at the bottom row. */
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(u, 0);
  glVertex2f(1, -1);
  glTexCoord2f(0, v);
  glVertex2f(-1, 1);
  glTexCoord2f(u, v);
  glVertex2f(1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  /* This puts the environment mode back to GL_MODULATE, the GL default, and unbinds and disables
     2D texturing on unit 0 again. */
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
#ifdef GLINVERT_DIRTY
  /* The clutter is made after the draw, so the rendered pixels are unaffected and only the state
     left behind differs. */
  LeaveDirtyState();
#endif
  /* The output texture is freed too, even though only the source texture was bound. */
  g_gl->clipFreeTexture(source);
  g_gl->clipFreeTexture(output);
  return kOfxStatOK;
}

#ifdef GLINVERT_OWN_THREAD
/* Holds the arguments for asking from another thread. caller records the render thread so that
   workers can tell whether they are on it. */
typedef struct {
  OfxImageClipHandle clip;
  double time;
  const char* who;
  pthread_t caller;
} Asker;

/* Suite calls from a thread without a GL context: each answer, and
   whether a context is current there afterwards. */
static void AskFromHere(const Asker* asker) {
  OfxPropertySetHandle image = NULL, texture = NULL;
  OfxStatus status = g_effects->clipGetImage(asker->clip, asker->time, NULL, &image);
  Trace("%s.getImage=%d", asker->who, status);
  if (status == kOfxStatOK) g_effects->clipReleaseImage(image);
  status = g_gl->clipLoadTexture(asker->clip, asker->time, NULL, NULL, &texture);
  Trace("%s.loadTexture=%d", asker->who, status);
  if (status == kOfxStatOK) g_gl->clipFreeTexture(texture);
  /* glGetString returns NULL when no context is current on the calling thread, which traces 0. */
  Trace("%s.context=%d", asker->who, glGetString(GL_VERSION) != NULL);
}

static void* AskOnOwnThread(void* argument) {
  AskFromHere((const Asker*)argument);
  return NULL;
}

/* Only workers off the render's thread ask. */
static void AskOnWorker(unsigned int index, unsigned int count, void* argument) {
  const Asker* asker = (const Asker*)argument;
  (void)count;
  /* Only index 0 asks, so there is at most one worker trace. If index 0 runs on the render thread
     itself, nothing is traced. */
  if (index == 0 && !pthread_equal(pthread_self(), asker->caller)) AskFromHere(asker);
}

static void AskFromOtherThreads(OfxImageClipHandle clip, double time) {
  pthread_t thread;
  Asker own = {clip, time, "thread", pthread_self()};
  Asker worker = {clip, time, "worker", pthread_self()};
  /* The thread is joined at once, so own, which lives on this stack, outlives it. If
     pthread_create fails, no "thread." lines appear. */
  if (pthread_create(&thread, NULL, AskOnOwnThread, &own) == 0) pthread_join(thread, NULL);
  g_threads->multiThread(AskOnWorker, 2, &worker);
}
#endif

static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  double time = 0;
  int window[4], enabled = 0;
  /* Time and window are required. The OpenGL flag is optional and stays 0, the CPU path, when it
     is absent. */
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propGetInt(inArgs, kOfxImageEffectPropOpenGLEnabled, 0, &enabled);
  Trace("opengl=%d", enabled);
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
#ifdef GLINVERT_OWN_THREAD
  /* The asking happens on the source clip before either render path runs. */
  AskFromOtherThreads(sourceClip, time);
#endif
  if (!enabled) return RenderCPU(sourceClip, outputClip, time, window);
#ifdef GLINVERT_FAIL_GL
  /* This variant answers kOfxStatGLRenderFailed without loading textures or touching GL, while CPU
     renders still work. */
  return kOfxStatGLRenderFailed;
#else
  return RenderGL(sourceClip, outputClip, time);
#endif
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  DescribeCommon(effect, "OFX GL Invert", kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral);
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatFailed;
#ifdef GLINVERT_NEEDED
  /* "needed" asks the host to render this effect only with OpenGL, whereas "true" lets either path
     be chosen. */
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "needed");
#else
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "true");
#endif
#ifdef GLINVERT_FULLY_SAFE
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
#else
  g_properties->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe);
#endif
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  /* Load, describe and describe-in-context are answered before the trace and the Fails check, so
     they are never traced or forced to fail. */
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
    if (DefineRGBAClip((OfxImageEffectHandle)handle, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK ||
        DefineRGBAClip((OfxImageEffectHandle)handle, kOfxImageEffectOutputClipName) != kOfxStatOK)
      return kOfxStatFailed;
    return kOfxStatOK;
  }
  Trace("action=%s", action);
  if (Fails(action)) return kOfxStatFailed;
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  /* Actions not handled here get kOfxStatReplyDefault so that the host applies its default
     behaviour. */
  return kOfxStatReplyDefault;
}

/* Registers the plugin as version 1.0, with SetHost receiving the host before MainEntry's actions. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, GLINVERT_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 names a plugin; any other index gets NULL. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
