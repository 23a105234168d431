#ifndef PENDREL_OFX_KELVRO_H
#define PENDREL_OFX_KELVRO_H
/*
 * Pendrel's own additions to OpenFX: the camera and lights extension with its
 * suite and 3D transforms, and the few host strings the published standard
 * does not name. Plug-ins that use the extension include this header beside
 * the standard ones. Usable from C and C++.
 */

#include "ofxImageEffect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The extension suite, version 1. */
#define kOfxKelvro3DSuite "OfxKelvro3DSuite"

/* Names of the camera and light set that follow the composition. */
#define kOfxKelvroDefaultCamera "OfxKelvroDefaultCamera"
#define kOfxKelvroDefaultLights "OfxKelvroDefaultLights"

/* Opaque handles of an instance's camera and light set. */
typedef struct OfxKelvroCameraStruct* OfxKelvroCameraHandle;
typedef struct OfxKelvroLightsStruct* OfxKelvroLightsHandle;

/*
 * Cameras and light sets are defined while describing and fetched by name on
 * instances. A transform is a read-only property set describing its object at
 * one time, valid until the action that asked for it returns.
 */
typedef struct OfxKelvro3DSuiteV1 {
  OfxStatus (*cameraDefine)(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet);
  OfxStatus (*cameraGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxKelvroCameraHandle* camera,
                               OfxPropertySetHandle* propertySet);
  OfxStatus (*cameraGetPropertySet)(OfxKelvroCameraHandle camera, OfxPropertySetHandle* propertySet);
  OfxStatus (*cameraGetTransform)(OfxKelvroCameraHandle camera, OfxTime time, OfxPropertySetHandle* transform);
  OfxStatus (*lightsDefine)(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet);
  OfxStatus (*lightsGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxKelvroLightsHandle* lights,
                               OfxPropertySetHandle* propertySet);
  OfxStatus (*lightsGetPropertySet)(OfxKelvroLightsHandle lights, OfxPropertySetHandle* propertySet);
  OfxStatus (*lightsGetTransform)(OfxKelvroLightsHandle lights, int lightIndex, OfxTime time,
                                  OfxPropertySetHandle* transform);
  OfxStatus (*clipGetTransform)(OfxImageClipHandle clip, OfxTime time, OfxPropertySetHandle* transform);
} OfxKelvro3DSuiteV1;

#ifdef __cplusplus
}
#endif

/* Object types of the extension. */
#define kOfxTypeKelvroCamera "OfxTypeKelvroCamera"
#define kOfxTypeKelvroLights "OfxTypeKelvroLights"
#define kOfxTypeKelvroCameraTransform "OfxTypeKelvroCameraTransform"
#define kOfxTypeKelvroLightTransform "OfxTypeKelvroLightTransform"
#define kOfxTypeKelvroClipTransform "OfxTypeKelvroClipTransform"

/* Plug-in and clip properties. */
#define kOfxKelvroPropKeywords "OfxKelvroPropKeywords"
#define kOfxKelvroImageClipPropIs3D "OfxKelvroImageClipPropIs3D"
#define kOfxKelvroProp3DTransformMatrix "OfxKelvroProp3DTransformMatrix"

/* Camera properties. */
#define kOfxKelvroCameraPropOptional "OfxKelvroCameraPropOptional"
#define kOfxKelvroCameraPropConnected "OfxKelvroCameraPropConnected"
#define kOfxKelvroCameraPropMatrix "OfxKelvroCameraPropMatrix"
#define kOfxKelvroCameraPropFOV "OfxKelvroCameraPropFOV"
#define kOfxKelvroCameraPropZoom "OfxKelvroCameraPropZoom"
#define kOfxKelvroCameraPropFocusDistance "OfxKelvroCameraPropFocusDistance"
#define kOfxKelvroCameraPropAperture "OfxKelvroCameraPropAperture"
#define kOfxKelvroCameraPropBlurLevel "OfxKelvroCameraPropBlurLevel"

/* Lights properties. */
#define kOfxKelvroLightsPropNumberOfLights "OfxKelvroLightsPropNumberOfLights"
#define kOfxKelvroLightPropEnabled "OfxKelvroLightPropEnabled"
#define kOfxKelvroLightPropType "OfxKelvroLightPropType"
#define kOfxKelvroLightPropColor "OfxKelvroLightPropColor"
#define kOfxKelvroLightPropIntensity "OfxKelvroLightPropIntensity"
#define kOfxKelvroLightPropConeAngle "OfxKelvroLightPropConeAngle"
#define kOfxKelvroLightPropConeFeather "OfxKelvroLightPropConeFeather"
#define kOfxKelvroLightPropFalloffType "OfxKelvroLightPropFalloffType"
#define kOfxKelvroLightPropFalloffStart "OfxKelvroLightPropFalloffStart"
#define kOfxKelvroLightPropFalloffDistance "OfxKelvroLightPropFalloffDistance"
#define kOfxKelvroLightPropCastsShadows "OfxKelvroLightPropCastsShadows"
#define kOfxKelvroLightPropShadowColor "OfxKelvroLightPropShadowColor"
#define kOfxKelvroLightPropShadowDiffusion "OfxKelvroLightPropShadowDiffusion"

/* Values of kOfxKelvroLightPropType. */
#define kOfxKelvroLightAmbient "OfxKelvroLightAmbient"
#define kOfxKelvroLightPoint "OfxKelvroLightPoint"
#define kOfxKelvroLightSpot "OfxKelvroLightSpot"
#define kOfxKelvroLightDirectional "OfxKelvroLightDirectional"

/* Values of kOfxKelvroLightPropFalloffType. */
#define kOfxKelvroLightFalloffNone "OfxKelvroLightFalloffNone"
#define kOfxKelvroLightFalloffLinear "OfxKelvroLightFalloffLinear"
#define kOfxKelvroLightFalloffQuadratic "OfxKelvroLightFalloffQuadratic"

/* A change of kOfxPropChangeReason made by the application's undo or redo. */
#define kOfxKelvroChangeUndoRedo "OfxChangeUndoRedo"

/* Pixel depths with blue first, accepted where a plug-in sets a depth. */
#define kOfxKelvroBitDepthByteBGR "OfxBitDepthByteBGR"
#define kOfxKelvroBitDepthShortBGR "OfxBitDepthShortBGR"
#define kOfxKelvroBitDepthFloatBGR "OfxBitDepthFloatBGR"

/* Values of kOfxImageEffectPropOpenGLRenderSupported. */
#define kOfxKelvroOpenGLRenderSupportedFalse "false"
#define kOfxKelvroOpenGLRenderSupportedTrue "true"
#define kOfxKelvroOpenGLRenderSupportedNeeded "needed"

/* Prefixes of per-clip action arguments, each followed by the clip's name. */
#define kOfxKelvroImageClipPropPAR_ "OfxImageClipPropPAR_"
#define kOfxKelvroImageClipPropFrameRange_ "OfxImageClipPropFrameRange_"
#define kOfxKelvroImageClipPropComponents_ "OfxImageClipPropComponents_"
#define kOfxKelvroImageClipPropDepth_ "OfxImageClipPropDepth_"

#endif /* PENDREL_OFX_KELVRO_H */
