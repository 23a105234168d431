/*
 * Declares one class per OpenFX property the host uses, grouped by the object that carries it.
 * Most come from the macros, so each line fixes the OpenFX name, the family holding the value and
 * any reset values. Several classes share one OpenFX name with different families, such as the
 * kOfxParamPropDefault, Min, Max and dimension-label classes per parameter type, so the class a
 * holder picks decides the value's type and count. Three classes are written out: APIVersion
 * refuses element writes, the overlay interact property hands back its stored pointer, and
 * ParamDimensionLabel holds x, y, z from construction. The per-clip classes are included after the
 * catalogue.
 */
#pragma once
// One class per OpenFX property the host exposes, in
// kavo::pendrel::OFX::Properties: its OpenFX name, family (element type and
// dimension) and reset value. Holders construct them as members, write their
// initial values and register them with a property set.
#include "ofx/catalogue/CatalogueSupport.h"

namespace kavo::pendrel::OFX::Properties {

// --- Identity and general -------------------------------------------------
PENDREL_OFX_PROPERTY(Type, Enum1<ObjectType>, kOfxPropType)
PENDREL_OFX_PROPERTY(PropName, CString1, kOfxPropName)
PENDREL_OFX_PROPERTY(Label, Utf8String1, kOfxPropLabel)
PENDREL_OFX_PROPERTY(ShortLabel, Utf8String1, kOfxPropShortLabel)
PENDREL_OFX_PROPERTY(LongLabel, Utf8String1, kOfxPropLongLabel)
PENDREL_OFX_PROPERTY(Icon, String2, kOfxPropIcon)
PENDREL_OFX_PROPERTY(Version, VarInt, kOfxPropVersion)
PENDREL_OFX_PROPERTY(VersionLabel, CString1, kOfxPropVersionLabel)
PENDREL_OFX_PROPERTY(PluginDescription, Utf8String1, kOfxPropPluginDescription)
PENDREL_OFX_PROPERTY(PluginFilePath, CString1, kOfxPluginPropFilePath)
PENDREL_OFX_PROPERTY(Keywords, Utf8String1, kOfxKelvroPropKeywords)
PENDREL_OFX_PROPERTY(Time, Double1, kOfxPropTime)
PENDREL_OFX_PROPERTY(ChangeReason, Enum1<PropChangeReasonEnum>, kOfxPropChangeReason)
PENDREL_OFX_PROPERTY(IsInteractive, Bool1, kOfxPropIsInteractive)
PENDREL_OFX_PROPERTY(EffectInstance, Pointer1, kOfxPropEffectInstance)
PENDREL_OFX_PROPERTY(InstanceData, Pointer1, kOfxPropInstanceData)
PENDREL_OFX_PROPERTY(HostOSHandle, Pointer1, kOfxPropHostOSHandle)

// The host states its API version as a list; a plug-in may not set one
// element of it.
class APIVersion : public VarInt {
 public:
  // APIVersion declares no constructor and inherits none of VarInt's, so it is built with its
  // implicit default constructor and starts as VarInt leaves it. Reset is VarInt's own, as no
  // override is given.
  const char* Name() const override { return kOfxPropAPIVersion; }
  // Every call of this two-int SetValue overload gets kOfxStatErrBadHandle, whatever the
  // arguments, and the list is left untouched; the parameters are unnamed because neither is read.
  // Other ways VarInt offers to write the list, including ResetTo and Reset, are not overridden
  // here and keep their behaviour.
  OfxStatus SetValue(int, int) override { return kOfxStatErrBadHandle; }
};

// --- Host capabilities ----------------------------------------------------
PENDREL_OFX_PROPERTY(ImageEffectHostIsBackground, Bool1, kOfxImageEffectHostPropIsBackground)
PENDREL_OFX_PROPERTY(ImageEffectSupportsOverlays, Bool1, kOfxImageEffectPropSupportsOverlays)
PENDREL_OFX_PROPERTY_RESET(ImageEffectSupportsMultiResolution, Bool1, kOfxImageEffectPropSupportsMultiResolution, true)
PENDREL_OFX_PROPERTY_RESET(ImageEffectSupportsTiles, Bool1, kOfxImageEffectPropSupportsTiles, true)
PENDREL_OFX_PROPERTY(ImageEffectTemporalClipAccess, Bool1, kOfxImageEffectPropTemporalClipAccess)
// Written by plug-ins (and the host), any string kept: see OpenEnumList.
PENDREL_OFX_PROPERTY(ImageEffectSupportedComponents, OpenEnumList<ImageComponent>,
                     kOfxImageEffectPropSupportedComponents)
PENDREL_OFX_PROPERTY(ImageEffectSupportedContexts, OpenEnumList<ContextType>, kOfxImageEffectPropSupportedContexts)
PENDREL_OFX_PROPERTY(ImageEffectSupportedPixelDepths, OpenEnumList<PixelDepth>,
                     kOfxImageEffectPropSupportedPixelDepths)
PENDREL_OFX_PROPERTY(ImageEffectSupportsMultipleClipDepths, Bool1, kOfxImageEffectPropSupportsMultipleClipDepths)
PENDREL_OFX_PROPERTY(ImageEffectSupportsMultipleClipPARs, Bool1, kOfxImageEffectPropSupportsMultipleClipPARs)
PENDREL_OFX_PROPERTY(ImageEffectSetableFrameRate, Bool1, kOfxImageEffectPropSetableFrameRate)
PENDREL_OFX_PROPERTY(ImageEffectSetableFielding, Bool1, kOfxImageEffectPropSetableFielding)
PENDREL_OFX_PROPERTY(ParamHostSupportsCustomInteract, Bool1, kOfxParamHostPropSupportsCustomInteract)
PENDREL_OFX_PROPERTY(ParamHostSupportsStringAnimation, Bool1, kOfxParamHostPropSupportsStringAnimation)
PENDREL_OFX_PROPERTY(ParamHostSupportsChoiceAnimation, Bool1, kOfxParamHostPropSupportsChoiceAnimation)
PENDREL_OFX_PROPERTY(ParamHostSupportsBooleanAnimation, Bool1, kOfxParamHostPropSupportsBooleanAnimation)
PENDREL_OFX_PROPERTY(ParamHostSupportsCustomAnimation, Bool1, kOfxParamHostPropSupportsCustomAnimation)
PENDREL_OFX_PROPERTY(ParamHostSupportsParametricAnimation, Bool1, kOfxParamHostPropSupportsParametricAnimation)
PENDREL_OFX_PROPERTY_RESET(ParamHostMaxParameters, Int1, kOfxParamHostPropMaxParameters, -1)
PENDREL_OFX_PROPERTY_RESET(ParamHostMaxPages, Int1, kOfxParamHostPropMaxPages, -1)
PENDREL_OFX_PROPERTY(ParamHostPageRowColumnCount, Int2, kOfxParamHostPropPageRowColumnCount)
PENDREL_OFX_PROPERTY(ImageEffectInstanceSequentialRender, Int1, kOfxImageEffectInstancePropSequentialRender)
PENDREL_OFX_PROPERTY(ImageEffectOpenGLRenderSupported, Enum1<ImageEffectOpenGLRenderSupportedEnum>,
                     kOfxImageEffectPropOpenGLRenderSupported)

// --- Plug-in descriptor ---------------------------------------------------
PENDREL_OFX_PROPERTY(ImageEffectPluginGrouping, Utf8String1, kOfxImageEffectPluginPropGrouping)
PENDREL_OFX_PROPERTY(ImageEffectPluginSingleInstance, Bool1, kOfxImageEffectPluginPropSingleInstance)
PENDREL_OFX_PROPERTY_RESET(ImageEffectPluginHostFrameThreading, Bool1, kOfxImageEffectPluginPropHostFrameThreading,
                           true)
PENDREL_OFX_PROPERTY_RESET(ImageEffectPluginFieldRenderTwiceAlways, Bool1,
                           kOfxImageEffectPluginPropFieldRenderTwiceAlways, true)
PENDREL_OFX_PROPERTY(ImageEffectPluginRenderThreadSafety, Enum1<ThreadSafetyType>,
                     kOfxImageEffectPluginRenderThreadSafety)
PENDREL_OFX_PROPERTY(ImageEffectClipPreferencesSlaveParam, VarString, kOfxImageEffectPropClipPreferencesSlaveParam)
PENDREL_OFX_PROPERTY(OpenGLPixelDepth, EnumList<OpenGLPixelDepthEnum>, kOfxOpenGLPropPixelDepth)

// The plug-in's overlay interact entry point, which the host reads back.
class ImageEffectPluginOverlayInteractV1 : public Pointer1 {
 public:
  // Only Name is given: the value lives in Pointer1's single void* element, and with no reset
  // values set here, Reset is Pointer1's.
  const char* Name() const override { return kOfxImageEffectPluginPropOverlayInteractV1; }
  // Reads element 0, the only element of a one-dimensional pointer property, and returns it
  // unchanged. It therefore yields whatever was last written there, with no check for null.
  // Because the method is virtual, a class deriving from this one can answer from elsewhere, and
  // callers going through this class get that override.
  virtual void* OverlayInteractMainEntry() { return (*this)[0]; }
};

// --- Instance and action arguments ----------------------------------------
// Shared* families: values the host refreshes before every action while
// plug-ins of other actions read them.
PENDREL_OFX_PROPERTY(ImageEffectContext, Enum1<ContextType>, kOfxImageEffectPropContext)
PENDREL_OFX_PROPERTY_RESET(ImageEffectFrameRate, SharedDouble1, kOfxImageEffectPropFrameRate, 1.0)
PENDREL_OFX_PROPERTY(ImageEffectProjectSize, SharedDouble2, kOfxImageEffectPropProjectSize)
PENDREL_OFX_PROPERTY(ImageEffectProjectOffset, SharedDouble2, kOfxImageEffectPropProjectOffset)
PENDREL_OFX_PROPERTY(ImageEffectProjectExtent, SharedDouble2, kOfxImageEffectPropProjectExtent)
PENDREL_OFX_PROPERTY_RESET(ImageEffectProjectPAR, SharedDouble1, kOfxImageEffectPropProjectPixelAspectRatio, 1.0)
PENDREL_OFX_PROPERTY(ImageEffectPluginHandle, Pointer1, kOfxImageEffectPropPluginHandle)
PENDREL_OFX_PROPERTY_RESET(ImageEffectInstanceEffectDuration, SharedDouble1, kOfxImageEffectInstancePropEffectDuration,
                           1.0)
PENDREL_OFX_PROPERTY_RESET(ImageEffectRenderScale, Double2, kOfxImageEffectPropRenderScale, 1.0, 1.0)
PENDREL_OFX_PROPERTY(ImageEffectRegionOfDefinition, Double4, kOfxImageEffectPropRegionOfDefinition)
PENDREL_OFX_PROPERTY(ImageEffectRegionOfInterest, Double4, kOfxImageEffectPropRegionOfInterest)
PENDREL_OFX_PROPERTY(ImageEffectRenderWindow, Int4, kOfxImageEffectPropRenderWindow)
PENDREL_OFX_PROPERTY(ImageEffectFieldToRender, Enum1<ImageFieldEnum>, kOfxImageEffectPropFieldToRender)
PENDREL_OFX_PROPERTY(ImageEffectFrameRange, SharedDouble2, kOfxImageEffectPropFrameRange)
PENDREL_OFX_PROPERTY_RESET(ImageEffectFrameStep, Double1, kOfxImageEffectPropFrameStep, 1.0)
PENDREL_OFX_PROPERTY(ImageEffectFrameVarying, Bool1, kOfxImageEffectFrameVarying)
PENDREL_OFX_PROPERTY(ImageEffectOpenGLEnabled, Bool1, kOfxImageEffectPropOpenGLEnabled)
PENDREL_OFX_PROPERTY(ImageEffectSequentialRenderStatus, Bool1, kOfxImageEffectPropSequentialRenderStatus)
PENDREL_OFX_PROPERTY(ImageEffectInteractiveRenderStatus, Bool1, kOfxImageEffectPropInteractiveRenderStatus)
PENDREL_OFX_PROPERTY(ImageEffectPreMultiplication, SharedEnum1<ImageEffectPreMultiplicationEnum>,
                     kOfxImageEffectPropPreMultiplication)

// --- Clips ----------------------------------------------------------------
PENDREL_OFX_PROPERTY(ImageClipOptional, Bool1, kOfxImageClipPropOptional)
PENDREL_OFX_PROPERTY(ImageClipIsMask, Bool1, kOfxImageClipPropIsMask)
PENDREL_OFX_PROPERTY(ImageClipConnected, SharedBool1, kOfxImageClipPropConnected)
PENDREL_OFX_PROPERTY(ImageClipContinuousSamples, SharedBool1, kOfxImageClipPropContinuousSamples)
PENDREL_OFX_PROPERTY(ImageClipFieldExtraction, Enum1<ImageClipFieldExtractionEnum>, kOfxImageClipPropFieldExtraction)
PENDREL_OFX_PROPERTY(ImageClipFieldOrder, SharedEnum1<ImageClipFieldOrderEnum>, kOfxImageClipPropFieldOrder)
PENDREL_OFX_PROPERTY(ImageEffectComponents, SharedEnum1<ImageComponent>, kOfxImageEffectPropComponents)
PENDREL_OFX_PROPERTY_RESET(ImageEffectPixelDepth, SharedEnum1<PixelDepth>, kOfxImageEffectPropPixelDepth, BitDepthNone)
PENDREL_OFX_PROPERTY(ImageClipUnmappedComponents, SharedEnum1<ImageComponent>, kOfxImageClipPropUnmappedComponents)
PENDREL_OFX_PROPERTY_RESET(ImageClipUnmappedPixelDepth, SharedEnum1<PixelDepth>, kOfxImageClipPropUnmappedPixelDepth,
                           BitDepthNone)
PENDREL_OFX_PROPERTY_RESET(ImageEffectUnmappedFrameRate, SharedDouble1, kOfxImageEffectPropUnmappedFrameRate, 1.0)
PENDREL_OFX_PROPERTY(ImageEffectUnmappedFrameRange, SharedDouble2, kOfxImageEffectPropUnmappedFrameRange)
PENDREL_OFX_PROPERTY(KelvroImageClipIs3D, Bool1, kOfxKelvroImageClipPropIs3D)
PENDREL_OFX_PROPERTY_RESET(Kelvro3DTransformMatrix, Double16, kOfxKelvroProp3DTransformMatrix, 1.0, 0.0, 0.0, 0.0,
                           0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)

// --- Images ---------------------------------------------------------------
PENDREL_OFX_PROPERTY(ImageData, Pointer1, kOfxImagePropData)
PENDREL_OFX_PROPERTY(ImageBounds, Int4, kOfxImagePropBounds)
PENDREL_OFX_PROPERTY(ImageRegionOfDefinition, Int4, kOfxImagePropRegionOfDefinition)
PENDREL_OFX_PROPERTY(ImageRowBytes, Int1, kOfxImagePropRowBytes)
PENDREL_OFX_PROPERTY_RESET(ImagePixelAspectRatio, SharedDouble1, kOfxImagePropPixelAspectRatio, 1.0)
PENDREL_OFX_PROPERTY(ImageField, Enum1<ImageFieldEnum>, kOfxImagePropField)
PENDREL_OFX_PROPERTY(ImageUniqueIdentifier, CString1, kOfxImagePropUniqueIdentifier)
PENDREL_OFX_PROPERTY(ImageEffectOpenGLTextureIndex, Int1, kOfxImageEffectPropOpenGLTextureIndex)
PENDREL_OFX_PROPERTY(ImageEffectOpenGLTextureTarget, Int1, kOfxImageEffectPropOpenGLTextureTarget)

// --- Parameters: every parameter, sets, pages, groups ---------------------
PENDREL_OFX_PROPERTY(ParamType, Enum1<ParamTypeEnum>, kOfxParamPropType)
PENDREL_OFX_PROPERTY(ParamHint, Utf8String1, kOfxParamPropHint)
PENDREL_OFX_PROPERTY(ParamScriptName, CString1, kOfxParamPropScriptName)
PENDREL_OFX_PROPERTY(ParamParent, CString1, kOfxParamPropParent)
PENDREL_OFX_PROPERTY_RESET(ParamEnabled, Bool1, kOfxParamPropEnabled, true)
PENDREL_OFX_PROPERTY(ParamSecret, Bool1, kOfxParamPropSecret)
PENDREL_OFX_PROPERTY_RESET(ParamCanUndo, Bool1, kOfxParamPropCanUndo, true)
PENDREL_OFX_PROPERTY(ParamDataPtr, Pointer1, kOfxParamPropDataPtr)
PENDREL_OFX_PROPERTY_RESET(ParamGroupOpen, Bool1, kOfxParamPropGroupOpen, true)
PENDREL_OFX_PROPERTY(ParamPageChild, VarString, kOfxParamPropPageChild)
PENDREL_OFX_PROPERTY(PluginPropParamPageOrder, VarString, kOfxPluginPropParamPageOrder)
PENDREL_OFX_PROPERTY(ParamSetNeedsSyncing, Bool1, kOfxPropParamSetNeedsSyncing)

// --- Parameters: interact-capable and value parameters --------------------
PENDREL_OFX_PROPERTY(ParamInteractV1, Pointer1, kOfxParamPropInteractV1)
PENDREL_OFX_PROPERTY(ParamInteractSize, Double2, kOfxParamPropInteractSize)
PENDREL_OFX_PROPERTY_RESET(ParamInteractSizeAspect, Double1, kOfxParamPropInteractSizeAspect, 1.0)
PENDREL_OFX_PROPERTY_RESET(ParamInteractMinimumSize, Int2, kOfxParamPropInteractMinimumSize, 10, 10)
PENDREL_OFX_PROPERTY_RESET(ParamInteractPreferedSize, Int2, kOfxParamPropInteractPreferedSize, 10, 10)
PENDREL_OFX_PROPERTY(ParamHasHostOverlayHandle, Bool1, kOfxParamPropHasHostOverlayHandle)
PENDREL_OFX_PROPERTY(ParamUseHostOverlayHandle, Bool1, kOfxParamPropUseHostOverlayHandle)
PENDREL_OFX_PROPERTY_RESET(ParamAnimates, Bool1, kOfxParamPropAnimates, true)
PENDREL_OFX_PROPERTY_RESET(ParamIsAnimating, Bool1, kOfxParamPropIsAnimating, true)
PENDREL_OFX_PROPERTY_RESET(ParamIsAutoKeying, Bool1, kOfxParamPropIsAutoKeying, true)
PENDREL_OFX_PROPERTY_RESET(ParamPersistant, Bool1, kOfxParamPropPersistant, true)
PENDREL_OFX_PROPERTY_RESET(ParamEvaluateOnChange, Bool1, kOfxParamPropEvaluateOnChange, true)
PENDREL_OFX_PROPERTY(ParamPluginMayWrite, Bool1, kOfxParamPropPluginMayWrite)
PENDREL_OFX_PROPERTY(ParamCacheInvalidation, Enum1<ParamCacheInvalidationEnum>, kOfxParamPropCacheInvalidation)

// --- Parameters: by type --------------------------------------------------
PENDREL_OFX_PROPERTY(ParamDefault_Boolean, Bool1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY(ParamDefault_Choice, Int1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY(ParamChoiceOption, VarString, kOfxParamPropChoiceOption)
PENDREL_OFX_PROPERTY(ParamDefault_String, CString1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY(ParamStringMode, Enum1<ParamStringModeEnum>, kOfxParamPropStringMode)
PENDREL_OFX_PROPERTY_RESET(ParamStringFilePathExists, Bool1, kOfxParamPropStringFilePathExists, true)
PENDREL_OFX_PROPERTY(ParamDefault_Custom, CString1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY(ParamCustomInterpCallbackV1, Pointer1, kOfxParamPropCustomInterpCallbackV1)
PENDREL_OFX_PROPERTY(ParamDefault_RGB, Double3, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY(ParamDefault_RGBA, Double4, kOfxParamPropDefault)
// Colours are numeric parameters of three or four doubles: they hold the
// ranges and component labels plug-ins set on any such parameter, starting
// unbounded with a display range of 0 to 1.
PENDREL_OFX_PROPERTY_INITIAL(ParamMin_RGB, Double3, kOfxParamPropMin, kLowestDouble, kLowestDouble, kLowestDouble)
PENDREL_OFX_PROPERTY_INITIAL(ParamMax_RGB, Double3, kOfxParamPropMax, kHighestDouble, kHighestDouble, kHighestDouble)
PENDREL_OFX_PROPERTY_INITIAL(ParamDisplayMin_RGB, Double3, kOfxParamPropDisplayMin, 0.0, 0.0, 0.0)
PENDREL_OFX_PROPERTY_INITIAL(ParamDisplayMax_RGB, Double3, kOfxParamPropDisplayMax, 1.0, 1.0, 1.0)
PENDREL_OFX_PROPERTY_INITIAL(ParamDimensionLabel_RGB, String3, kOfxParamPropDimensionLabel, "r", "g", "b")
PENDREL_OFX_PROPERTY_INITIAL(ParamMin_RGBA, Double4, kOfxParamPropMin, kLowestDouble, kLowestDouble, kLowestDouble,
                             kLowestDouble)
PENDREL_OFX_PROPERTY_INITIAL(ParamMax_RGBA, Double4, kOfxParamPropMax, kHighestDouble, kHighestDouble, kHighestDouble,
                             kHighestDouble)
PENDREL_OFX_PROPERTY_INITIAL(ParamDisplayMin_RGBA, Double4, kOfxParamPropDisplayMin, 0.0, 0.0, 0.0, 0.0)
PENDREL_OFX_PROPERTY_INITIAL(ParamDisplayMax_RGBA, Double4, kOfxParamPropDisplayMax, 1.0, 1.0, 1.0, 1.0)
PENDREL_OFX_PROPERTY_INITIAL(ParamDimensionLabel_RGBA, String4, kOfxParamPropDimensionLabel, "r", "g", "b", "a")
PENDREL_OFX_PROPERTY(ParamDefault_Double, Double1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Double, Double1, kOfxParamPropMin, kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Double, Double1, kOfxParamPropMax, kHighestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Double, Double1, kOfxParamPropDisplayMin, kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Double, Double1, kOfxParamPropDisplayMax, kHighestDouble)
PENDREL_OFX_PROPERTY(ParamDefault_Double2D, Double2, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Double2D, Double2, kOfxParamPropMin, kLowestDouble, kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Double2D, Double2, kOfxParamPropMax, kHighestDouble, kHighestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Double2D, Double2, kOfxParamPropDisplayMin, kLowestDouble, kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Double2D, Double2, kOfxParamPropDisplayMax, kHighestDouble,
                           kHighestDouble)
PENDREL_OFX_PROPERTY(ParamDefault_Double3D, Double3, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Double3D, Double3, kOfxParamPropMin, kLowestDouble, kLowestDouble, kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Double3D, Double3, kOfxParamPropMax, kHighestDouble, kHighestDouble,
                           kHighestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Double3D, Double3, kOfxParamPropDisplayMin, kLowestDouble, kLowestDouble,
                           kLowestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Double3D, Double3, kOfxParamPropDisplayMax, kHighestDouble,
                           kHighestDouble, kHighestDouble)
PENDREL_OFX_PROPERTY_RESET(ParamIncrement, Double1, kOfxParamPropIncrement, 1.0)
PENDREL_OFX_PROPERTY_RESET(ParamDigits, Int1, kOfxParamPropDigits, 2)
PENDREL_OFX_PROPERTY(ParamDoubleType, Enum1<ParamDoubleTypeEnum>, kOfxParamPropDoubleType)
PENDREL_OFX_PROPERTY(ParamDefaultCoordinateSystem, Enum1<ParamDefaultCoordinateSystemEnum>,
                     kOfxParamPropDefaultCoordinateSystem)
PENDREL_OFX_PROPERTY(ParamShowTimeMarker, Bool1, kOfxParamPropShowTimeMarker)
PENDREL_OFX_PROPERTY(ParamDefault_Integer, Int1, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Integer, Int1, kOfxParamPropMin, kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Integer, Int1, kOfxParamPropMax, kHighestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Integer, Int1, kOfxParamPropDisplayMin, kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Integer, Int1, kOfxParamPropDisplayMax, kHighestInt)
PENDREL_OFX_PROPERTY(ParamDefault_Integer2D, Int2, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Integer2D, Int2, kOfxParamPropMin, kLowestInt, kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Integer2D, Int2, kOfxParamPropMax, kHighestInt, kHighestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Integer2D, Int2, kOfxParamPropDisplayMin, kLowestInt, kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Integer2D, Int2, kOfxParamPropDisplayMax, kHighestInt, kHighestInt)
PENDREL_OFX_PROPERTY(ParamDefault_Integer3D, Int3, kOfxParamPropDefault)
PENDREL_OFX_PROPERTY_RESET(ParamMin_Integer3D, Int3, kOfxParamPropMin, kLowestInt, kLowestInt, kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamMax_Integer3D, Int3, kOfxParamPropMax, kHighestInt, kHighestInt, kHighestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMin_Integer3D, Int3, kOfxParamPropDisplayMin, kLowestInt, kLowestInt,
                           kLowestInt)
PENDREL_OFX_PROPERTY_RESET(ParamDisplayMax_Integer3D, Int3, kOfxParamPropDisplayMax, kHighestInt, kHighestInt,
                           kHighestInt)

// Component labels of the 2D and 3D parameters: always three, "x", "y", "z".
class ParamDimensionLabel : public String3 {
 public:
  // Starts from the labels rather than waiting for a Reset, so a parameter registering this
  // property exposes x, y, z at once. The same three appear in Reset, and the two lists must be
  // changed together, or a reset would alter the labels a new object began with.
  ParamDimensionLabel() { ResetTo({"x", "y", "z"}); }
  // The RGB and RGBA label classes report this same OpenFX name. They differ only in family and
  // values (String3 with r, g, b; String4 with r, g, b, a), so it is the chosen class, not the
  // name, that decides the labels.
  const char* Name() const override { return kOfxParamPropDimensionLabel; }
  // Passes on ResetTo's status unchanged instead of reporting success itself, so a failure there
  // reaches the caller of Reset.
  OfxStatus Reset() override { return ResetTo({"x", "y", "z"}); }
};

// --- Interacts ------------------------------------------------------------
PENDREL_OFX_PROPERTY(InteractSlaveToParam, VarString, kOfxInteractPropSlaveToParam)
PENDREL_OFX_PROPERTY(InteractBackgroundColour, Double3, kOfxInteractPropBackgroundColour)
PENDREL_OFX_PROPERTY(InteractSuggestedColour, Double3, kOfxInteractPropSuggestedColour)
PENDREL_OFX_PROPERTY(InteractPixelScale, Double2, kOfxInteractPropPixelScale)
PENDREL_OFX_PROPERTY(InteractViewportSize, Int2, kOfxInteractPropViewportSize)
PENDREL_OFX_PROPERTY(InteractBitDepth, Int1, kOfxInteractPropBitDepth)
PENDREL_OFX_PROPERTY(InteractHasAlpha, Int1, kOfxInteractPropHasAlpha)
PENDREL_OFX_PROPERTY(InteractPenPosition, Double2, kOfxInteractPropPenPosition)
PENDREL_OFX_PROPERTY(InteractPenPressure, Double1, kOfxInteractPropPenPressure)
PENDREL_OFX_PROPERTY(InteractViewportPosition, Int2, kOfxInteractPropPenViewportPosition)
PENDREL_OFX_PROPERTY(KeySym, Int1, kOfxPropKeySym)
PENDREL_OFX_PROPERTY(KeyString, Utf8String1, kOfxPropKeyString)

// --- Camera and lights extension ------------------------------------------
PENDREL_OFX_PROPERTY_RESET(KelvroCameraOptional, Bool1, kOfxKelvroCameraPropOptional, true)
// Refreshed before every action, read meanwhile by other actions' plug-ins;
// so is the light count below.
PENDREL_OFX_PROPERTY(KelvroCameraConnected, SharedBool1, kOfxKelvroCameraPropConnected)
PENDREL_OFX_PROPERTY_RESET(KelvroCameraMatrix, Double16, kOfxKelvroCameraPropMatrix, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0,
                           0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)
PENDREL_OFX_PROPERTY(KelvroCameraFOV, Double2, kOfxKelvroCameraPropFOV)
PENDREL_OFX_PROPERTY_RESET(KelvroCameraZoom, Double1, kOfxKelvroCameraPropZoom, 1.0)
PENDREL_OFX_PROPERTY(KelvroCameraFocusDistance, Double1, kOfxKelvroCameraPropFocusDistance)
PENDREL_OFX_PROPERTY(KelvroCameraAperture, Double1, kOfxKelvroCameraPropAperture)
PENDREL_OFX_PROPERTY(KelvroCameraBlurLevel, Double1, kOfxKelvroCameraPropBlurLevel)
PENDREL_OFX_PROPERTY(KelvroLightsNumberOfLights, SharedInt1, kOfxKelvroLightsPropNumberOfLights)
PENDREL_OFX_PROPERTY_RESET(KelvroLightEnabled, Bool1, kOfxKelvroLightPropEnabled, true)
PENDREL_OFX_PROPERTY_RESET(KelvroLightType, Enum1<KelvroLightTypeEnum>, kOfxKelvroLightPropType, LightTypeNone)
PENDREL_OFX_PROPERTY(KelvroLightColor, Double4, kOfxKelvroLightPropColor)
PENDREL_OFX_PROPERTY(KelvroLightIntensity, Double1, kOfxKelvroLightPropIntensity)
PENDREL_OFX_PROPERTY(KelvroLightConeAngle, Double1, kOfxKelvroLightPropConeAngle)
PENDREL_OFX_PROPERTY(KelvroLightConeFeather, Double1, kOfxKelvroLightPropConeFeather)
PENDREL_OFX_PROPERTY_RESET(KelvroLightFalloffType, Enum1<KelvroLightFalloffTypeEnum>, kOfxKelvroLightPropFalloffType,
                           LightFalloffInvalid)
PENDREL_OFX_PROPERTY(KelvroLightFalloffStart, Double1, kOfxKelvroLightPropFalloffStart)
PENDREL_OFX_PROPERTY(KelvroLightFalloffDistance, Double1, kOfxKelvroLightPropFalloffDistance)
PENDREL_OFX_PROPERTY_RESET(KelvroLightCastsShadows, Bool1, kOfxKelvroLightPropCastsShadows, true)
PENDREL_OFX_PROPERTY(KelvroLightShadowColor, Double4, kOfxKelvroLightPropShadowColor)
PENDREL_OFX_PROPERTY(KelvroLightShadowDiffusion, Double1, kOfxKelvroLightPropShadowDiffusion)

}  // namespace kavo::pendrel::OFX::Properties

#include "ofx/catalogue/PerClipProperties.h"
