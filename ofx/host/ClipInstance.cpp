#include "ofx/host/ClipInstance.h"

#include <algorithm>

#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/PluginContextInstance.h"

namespace kavo::pendrel::OFX {
namespace {

template <class T>
bool Contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

ClipInstance::ClipInstance(PluginContextInstance* owner, const ClipDescriptor& descriptor,
                           const std::vector<Properties::PixelDepth>& supportedDepths)
    : owner_(owner), hasSourcePicker_(descriptor.HasSourcePicker()) {
  AddKind(HandleKindClip);
  const std::vector<Properties::ImageComponent> supported = descriptor.SupportedComponents();
  if (Contains(supported, Properties::ImageComponentRGBA)) {
    defaultComponents_ = Properties::ImageComponentRGBA;
  } else if (Contains(supported, Properties::ImageComponentRGB)) {
    defaultComponents_ = Properties::ImageComponentRGB;
  } else if (Contains(supported, Properties::ImageComponentAlpha)) {
    defaultComponents_ = Properties::ImageComponentAlpha;
  } else {
    defaultComponents_ = Properties::ImageComponentRGBA;
  }
  if (Contains(supportedDepths, Properties::BitDepthFloat)) {
    defaultDepth_ = Properties::BitDepthFloat;
  } else if (Contains(supportedDepths, Properties::BitDepthShort)) {
    defaultDepth_ = Properties::BitDepthShort;
  } else {
    defaultDepth_ = Properties::BitDepthByte;
  }
  const double rate = owner != nullptr ? owner->FrameRate() : 25.0;

  type_.SetDirect(Properties::ObjectTypeClip);
  name_.SetDirect(0, descriptor.Name());
  label_.SetDirect(0, descriptor.FirstString(kOfxPropLabel));
  shortLabel_.SetDirect(0, descriptor.FirstString(kOfxPropShortLabel));
  longLabel_.SetDirect(0, descriptor.FirstString(kOfxPropLongLabel));
  components_.Values() = descriptor.SupportedComponentEntries();
  temporalClipAccess_.SetDirect(descriptor.TemporalClipAccess());
  optional_.SetDirect(descriptor.IsOptional());
  fieldExtraction_.SetDirect(descriptor.FieldExtraction());
  isMask_.SetDirect(descriptor.IsMask());
  supportsTiles_.SetDirect(descriptor.SupportsTiles());
  pixelDepth_.SetDirect(defaultDepth_);
  currentComponents_.SetDirect(defaultComponents_);
  unmappedPixelDepth_.SetDirect(defaultDepth_);
  unmappedComponents_.SetDirect(defaultComponents_);
  preMultiplication_.SetDirect(Properties::ImageAlphaPremultiplied);
  pixelAspectRatio_[0] = 1.0;
  frameRate_[0] = rate;
  frameRange_[0] = 0.0;
  frameRange_[1] = 1000.0;
  fieldOrder_.SetDirect(Properties::FieldOrderNone);
  unmappedFrameRange_[0] = 0.0;
  unmappedFrameRange_[1] = 1000.0;
  unmappedFrameRate_[0] = rate;

  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, true);
  AddStringProperty(&shortLabel_, true);
  AddStringProperty(&longLabel_, true);
  AddStringProperty(&components_, true);
  AddIntProperty(&temporalClipAccess_, true);
  AddIntProperty(&optional_, true);
  AddStringProperty(&fieldExtraction_, true);
  AddIntProperty(&isMask_, true);
  AddIntProperty(&supportsTiles_, true);
  AddStringProperty(&pixelDepth_, true);
  AddStringProperty(&currentComponents_, true);
  AddStringProperty(&unmappedPixelDepth_, true);
  AddStringProperty(&unmappedComponents_, true);
  AddStringProperty(&preMultiplication_, true);
  AddDoubleProperty(&pixelAspectRatio_, true);
  AddDoubleProperty(&frameRate_, true);
  AddDoubleProperty(&frameRange_, true);
  AddStringProperty(&fieldOrder_, true);
  AddIntProperty(&connected_, true);
  AddDoubleProperty(&unmappedFrameRange_, true);
  AddDoubleProperty(&unmappedFrameRate_, true);
  AddIntProperty(&continuousSamples_, true);
}

ClipInstance::~ClipInstance() = default;

}  // namespace kavo::pendrel::OFX
