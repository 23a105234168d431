#pragma once
// What a video frame is decoded to and drawn with: pure choices, kept apart
// from the decoding so that each can be checked over all its inputs.
#include <cstdint>

namespace kavo::lumo::lib {

struct VideoDecodeType {
  int32_t dataType = 10;  // ZyChannelDataType
  uint32_t glType = 0;    // GL_UNSIGNED_BYTE, GL_HALF_FLOAT or GL_FLOAT
};

// From the surface's bit-depth code, the project's 8-bit limit and what the
// reader can decode to.
VideoDecodeType ChooseVideoDecodeType(int32_t bitsPerChannel, bool limitTo8bit, bool readerHalf, bool readerFloat);

// Linear-light sources keep their light linear unless both the decoded data
// and the render are 8-bit display colour.
bool UsesLinearRoute(int32_t codec, int32_t dataType, bool linearColor);

// The canvas program that draws the frame into the destination.
int32_t VideoFrameProgram(bool linearRoute, bool linearColor, bool hasAlpha);

// Reader resolution (ZyFrameResolution) and the factor the decoded size is
// drawn at, by quality index.
int32_t VideoDecodeResolution(int32_t quality);
int32_t VideoDrawScale(int32_t quality);

}  // namespace kavo::lumo::lib
