#pragma once
// The bit depth in which the canvas surface makes new canvas textures.
#include <cstdint>

namespace kavo::lumo::lib {

enum BitsPerChannelCode : int32_t {
  BitsPerChannel_8 = 1000,           // GL_RGBA
  BitsPerChannel_HalfFloat = 1001,   // GL_RGBA16F
  BitsPerChannel_Float = 1002,       // GL_RGBA32F
};

// The GL internal format of a bit-depth code; any other code throws
// std::runtime_error "Unsupported BPC".
uint32_t InternalFormatForBitsPerChannel(int32_t bitsPerChannel);

}  // namespace kavo::lumo::lib
