#ifndef PENDREL_OFX_OPENGL_RENDER_H
#define PENDREL_OFX_OPENGL_RENDER_H
/*
 * OpenFX OpenGL rendering: the properties by which plug-in and host agree on
 * rendering into OpenGL textures. The suite itself comes with the host.
 *
 * Written for Pendrel; names and values follow the published OpenFX standard.
 */

#include "ofxImageEffect.h"

#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxOpenGLPropPixelDepth "OfxOpenGLPropPixelDepth"
#define kOfxImageEffectPropOpenGLEnabled "OfxImageEffectPropOpenGLEnabled"
#define kOfxImageEffectPropOpenGLTextureIndex "OfxImageEffectPropOpenGLTextureIndex"
#define kOfxImageEffectPropOpenGLTextureTarget "OfxImageEffectPropOpenGLTextureTarget"

#endif /* PENDREL_OFX_OPENGL_RENDER_H */
