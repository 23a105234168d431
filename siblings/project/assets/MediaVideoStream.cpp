#include "siblings/project/assets/MediaVideoStream.h"

#include <cmath>

namespace kavo::project {

MediaVideoStream::MediaVideoStream(int width, int height, int frameCount, double frameRate)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      frameCount_(frameCount < 0 ? 0 : frameCount),
      frameRate_(std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : 0.0) {}

}  // namespace kavo::project
