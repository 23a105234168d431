#pragma once
// The picture track of a media file.
#include <cstdint>

namespace kavo::project {

class MediaVideoStream {
 public:
  MediaVideoStream() = default;
  // A rate that is not a positive finite number is stored as 0 (unknown).
  MediaVideoStream(int width, int height, int frameCount, double frameRate);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Frames at the stream's own rate.
  int FrameCount() const { return frameCount_; }
  // Frames that start within the stream's duration at `frameRate`: a clip
  // of 10 frames at 25 has 20 at 50 and 10 at 24. The stream's own count
  // when either rate is unknown.
  int FrameCount(double frameRate) const;
  double FrameRate() const { return frameRate_; }
  // Width of a pixel over its height; 1 unless set. A ratio that is not a
  // positive finite number is refused and the previous one kept.
  double AspectRatio() const { return aspectRatio_; }
  void SetAspectRatio(double ratio) {
    if (ratio > 0.0 && ratio <= 1e6) aspectRatio_ = ratio;
  }

  // One of ZyVideoCodec.
  int32_t Codec() const { return codec_; }
  void SetCodec(int32_t codec) { codec_ = codec; }
  // One of MediaAlphaMode; 0: the frames have no alpha.
  int32_t Alpha() const { return alpha_; }
  void SetAlpha(int32_t alpha) { alpha_ = alpha; }

 private:
  int width_ = 0;
  int height_ = 0;
  int frameCount_ = 0;
  double frameRate_ = 0.0;
  double aspectRatio_ = 1.0;
  int32_t codec_ = 0;
  int32_t alpha_ = 0;
};

}  // namespace kavo::project
