/* What the render test bundles share: the suites, a trace on standard
   output when PENDREL_BUNDLE_TRACE is set (the example host's tests read
   it), the image properties, and the script a test hands in through
   exported functions. Each bundle compiles its own copy. */
#ifndef PENDREL_OFX_RENDER_BUNDLE_H
#define PENDREL_OFX_RENDER_BUNDLE_H

#ifndef _GNU_SOURCE
/* This is defined before any system header so the includes below see it; a bundle that has already
   defined it keeps its own value. */
#define _GNU_SOURCE 1
#endif

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxProperty.h"

#include "FixtureLog.h"

/* These are static, so each bundle keeps its own copy. SetHost fills g_host, and LoadSuites fills
   the suites during the load action; until then they are NULL. */
static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;
static const OfxMultiThreadSuiteV1* g_threads;
/* LoadSuites does not require this suite, so it may stay NULL after a successful load. */
static const OfxImageEffectOpenGLRenderSuiteV1* g_gl;
/* This mutex serialises Trace, so lines from concurrent render threads do not interleave in the
   log or on standard output. */
static pthread_mutex_t g_logMutex = PTHREAD_MUTEX_INITIALIZER;

static void SetHost(OfxHost* host) { g_host = host; }

/* Into the fixture log (for tests that open the binary) and, when asked,
   onto standard output. Safe from several threads. */
static void Trace(const char* format, ...) {
  /* vsnprintf cuts longer messages to 255 characters plus the terminator. */
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  pthread_mutex_lock(&g_logMutex);
  Log("%s\n", line);
  /* The environment is read on every call, so tracing to standard output follows the variable's
     current value. */
  if (getenv("PENDREL_BUNDLE_TRACE") != NULL) {
    printf("%s\n", line);
    fflush(stdout);
  }
  pthread_mutex_unlock(&g_logMutex);
}

/* The clock is monotonic, so the difference between two readings is not affected by changes to the
   wall clock. For example, 2 s and 5 ns give 2000000005. */
static inline long long NowNanoseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* --- script: the action to fail (kOfxStatFailed), empty for none --- */
static char g_failAction[96];
/* This is exported so a test can call it through the binary's symbols. It copies at most 95
   characters; NULL or an empty string clears the script, so no action fails. */
OfxExport void RenderBundleFail(const char* action) {
  snprintf(g_failAction, sizeof g_failAction, "%s", action != NULL ? action : "");
}
/* An empty script matches nothing. Otherwise the whole action name must match exactly. */
static inline int Fails(const char* action) { return g_failAction[0] != '\0' && strcmp(g_failAction, action) == 0; }

static OfxStatus LoadSuites(void) {
  /* SetHost must have run first. The property, image effect, parameter and multithread suites are
     required; the OpenGL suite is optional. */
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  g_threads = (const OfxMultiThreadSuiteV1*)g_host->fetchSuite(g_host->host, kOfxMultiThreadSuite, 1);
  g_gl = (const OfxImageEffectOpenGLRenderSuiteV1*)g_host->fetchSuite(g_host->host, kOfxOpenGLRenderSuite, 1);
  return g_properties && g_effects && g_parameters && g_threads ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

/* Failure is silent: if the property set cannot be fetched, nothing is described. Both context
   slots are always written, and a caller may pass the same context twice. The two depths listed
   are the only ones ReadImage accepts. */
static void DescribeCommon(OfxImageEffectHandle effect, const char* label, const char* context0,
                           const char* context1) {
  OfxPropertySetHandle p;
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return;
  g_properties->propSetString(p, kOfxPropLabel, 0, label);
  g_properties->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Tests");
  g_properties->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, context0);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, context1);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthFloat);
}

static OfxStatus DefineRGBAClip(OfxImageEffectHandle effect, const char* name) {
  OfxPropertySetHandle clip = NULL;
  /* A NULL property set counts as a failure, so the setter below never receives a NULL handle. */
  if (g_effects->clipDefine(effect, name, &clip) != kOfxStatOK || clip == NULL) return kOfxStatFailed;
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  return kOfxStatOK;
}

/* An RGBA image of bytes or floats. */
typedef struct {
  /* This is the property set the fields were read from. */
  OfxPropertySetHandle handle;
  /* This points at the pixel at (bounds[0], bounds[1]). */
  unsigned char* data;
  /* This is the signed distance in bytes from one row to the next. PixelAt widens it to ptrdiff_t
     before multiplying. */
  int rowBytes;
  /* The order is x1, y1, x2, y2, with x2 and y2 exclusive, as Inside tests. */
  int bounds[4];
  /* A value of 1 means four floats per pixel (16 bytes); 0 means four bytes. */
  int isFloat;
} Image;

/* What an RGBA image says of itself: its data, row bytes, bounds and pixel
   depth (the host's text); 0 for an image of other components or without
   data. */
static int ReadRGBAProperties(OfxPropertySetHandle handle, void** data, int* rowBytes, int bounds[4], char** depth) {
  char* components = NULL;
  *data = NULL;
  /* *data was set to NULL first, so a caller sees NULL data whenever this fails at the first step. */
  if (g_properties->propGetPointer(handle, kOfxImagePropData, 0, data) != kOfxStatOK || *data == NULL) return 0;
  if (g_properties->propGetInt(handle, kOfxImagePropRowBytes, 0, rowBytes) != kOfxStatOK) return 0;
  if (g_properties->propGetIntN(handle, kOfxImagePropBounds, 4, bounds) != kOfxStatOK) return 0;
  if (g_properties->propGetString(handle, kOfxImageEffectPropPixelDepth, 0, depth) != kOfxStatOK) return 0;
  /* The result is 1 only when every property was read and the components are exactly RGBA. */
  return g_properties->propGetString(handle, kOfxImageEffectPropComponents, 0, &components) == kOfxStatOK &&
         strcmp(components, kOfxImageComponentRGBA) == 0;
}

/* The handle is stored even on failure. Depths other than float and byte are rejected, and data is
   assigned only on success. */
static int ReadImage(OfxPropertySetHandle handle, Image* image) {
  void* data = NULL;
  char* depth = NULL;
  image->handle = handle;
  if (!ReadRGBAProperties(handle, &data, &image->rowBytes, image->bounds, &depth)) return 0;
  if (strcmp(depth, kOfxBitDepthFloat) == 0) {
    image->isFloat = 1;
  } else if (strcmp(depth, kOfxBitDepthByte) == 0) {
    image->isFloat = 0;
  } else {
    return 0;
  }
  image->data = (unsigned char*)data;
  return 1;
}

static int Inside(const Image* image, int x, int y) {
  /* With bounds 0,0,4,4, x=3 is inside and x=4 is not. */
  return x >= image->bounds[0] && x < image->bounds[2] && y >= image->bounds[1] && y < image->bounds[3];
}

static void* PixelAt(const Image* image, int x, int y) {
  const int size = image->isFloat ? 16 : 4;
  /* There is no bounds check here; callers test Inside first. For a float image with bounds
     starting at 10,20 and rowBytes 64, pixel (12,21) lies 1*64 + 2*16 = 96 bytes past data. */
  return image->data + (ptrdiff_t)(y - image->bounds[1]) * image->rowBytes + (ptrdiff_t)(x - image->bounds[0]) * size;
}

/* Components as 0..1. */
static inline void GetPixel(const Image* image, int x, int y, float rgba[4]) {
  int i;
  if (image->isFloat) {
    const float* p = (const float*)PixelAt(image, x, y);
    for (i = 0; i < 4; ++i) rgba[i] = p[i];
  } else {
    const unsigned char* p = (const unsigned char*)PixelAt(image, x, y);
    /* Bytes are scaled by 1/255, so 255 becomes 1 and 128 becomes about 0.502. Float components
       are copied unscaled and unclamped. */
    for (i = 0; i < 4; ++i) rgba[i] = p[i] / 255.0f;
  }
}

static void SetPixel(const Image* image, int x, int y, const float rgba[4]) {
  int i;
  if (image->isFloat) {
    float* p = (float*)PixelAt(image, x, y);
    for (i = 0; i < 4; ++i) p[i] = rgba[i];
  } else {
    unsigned char* p = (unsigned char*)PixelAt(image, x, y);
    for (i = 0; i < 4; ++i) {
      /* The value is clamped and rounded: 0.5 gives 127.5+0.5 = 128, negative values give 0, and 1
         or more gives 255. Float images store components unclamped. */
      const float v = rgba[i] <= 0.0f ? 0.0f : rgba[i] >= 1.0f ? 255.0f : rgba[i] * 255.0f + 0.5f;
      p[i] = (unsigned char)v;
    }
  }
}

#endif
