#pragma once
// What the image-effect suite and the 3D suite reach through an effect
// handle: the plug-in while it is described, one of its contexts, or an
// instance. Every implementer carries the image-effect kind bit.
#include <string>

#include "ofx/handles/HandleInterfaces.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxKelvro.h"

namespace kavo::pendrel::OFX {

class AbstractOFXPropertySet;
class ParamSet;

class ImageEffect : public ImageEffectHandle {
 public:
  ImageEffect() { AddKind(HandleKindImageEffect); }
  ~ImageEffect() override = default;

  virtual AbstractOFXPropertySet& GetPropertySet() = 0;
  virtual ParamSet& GetParamSet() = 0;
  // The define entries append a descriptor and hand back its property set;
  // the get-handle entries answer 5 on descriptors.
  virtual OfxStatus ClipDefine(const char* name, OfxPropertySetHandle* propertySet) = 0;
  virtual OfxStatus ClipGetHandle(const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* propertySet);
  virtual OfxStatus CameraDefine(const char* name, OfxPropertySetHandle* propertySet) = 0;
  virtual OfxStatus CameraGetHandle(const char* name, OfxKelvroCameraHandle* camera,
                                    OfxPropertySetHandle* propertySet);
  virtual OfxStatus LightsDefine(const char* name, OfxPropertySetHandle* propertySet) = 0;
  virtual OfxStatus LightsGetHandle(const char* name, OfxKelvroLightsHandle* lights,
                                    OfxPropertySetHandle* propertySet);
  virtual void ProgressStart(const char* /*label*/) {}
  // True: go on.
  virtual bool ProgressUpdate(double /*progress*/) { return true; }
  virtual void ProgressEnd() {}
  virtual std::wstring DisplayName() const = 0;
  virtual const std::string& Identifier() const = 0;
  virtual bool IsInRenderAction() const { return false; }
  virtual bool IsAbortRequested() const { return false; }
  // An error message the plug-in posted where no box may be shown (inside a
  // render); kept where the host can tell it with the failure.
  virtual void NoteRenderError(const std::string& /*text*/) {}
};

inline OfxStatus ImageEffect::ClipGetHandle(const char*, OfxImageClipHandle*, OfxPropertySetHandle*) {
  return kOfxStatErrUnsupported;
}
inline OfxStatus ImageEffect::CameraGetHandle(const char*, OfxKelvroCameraHandle*, OfxPropertySetHandle*) {
  return kOfxStatErrUnsupported;
}
inline OfxStatus ImageEffect::LightsGetHandle(const char*, OfxKelvroLightsHandle*, OfxPropertySetHandle*) {
  return kOfxStatErrUnsupported;
}

}  // namespace kavo::pendrel::OFX
