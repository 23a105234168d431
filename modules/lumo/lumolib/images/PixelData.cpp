/*
 * Translates the image library's channel-order and data-type codes into element byte sizes,
 * channel counts and the OpenGL pixel format and type enums.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/images/PixelData.h"

namespace kavo::lumo::lib {

int32_t PixelElementBytes(int32_t dataType) {
  switch (dataType) {
    case PixelFormat_Half: return 2;
    case PixelFormat_Float: return 4;
    default: return 1;
  }
}

int32_t ChannelsForChannelOrder(int32_t channelOrder) {
  // Negative orders, and orders above 5, give 0 channels, which makes ImagePixels::RowsFit fail.
  if (channelOrder < 0) return 0;
  if (channelOrder <= 1) return 3;
  if (channelOrder <= 5) return 4;
  return 0;
}

uint32_t GLFormatForChannelOrder(int32_t channelOrder) {
  switch (channelOrder) {
    case 0: return GL_BGR;
    case 1: return GL_RGB;
    case 4: return GL_RGBA;
    // Orders 2, 3 and 5 fall here together with unknown orders.
    default: return GL_BGRA;
  }
}

uint32_t GLTypeForDataType(int32_t dataType) {
  switch (dataType) {
    case PixelFormat_Half: return GL_HALF_FLOAT;
    case PixelFormat_Float: return GL_FLOAT;
    default: return GL_UNSIGNED_BYTE;
  }
}

}  // namespace kavo::lumo::lib
