#include "siblings/project/assets/MediaAssetReader.h"

namespace kavo::project {

int32_t MediaAssetReader::GetVideoFrameOpenGLUsingFrameRate(double, int32_t, uint32_t, int32_t, int32_t, uint32_t) {
  return 1;  // no hardware route
}

}  // namespace kavo::project
