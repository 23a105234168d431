#include "siblings/project/assets/MediaVideoStream.h"

#include <cmath>
#include <limits>

namespace kavo::project {

MediaVideoStream::MediaVideoStream(int width, int height, int frameCount, double frameRate)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      frameCount_(frameCount < 0 ? 0 : frameCount),
      frameRate_(std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : 0.0) {}

int MediaVideoStream::FrameCount(double frameRate) const {
  if (!(std::isfinite(frameRate) && frameRate > 0.0) || frameRate_ <= 0.0 || frameRate == frameRate_)
    return frameCount_;
  // Every frame that starts inside the duration counts; 29.97 against
  // 30000/1001 and the like: a thousandth of a frame above a whole frame
  // is that frame.
  const double frames = static_cast<double>(frameCount_) * frameRate / frameRate_;
  const double whole = std::ceil(frames - 1e-3);
  if (whole >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(whole);
}

}  // namespace kavo::project
