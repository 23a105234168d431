#pragma once
// One motion-blur sample: the camera at a sub-frame time and that time.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"

namespace kavo::lumo::lib {

struct MotionBlurCameraSample {
  // Empty when the composition has no active camera layer (callers then use
  // a default camera).
  std::shared_ptr<Camera> camera;
  // Milliseconds in the composition's time.
  int time = 0;

  static std::shared_ptr<MotionBlurCameraSample> Create(std::shared_ptr<Camera> camera, int time) {
    auto sample = std::make_shared<MotionBlurCameraSample>();
    sample->camera = std::move(camera);
    sample->time = time;
    return sample;
  }
};

using MotionBlurSampleList = std::vector<std::shared_ptr<MotionBlurCameraSample>>;

}  // namespace kavo::lumo::lib
