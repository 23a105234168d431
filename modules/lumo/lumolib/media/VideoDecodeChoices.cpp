/*
 * Each decoding choice is a pure function of its arguments: the channel data type with its GL
 * pixel type, whether the linear-light route applies, the canvas program number, and the reader
 * resolution and draw factor for a quality index.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/media/VideoDecodeChoices.h"

#include "siblings/project/assets/MediaCodes.h"

namespace kavo::lumo::lib {

using kavo::project::ZyChannelDataType_Float16;
using kavo::project::ZyChannelDataType_Float32;
using kavo::project::ZyChannelDataType_UInt8;

VideoDecodeType ChooseVideoDecodeType(int32_t bitsPerChannel, bool limitTo8bit, bool readerHalf, bool readerFloat) {
  const VideoDecodeType bytes{ZyChannelDataType_UInt8, GL_UNSIGNED_BYTE};
  const VideoDecodeType half{ZyChannelDataType_Float16, GL_HALF_FLOAT};
  if (limitTo8bit) return bytes;
  // The 8-bit limit wins over everything. Code 1001 takes half floats when the reader offers half
  // or float. Code 1002 prefers float and then half. Any other code, or a reader with neither,
  // gives bytes. For example, 1002 with only half support gives Float16 with GL_HALF_FLOAT.
  if (bitsPerChannel == 1001 && (readerHalf || readerFloat)) return half;
  if (bitsPerChannel == 1002 && readerFloat) return {ZyChannelDataType_Float32, GL_FLOAT};
  if (bitsPerChannel == 1002 && readerHalf) return half;
  return bytes;
}

bool UsesLinearRoute(int32_t codec, int32_t dataType, bool linearColor) {
  return codec == kavo::project::ZyVideoCodec_LinearLight && (dataType != ZyChannelDataType_UInt8 || linearColor);
}

// The linear route with linear colour shares programs 3 and 6 with the display route in display
// colour. Alpha only picks between each pair.
int32_t VideoFrameProgram(bool linearRoute, bool linearColor, bool hasAlpha) {
  if (linearRoute) {
    if (linearColor) return hasAlpha ? 3 : 6;
    return hasAlpha ? 22 : 24;
  }
  if (linearColor) return hasAlpha ? 27 : 29;
  return hasAlpha ? 3 : 6;
}

// Quality 0 decodes at quarter resolution and is drawn at 4 times that size; quality 1 uses half
// and 2. Every other index uses full resolution and 1.
int32_t VideoDecodeResolution(int32_t quality) {
  if (quality == 0) return kavo::project::ZyFrameResolution_Quarter;
  if (quality == 1) return kavo::project::ZyFrameResolution_Half;
  return kavo::project::ZyFrameResolution_Full;
}

int32_t VideoDrawScale(int32_t quality) {
  if (quality == 0) return 4;
  if (quality == 1) return 2;
  return 1;
}

}  // namespace kavo::lumo::lib
