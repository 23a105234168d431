#pragma once
// The picture track of a media file.
namespace kavo::project {

class MediaVideoStream {
 public:
  MediaVideoStream() = default;
  // A rate that is not a positive finite number is stored as 0 (unknown).
  MediaVideoStream(int width, int height, int frameCount, double frameRate);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int FrameCount() const { return frameCount_; }
  double FrameRate() const { return frameRate_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int frameCount_ = 0;
  double frameRate_ = 0.0;
};

}  // namespace kavo::project
