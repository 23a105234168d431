#pragma once
// One clip of an effect instance: its own property set (the clip handle a
// plug-in gets is that property set), read-only for the plug-in; the host
// writes the values before each action.
#include <memory>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class ClipDescriptor;
class PluginContextInstance;

class ClipInstance : public PropertyMap, public ImageClipHandle {
 public:
  // `supportedDepths`: the plug-in's supported pixel depths in the context.
  ClipInstance(PluginContextInstance* owner, const ClipDescriptor& descriptor,
               const std::vector<Properties::PixelDepth>& supportedDepths);
  ~ClipInstance() override;
  ClipInstance(const ClipInstance&) = delete;
  ClipInstance& operator=(const ClipInstance&) = delete;

  const std::string& Name() const { return name_.Value(); }
  PluginContextInstance* Owner() const { return owner_; }
  bool HasSourcePicker() const { return hasSourcePicker_; }
  bool IsConnected() const { return connected_.Value(); }
  Properties::ImageComponent DefaultComponents() const { return defaultComponents_; }
  Properties::PixelDepth DefaultDepth() const { return defaultDepth_; }
  // Canonical x1, y1, x2, y2.
  const double* RegionOfDefinition() const { return regionOfDefinition_; }
  const double* Offset() const { return offset_; }

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::ImageEffectSupportedComponents components_;
  Properties::ImageEffectTemporalClipAccess temporalClipAccess_;
  Properties::ImageClipOptional optional_;
  Properties::ImageClipFieldExtraction fieldExtraction_;
  Properties::ImageClipIsMask isMask_;
  Properties::ImageEffectSupportsTiles supportsTiles_;
  Properties::ImageEffectPixelDepth pixelDepth_;
  Properties::ImageEffectComponents currentComponents_;
  Properties::ImageClipUnmappedPixelDepth unmappedPixelDepth_;
  Properties::ImageClipUnmappedComponents unmappedComponents_;
  Properties::ImageEffectPreMultiplication preMultiplication_;
  Properties::ImagePixelAspectRatio pixelAspectRatio_;
  Properties::ImageEffectFrameRate frameRate_;
  Properties::ImageEffectFrameRange frameRange_;
  Properties::ImageClipFieldOrder fieldOrder_;
  Properties::ImageClipConnected connected_;
  Properties::ImageEffectUnmappedFrameRange unmappedFrameRange_;
  Properties::ImageEffectUnmappedFrameRate unmappedFrameRate_;
  Properties::ImageClipContinuousSamples continuousSamples_;

  PluginContextInstance* owner_;
  bool hasSourcePicker_;
  double regionOfDefinition_[4] = {0, 0, 0, 0};
  double offset_[2] = {0, 0};
  Properties::ImageComponent defaultComponents_;
  Properties::PixelDepth defaultDepth_;
};

}  // namespace kavo::pendrel::OFX
