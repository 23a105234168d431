/*
 * Builds the CPU image handle a plug-in fetches. It registers the handle's properties first, so
 * that a null image still yields a complete set holding its default values. Given an image, it
 * clips the plug-in's rectangle to the image's full rectangle and points the data at that corner
 * of the image's CPU copy. It then fills in the bounds, the clip's depth and components, and the
 * values shared with texture handles. ClearForRelease later empties the pointer, the row bytes and
 * the field.
 */
#include "ofx/host/ImageInstancePropertySet.h"

#include <memory>

#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageGeometry.h"
#include "ofx/host/ImageInstance.h"

namespace kavo::pendrel::OFX {

ImageInstancePropertySet::ImageInstancePropertySet(ImageInstance* image, const OfxRectD* region)
    : PropertyMap(&resource), image_(image) {
  AddKind(HandleKindCPUImage);
  type_.SetDirect(Properties::ObjectTypeImage);
  // Near name order, so that the maps mostly append.
  common_.RegisterWith(*this);
  AddPointerProperty(&data_, true);
  AddStringProperty(&type_, true);
  if (image == nullptr) return;

  const ImageGeometry geometry = ComputeImageGeometry(*image);
  const OfxRectI& full = geometry.full;
  const OfxRectI bounds = region != nullptr ? BoundsWithin(full, *region) : full;
  // Null while the image holds no CPU copy; never outside the copy.
  const size_t offset = static_cast<size_t>(bounds.x1 - full.x1) * static_cast<size_t>(image->bytesPerPixel) +
                        static_cast<size_t>(bounds.y1 - full.y1) * static_cast<size_t>(image->rowBytes);
  // Example: full rectangle starting at (0,0), bounds starting at (10,4), 4 bytes per pixel and
  // 1024 row bytes give 10*4 + 4*1024 = 4136 bytes. That is row y1 counted from the bottom row.
  data_[0] = !image->pixelBuffer.empty() && offset <= image->pixelBuffer.size() ? image->pixelBuffer.data() + offset
                                                                                 : nullptr;
  common_.bounds[0] = bounds.x1;
  common_.bounds[1] = bounds.y1;
  common_.bounds[2] = bounds.x2;
  common_.bounds[3] = bounds.y2;
  // The clip's current values; the initial ones once the clip is gone.
  if (const std::shared_ptr<ClipInstance> clip = image->clip.lock()) {
    common_.pixelDepth.SetDirect(clip->CurrentPixelDepth());
    common_.components.SetDirect(clip->CurrentComponents());
  }
  common_.TakeCommonValues(*image, geometry);
  // The image's own row stride, not the width of the bounds, since a sub-rectangle still steps
  // whole rows of the copy.
  common_.rowBytes[0] = image->rowBytes;
}

ImageInstancePropertySet::~ImageInstancePropertySet() = default;

void ImageInstancePropertySet::ClearForRelease() {
  data_[0] = nullptr;
  common_.rowBytes[0] = 0;
  common_.field.SetDirect(Properties::ImageFieldNone);
}

}  // namespace kavo::pendrel::OFX
