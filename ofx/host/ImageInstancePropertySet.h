#pragma once
// The CPU image a plug-in gets from clipGetImage: a read-only property set
// over an ImageInstance, which owns it. Its values are fixed when it is made;
// only clipReleaseImage clears the data pointer, row bytes and field.
//
// Pixel memory: rows bottom-up (the first row is y = bounds.y1), pixels
// left to right, components R, G, B, A (RGB; one value for Alpha) of the
// clip's depth, rows `rowBytes` apart; premultiplied alpha.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/ImageProperties.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class ImageInstance;

// Made per fetch: its maps live in the set's own room, as the GL image's do.
class ImageInstancePropertySet : private PropertyMap::MapRoom<5 * 16 * 24 + 128>, public PropertyMap {
 public:
  // `region`: the plug-in's rectangle, null for the whole image.
  ImageInstancePropertySet(ImageInstance* image, const OfxRectD* region);
  ~ImageInstancePropertySet() override;
  ImageInstancePropertySet(const ImageInstancePropertySet&) = delete;
  ImageInstancePropertySet& operator=(const ImageInstancePropertySet&) = delete;

  ImageInstance* Image() const { return image_; }
  void* Data() const { return data_[0]; }
  OfxRectI Bounds() const { return {common_.bounds[0], common_.bounds[1], common_.bounds[2], common_.bounds[3]}; }
  int RowBytes() const { return common_.rowBytes[0]; }
  // Before the image lets its pixels go: no pointer into them stays.
  void ClearForRelease();

 private:
  Properties::Type type_;
  Properties::ImageData data_;
  ImageProperties common_;
  ImageInstance* image_;
};

}  // namespace kavo::pendrel::OFX
