#include "ofx/host/ImageInstancePropertySet_GL.h"

#include <GL/glew.h>

#include "ofx/host/ImageGeometry.h"
#include "ofx/host/ImageInstance.h"

namespace kavo::pendrel::OFX {

Properties::ImageComponent ComponentsFromGLFormat(int internalFormat, int* count) {
  switch (internalFormat) {
    case GL_RGBA:
    case GL_RGBA8:
    case GL_RGBA16:
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_SRGB8_ALPHA8:
    case GL_RGBA8_SNORM:
      *count = 4;
      return Properties::ImageComponentRGBA;
    case GL_RGB:
    case GL_RGB8:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_SRGB8:
    case GL_RGB8_SNORM:
    case GL_RGB16_SNORM:
      *count = 3;
      return Properties::ImageComponentRGB;
    case GL_RED:
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
    case GL_R8_SNORM:
    case GL_R16_SNORM:
      *count = 1;
      return Properties::ImageComponentAlpha;
    default:
      *count = 0;
      return Properties::ImageComponentInvalid;
  }
}

ImageInstancePropertySet_GL::ImageInstancePropertySet_GL(ImageInstance* image) : image_(image) {
  AddKind(HandleKindGLImage);
  textureTarget_[0] = GL_TEXTURE_2D;
  pixelDepth_.SetDirect(Properties::BitDepthNone);
  renderScale_[0] = renderScale_[1] = 1.0;
  pixelAspectRatio_[0] = 1.0;
  field_.SetDirect(Properties::ImageFieldNone);
  AddIntProperty(&textureIndex_, true);
  AddIntProperty(&textureTarget_, true);
  AddStringProperty(&pixelDepth_, true);
  AddStringProperty(&components_, true);
  AddStringProperty(&preMultiplication_, true);
  AddDoubleProperty(&renderScale_, true);
  AddDoubleProperty(&pixelAspectRatio_, true);
  AddIntProperty(&bounds_, true);
  AddIntProperty(&regionOfDefinition_, true);
  AddIntProperty(&rowBytes_, true);
  AddStringProperty(&field_, true);
  AddStringProperty(&uniqueIdentifier_, true);
  if (image == nullptr) return;

  const ImageGeometry geometry = ComputeImageGeometry(*image);
  const int format = image->texture.internalFormat;
  const Properties::PixelDepth depth = Properties::PixelDepthFromGLFormat(format);
  int componentCount = 0;
  const Properties::ImageComponent components = ComponentsFromGLFormat(format, &componentCount);
  if (components == Properties::ImageComponentInvalid || depth == Properties::PixelDepthInvalid) {
    textureIndex_[0] = 0;
    pixelDepth_.SetDirect(Properties::BitDepthNone);
    components_.SetDirect(Properties::ImageComponentNone);
    return;
  }
  const int bytesPerComponent = depth == Properties::BitDepthFloat ? 4 : depth == Properties::BitDepthShort ? 2 : 1;
  textureIndex_[0] = static_cast<int>(image->texture.name);
  pixelDepth_.SetDirect(depth);
  components_.SetDirect(components);
  preMultiplication_.SetDirect(Properties::ImageAlphaPremultiplied);
  renderScale_[0] = geometry.scaleX;
  renderScale_[1] = geometry.scaleY;
  pixelAspectRatio_[0] = image->pixelAspectRatio;
  const OfxRectI& full = geometry.full;
  const int rect[4] = {full.x1, full.y1, full.x2, full.y2};
  for (int i = 0; i < 4; ++i) bounds_[i] = regionOfDefinition_[i] = rect[i];
  rowBytes_[0] = image->texture.allocatedWidth * componentCount * bytesPerComponent;
  uniqueIdentifier_.SetDirect(0, image->identifier.ToString());
}

ImageInstancePropertySet_GL::~ImageInstancePropertySet_GL() = default;

}  // namespace kavo::pendrel::OFX
