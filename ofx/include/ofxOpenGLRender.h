#ifndef PENDREL_OFX_OPENGL_RENDER_H
#define PENDREL_OFX_OPENGL_RENDER_H
/*
 * OpenFX OpenGL rendering: the properties by which plug-in and host agree on
 * rendering into OpenGL textures, the actions announcing the GL context, and
 * the suite that hands clips over as textures.
 *
 * Written for Pendrel; names, values and the record layout follow the
 * published OpenFX standard. Usable from C and C++.
 */

#include "ofxImageEffect.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxOpenGLRenderSuite "OfxImageEffectOpenGLRenderSuite"

#define kOfxActionOpenGLContextAttached "OfxActionOpenGLContextAttached"
/* The published text of the detach action carries a leading "k", unlike
   the attach action; plug-ins compare against it as published. */
#define kOfxActionOpenGLContextDetached "kOfxActionOpenGLContextDetached"

/* Statuses a plug-in answers from an OpenGL render. */
#define kOfxStatGLOutOfMemory ((int)1001)
#define kOfxStatGLRenderFailed ((int)1002)

#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxOpenGLPropPixelDepth "OfxOpenGLPropPixelDepth"
#define kOfxImageEffectPropOpenGLEnabled "OfxImageEffectPropOpenGLEnabled"
#define kOfxImageEffectPropOpenGLTextureIndex "OfxImageEffectPropOpenGLTextureIndex"
#define kOfxImageEffectPropOpenGLTextureTarget "OfxImageEffectPropOpenGLTextureTarget"

/* A texture is an image property set; format is a pixel depth string or
   null for the clip's own. */
typedef struct OfxImageEffectOpenGLRenderSuiteV1 {
  OfxStatus (*clipLoadTexture)(OfxImageClipHandle clip, OfxTime time, const char* format, const OfxRectD* region,
                               OfxPropertySetHandle* textureHandle);
  OfxStatus (*clipFreeTexture)(OfxPropertySetHandle textureHandle);
  OfxStatus (*flushResources)(void);
} OfxImageEffectOpenGLRenderSuiteV1;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_OPENGL_RENDER_H */
