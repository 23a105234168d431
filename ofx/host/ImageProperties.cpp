/*
 * Holds the properties that CPU and texture image handles share. The constructor sets what a
 * handle reports before it is filled: no depth, a scale of 1 by 1, a ratio of 1 and no field.
 * RegisterWith adds each one to the handle's set. TakeCommonValues copies in what comes from the
 * image and its geometry.
 */
#include "ofx/host/ImageProperties.h"

#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageGeometry.h"
#include "ofx/host/ImageInstance.h"

namespace kavo::pendrel::OFX {

ImageProperties::ImageProperties() {
  pixelDepth.SetDirect(Properties::BitDepthNone);
  renderScale[0] = renderScale[1] = 1.0;
  pixelAspectRatio.SetDirect(0, 1.0);
  field.SetDirect(Properties::ImageFieldNone);
}

void ImageProperties::RegisterWith(PropertyMap& set) {
  // In name order: the set's maps then only append (images are made per
  // fetch).
  set.AddStringProperty(&components, true);
  set.AddStringProperty(&pixelDepth, true);
  set.AddStringProperty(&preMultiplication, true);
  set.AddDoubleProperty(&renderScale, true);
  set.AddIntProperty(&bounds, true);
  set.AddStringProperty(&field, true);
  set.AddDoubleProperty(&pixelAspectRatio, true);
  set.AddIntProperty(&regionOfDefinition, true);
  set.AddIntProperty(&rowBytes, true);
  set.AddStringProperty(&uniqueIdentifier, true);
}

void ImageProperties::TakeCommonValues(const ImageInstance& image, const ImageGeometry& geometry) {
  const std::shared_ptr<ClipInstance> clip = image.clip.lock();
  // Once the clip is gone, the alpha is reported as premultiplied.
  preMultiplication.SetDirect(clip ? clip->PreMultiplication() : Properties::ImageAlphaPremultiplied);
  renderScale[0] = geometry.scaleX;
  renderScale[1] = geometry.scaleY;
  pixelAspectRatio.SetDirect(0, image.pixelAspectRatio);
  regionOfDefinition[0] = geometry.full.x1;
  regionOfDefinition[1] = geometry.full.y1;
  regionOfDefinition[2] = geometry.full.x2;
  regionOfDefinition[3] = geometry.full.y2;
  // The same string for every handle over one image, since it comes from the image's identifier.
  uniqueIdentifier.SetDirect(0, image.identifier.ToString());
}

}  // namespace kavo::pendrel::OFX
