#pragma once
// The properties both image handles carry, with their values before the
// handle is filled, and what they take from the image and its geometry.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class ImageInstance;
struct ImageGeometry;

struct ImageProperties {
  ImageProperties();
  // Every one read-only.
  void RegisterWith(PropertyMap& set);
  // Premultiplied, the scales, the image's ratio, the full rectangle as the
  // region of definition and the image's identifier.
  void TakeCommonValues(const ImageInstance& image, const ImageGeometry& geometry);

  Properties::ImageEffectPixelDepth pixelDepth;
  Properties::ImageEffectComponents components;
  Properties::ImageEffectPreMultiplication preMultiplication;
  Properties::ImageEffectRenderScale renderScale;
  Properties::ImagePixelAspectRatio pixelAspectRatio;
  Properties::ImageBounds bounds;
  Properties::ImageRegionOfDefinition regionOfDefinition;
  Properties::ImageRowBytes rowBytes;
  Properties::ImageField field;
  Properties::ImageUniqueIdentifier uniqueIdentifier;
};

}  // namespace kavo::pendrel::OFX
