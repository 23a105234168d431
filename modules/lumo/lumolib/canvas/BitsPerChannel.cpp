/*
 * Maps the three canvas bit-depth codes to GL internal formats. A plain bit count such as 8 or 16
 * is not a code and throws.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"

#include <stdexcept>

namespace kavo::lumo::lib {

uint32_t InternalFormatForBitsPerChannel(int32_t bitsPerChannel) {
  switch (bitsPerChannel) {
    case BitsPerChannel_8:
      return GL_RGBA;
    case BitsPerChannel_HalfFloat:
      return GL_RGBA16F;
    case BitsPerChannel_Float:
      return GL_RGBA32F;
    default:
      throw std::runtime_error("Unsupported BPC");
  }
}

}  // namespace kavo::lumo::lib
