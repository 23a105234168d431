/*
 * Builds the texture image handle a plug-in fetches. It maps the texture's internal format to a
 * depth and a component count. When both are known it reports the texture's GL name, the
 * GL_TEXTURE_2D target, the full rectangle, the common values and a row size taken from the
 * allocated width. Otherwise it reports texture 0 with no depth or components, and its bounds and
 * common values stay at their defaults. ClearForRelease blanks the same fields when the texture is
 * freed.
 */
#include "ofx/host/ImageInstancePropertySet_GL.h"

#include <GL/glew.h>

#include "ofx/host/ImageGeometry.h"
#include "ofx/host/ImageInstance.h"

namespace kavo::pendrel::OFX {

// Sized and unsized forms of each layout share a case. Single red-channel formats are reported as
// Alpha with a count of 1.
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

ImageInstancePropertySet_GL::ImageInstancePropertySet_GL(ImageInstance* image)
    : PropertyMap(&resource), image_(image) {
  AddKind(HandleKindGLImage);
  textureTarget_[0] = GL_TEXTURE_2D;
  AddIntProperty(&textureIndex_, true);
  AddIntProperty(&textureTarget_, true);
  common_.RegisterWith(*this);
  // A null image leaves only the registered defaults, with texture index 0.
  if (image == nullptr) return;

  const ImageGeometry geometry = ComputeImageGeometry(*image);
  const int format = image->texture.internalFormat;
  const Properties::PixelDepth depth = Properties::PixelDepthFromGLFormat(format);
  int componentCount = 0;
  const Properties::ImageComponent components = ComponentsFromGLFormat(format, &componentCount);
  // Either half unknown makes the texture unusable to the plug-in, so it returns before any
  // geometry is taken.
  if (components == Properties::ImageComponentInvalid || depth == Properties::PixelDepthInvalid) {
    textureIndex_[0] = 0;
    common_.pixelDepth.SetDirect(Properties::BitDepthNone);
    common_.components.SetDirect(Properties::ImageComponentNone);
    return;
  }
  // Float 4 bytes, short 2, anything else counted as 1 byte.
  const int bytesPerComponent = depth == Properties::BitDepthFloat ? 4 : depth == Properties::BitDepthShort ? 2 : 1;
  textureIndex_[0] = static_cast<int>(image->texture.name);
  common_.pixelDepth.SetDirect(depth);
  common_.components.SetDirect(components);
  common_.TakeCommonValues(*image, geometry);
  const OfxRectI& full = geometry.full;
  common_.bounds[0] = full.x1;
  common_.bounds[1] = full.y1;
  common_.bounds[2] = full.x2;
  common_.bounds[3] = full.y2;
  // Uses the allocated width, so padding beyond the content is included. Example: allocated width
  // 1920, RGBA float gives 1920*4*4 = 30720.
  common_.rowBytes[0] = image->texture.allocatedWidth * componentCount * bytesPerComponent;
}

ImageInstancePropertySet_GL::~ImageInstancePropertySet_GL() = default;

void ImageInstancePropertySet_GL::ClearForRelease() {
  textureIndex_[0] = 0;
  common_.pixelDepth.SetDirect(Properties::BitDepthNone);
  common_.components.SetDirect(Properties::ImageComponentNone);
  common_.field.SetDirect(Properties::ImageFieldNone);
}

}  // namespace kavo::pendrel::OFX
