#pragma once
// Codes the media side shares with the renderer.
#include <cstdint>

namespace kavo::project {

// Bits per channel of decoded pixels; the GL types are GL_UNSIGNED_BYTE,
// GL_HALF_FLOAT and GL_FLOAT.
enum ZyChannelDataType : int32_t {
  ZyChannelDataType_UInt8 = 10,
  ZyChannelDataType_Float16 = 50,
  ZyChannelDataType_Float32 = 60,
};

// Order of the channels of decoded pixels. 3 and 5 are four-channel orders
// that the renderer uploads as BGRA.
enum ZyChannelOrder : int32_t {
  ZyChannelOrder_BGR = 0,
  ZyChannelOrder_RGB = 1,
  ZyChannelOrder_BGRA = 2,
  ZyChannelOrder_RGBA = 4,
};

// Decoded size against the stream's own.
enum ZyFrameResolution : int32_t {
  ZyFrameResolution_Full = 0,
  ZyFrameResolution_Half = 1,
  ZyFrameResolution_Quarter = 2,
};

// Channel layout of decoded pixels.
enum ZyImageChannels : int32_t {
  ZyImageChannels_BGRA = 1,
  // Red first, as RGBA textures keep their texels: uploaded without a
  // conversion by the driver.
  ZyImageChannels_RGBA = 2,
};

// Only the linear-light case changes what the renderer does.
enum ZyVideoCodec : int32_t {
  ZyVideoCodec_Unknown = 0,
  ZyVideoCodec_LinearLight = 18,
};

// How a video stream's alpha is delivered.
enum MediaAlphaMode : int32_t {
  MediaAlphaMode_None = 0,
  MediaAlphaMode_Premultiplied = 1,
};

// Bits of the software decode request.
enum MediaDecodeRequest : int32_t {
  MediaDecodeRequest_Reduced = 1,     // quality below full
  MediaDecodeRequest_LinearLight = 2,
  MediaDecodeRequest_Prefetching = 4,
};

}  // namespace kavo::project
