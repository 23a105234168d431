#pragma once
// The texture image a plug-in gets from clipLoadTexture: a read-only
// property set over an ImageInstance, which owns it, describing the image's
// GL texture. A texture whose internal format a plug-in cannot be handed
// reports texture 0 and no depth or components.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/ImageProperties.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class ImageInstance;

// Room for its five maps' first sixteen entries each (made per fetch);
// the room comes first so that it goes last.
class ImageInstancePropertySet_GL : private PropertyMap::MapRoom<5 * 16 * 24 + 128>, public PropertyMap {
 public:
  explicit ImageInstancePropertySet_GL(ImageInstance* image);
  ~ImageInstancePropertySet_GL() override;
  ImageInstancePropertySet_GL(const ImageInstancePropertySet_GL&) = delete;
  ImageInstancePropertySet_GL& operator=(const ImageInstancePropertySet_GL&) = delete;

  ImageInstance* Image() const { return image_; }
  int TextureIndex() const { return textureIndex_[0]; }
  // clipFreeTexture: texture 0, no depth, no components, no field.
  void ClearForRelease();

 private:
  Properties::ImageEffectOpenGLTextureIndex textureIndex_;
  Properties::ImageEffectOpenGLTextureTarget textureTarget_;
  ImageProperties common_;
  ImageInstance* image_;
};

// Components of a texture of `internalFormat` and their count: RGBA 4,
// RGB 3, Alpha (one red channel) 1; ImageComponentInvalid and 0 for a
// format outside the table.
Properties::ImageComponent ComponentsFromGLFormat(int internalFormat, int* count);

}  // namespace kavo::pendrel::OFX
