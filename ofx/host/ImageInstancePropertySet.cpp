#include "ofx/host/ImageInstancePropertySet.h"

#include <memory>

#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageGeometry.h"
#include "ofx/host/ImageInstance.h"

namespace kavo::pendrel::OFX {

ImageInstancePropertySet::ImageInstancePropertySet(ImageInstance* image, const OfxRectD* region) : image_(image) {
  AddKind(HandleKindCPUImage);
  type_.SetDirect(Properties::ObjectTypeImage);
  pixelDepth_.SetDirect(Properties::BitDepthNone);
  renderScale_[0] = renderScale_[1] = 1.0;
  pixelAspectRatio_[0] = 1.0;
  field_.SetDirect(Properties::ImageFieldNone);
  AddStringProperty(&type_, true);
  AddStringProperty(&pixelDepth_, true);
  AddStringProperty(&components_, true);
  AddStringProperty(&preMultiplication_, true);
  AddDoubleProperty(&renderScale_, true);
  AddDoubleProperty(&pixelAspectRatio_, true);
  AddPointerProperty(&data_, true);
  AddIntProperty(&bounds_, true);
  AddIntProperty(&regionOfDefinition_, true);
  AddIntProperty(&rowBytes_, true);
  AddStringProperty(&field_, true);
  AddStringProperty(&uniqueIdentifier_, true);
  if (image == nullptr) return;

  const ImageGeometry geometry = ComputeImageGeometry(*image);
  const OfxRectI& full = geometry.full;
  const OfxRectI bounds = region != nullptr ? BoundsWithin(full, *region) : full;
  // Null while the image holds no CPU copy; never outside the copy.
  const size_t offset = static_cast<size_t>(bounds.x1 - full.x1) * static_cast<size_t>(image->bytesPerPixel) +
                        static_cast<size_t>(bounds.y1 - full.y1) * static_cast<size_t>(image->rowBytes);
  data_[0] = !image->pixelBuffer.empty() && offset <= image->pixelBuffer.size() ? image->pixelBuffer.data() + offset
                                                                                 : nullptr;
  bounds_[0] = bounds.x1;
  bounds_[1] = bounds.y1;
  bounds_[2] = bounds.x2;
  bounds_[3] = bounds.y2;
  if (const std::shared_ptr<ClipInstance> clip = image->clip.lock()) {
    pixelDepth_.SetDirect(clip->CurrentPixelDepth());
    components_.SetDirect(clip->CurrentComponents());
  }
  preMultiplication_.SetDirect(Properties::ImageAlphaPremultiplied);
  renderScale_[0] = geometry.scaleX;
  renderScale_[1] = geometry.scaleY;
  pixelAspectRatio_[0] = image->pixelAspectRatio;
  regionOfDefinition_[0] = full.x1;
  regionOfDefinition_[1] = full.y1;
  regionOfDefinition_[2] = full.x2;
  regionOfDefinition_[3] = full.y2;
  rowBytes_[0] = image->rowBytes;
  uniqueIdentifier_.SetDirect(0, image->identifier.ToString());
}

ImageInstancePropertySet::~ImageInstancePropertySet() = default;

void ImageInstancePropertySet::ClearForRelease() {
  data_[0] = nullptr;
  rowBytes_[0] = 0;
  field_.SetDirect(Properties::ImageFieldNone);
}

}  // namespace kavo::pendrel::OFX
