/*
 * Fills the image-effect host property set that plug-ins read, and implements a one-slot pointer
 * property that holds the host's OS handle. SharedHostOSHandle accepts only index 0 and counts 0
 * or 1, and answers kOfxStatErrBadIndex for anything else. A null output pointer gives
 * kOfxStatErrUnknown, and that check comes before the index check. The constructor first sets
 * every value directly and then registers each property as read-only, so plug-ins can only read
 * what the host chose.
 */
#include "ofx/host/EffectHostDescriptor.h"

namespace kavo::pendrel::OFX {

namespace Properties {

OfxStatus SharedHostOSHandle::SetValue(int index, void* value) {
  // A single-valued property: any index other than 0 is refused before anything is stored.
  if (index != 0) return kOfxStatErrBadIndex;
  SetDirect(value);
  return kOfxStatOK;
}

OfxStatus SharedHostOSHandle::SetValueN(int count, void* const* values) {
  // A null array fails before the count is checked, so a count of 0 with null values still returns
  // kOfxStatErrUnknown.
  if (values == nullptr) return kOfxStatErrUnknown;
  if (count < 0 || count > 1) return kOfxStatErrBadIndex;
  // A count of 0 succeeds and leaves the stored handle unchanged.
  if (count == 1) SetDirect(values[0]);
  return kOfxStatOK;
}

OfxStatus SharedHostOSHandle::GetValue(int index, void** value) {
  if (value == nullptr) return kOfxStatErrUnknown;
  if (index != 0) return kOfxStatErrBadIndex;
  *value = Value();
  return kOfxStatOK;
}

OfxStatus SharedHostOSHandle::GetValueN(int count, void** values) {
  if (values == nullptr) return kOfxStatErrUnknown;
  if (count < 0 || count > 1) return kOfxStatErrBadIndex;
  if (count == 1) values[0] = Value();
  return kOfxStatOK;
}

// Resetting always clears the handle to null, whatever the constructor stored.
OfxStatus SharedHostOSHandle::Reset() {
  SetDirect(nullptr);
  return kOfxStatOK;
}

OfxStatus SharedHostOSHandle::GetDimension(int* count) {
  if (count == nullptr) return kOfxStatErrUnknown;
  *count = 1;
  return kOfxStatOK;
}

}  // namespace Properties

// The version label joins the two version numbers with a dot; with a major of 2 and a minor of 5
// it would read "2.5".
EffectHostDescriptor::EffectHostDescriptor(const std::string& label, bool isBackground, void* osHandle)
    : label_(label),
      name_(kHostName),
      labelProperty_(label.c_str()),
      versionLabel_((std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor)).c_str()),
      osHandle_(osHandle) {
  using namespace Properties;
  // The declared OpenFX API version is 1.3.
  apiVersion_.Values() = {1, 3};
  type_.SetDirect(ObjectTypeImageEffectHost);
  version_.Values() = {kVersionMajor, kVersionMinor};
  isBackground_.SetDirect(isBackground);
  supportsOverlays_.SetDirect(true);
  supportsMultiResolution_.SetDirect(true);
  supportsTiles_.SetDirect(false);
  temporalClipAccess_.SetDirect(true);
  // Only the listed values are offered to plug-ins.
  supportedComponents_.SetKnownValues({ImageComponentRGBA, ImageComponentRGB, ImageComponentAlpha});
  supportedContexts_.SetKnownValues({ContextGeneral, ContextFilter, ContextTransition});
  multipleClipDepths_.SetDirect(true);
  multipleClipPARs_.SetDirect(false);
  setableFrameRate_.SetDirect(false);
  setableFielding_.SetDirect(false);
  supportsCustomInteract_.SetDirect(false);
  supportsStringAnimation_.SetDirect(false);
  supportsChoiceAnimation_.SetDirect(true);
  supportsBooleanAnimation_.SetDirect(true);
  supportsCustomAnimation_.SetDirect(false);
  // In OpenFX, -1 for the maximum number of parameters and pages means there is no limit.
  maxParameters_[0] = -1;
  maxPages_[0] = -1;
  pageRowColumnCount_[0] = 0;
  pageRowColumnCount_[1] = 0;
  supportsParametricAnimation_.SetDirect(false);
  supportedPixelDepths_.SetKnownValues({BitDepthByte, BitDepthShort, BitDepthFloat});
  sequentialRender_[0] = 0;
  // Tells plug-ins that OpenGL rendering is available; LoadTexture in ClipInstance serves those
  // texture requests.
  openGLRenderSupported_.SetDirect(OpenGLRenderSupportedTrue);

  // Plug-ins read; only the host writes.
  constexpr bool kReadOnly = true;
  // Every property is added read-only.
  AddIntProperty(&apiVersion_, kReadOnly);
  AddStringProperty(&type_, kReadOnly);
  AddStringProperty(&name_, kReadOnly);
  AddStringProperty(&labelProperty_, kReadOnly);
  AddIntProperty(&version_, kReadOnly);
  AddStringProperty(&versionLabel_, kReadOnly);
  AddIntProperty(&isBackground_, kReadOnly);
  AddIntProperty(&supportsOverlays_, kReadOnly);
  AddIntProperty(&supportsMultiResolution_, kReadOnly);
  AddIntProperty(&supportsTiles_, kReadOnly);
  AddIntProperty(&temporalClipAccess_, kReadOnly);
  AddStringProperty(&supportedComponents_, kReadOnly);
  AddStringProperty(&supportedContexts_, kReadOnly);
  AddIntProperty(&multipleClipDepths_, kReadOnly);
  AddIntProperty(&multipleClipPARs_, kReadOnly);
  AddIntProperty(&setableFrameRate_, kReadOnly);
  AddIntProperty(&setableFielding_, kReadOnly);
  AddIntProperty(&supportsCustomInteract_, kReadOnly);
  AddIntProperty(&supportsStringAnimation_, kReadOnly);
  AddIntProperty(&supportsChoiceAnimation_, kReadOnly);
  AddIntProperty(&supportsBooleanAnimation_, kReadOnly);
  AddIntProperty(&supportsCustomAnimation_, kReadOnly);
  AddIntProperty(&maxParameters_, kReadOnly);
  AddIntProperty(&maxPages_, kReadOnly);
  AddIntProperty(&pageRowColumnCount_, kReadOnly);
  AddPointerProperty(&osHandle_, kReadOnly);
  AddIntProperty(&supportsParametricAnimation_, kReadOnly);
  AddStringProperty(&supportedPixelDepths_, kReadOnly);
  AddIntProperty(&sequentialRender_, kReadOnly);
  AddStringProperty(&openGLRenderSupported_, kReadOnly);
}

EffectHostDescriptor::~EffectHostDescriptor() = default;

}  // namespace kavo::pendrel::OFX
