#pragma once
// The time base plug-in calls of an effect instance use: its timeline's
// frame rate and length, and the After Effects time step and scale of one
// frame at that rate.
#include <cstdint>

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class AEManagerServices;

struct InstanceTimeBase {
  // The sequence's when the instance sits on it, else its composition's;
  // 1 and 1 without either. The rate is finite and positive.
  double frameRate = 1.0;
  int32_t frameCount = 1;
  // TimeStepForFrameRate of the rate, and round(step x rate).
  int32_t step = 1;
  int64_t scale = 1;

  // The time value of the frame nearest `ms`, in steps of `scale`.
  int32_t CurrentTime(int64_t ms) const;
};

InstanceTimeBase TimeBaseOf(AEManagerServices* manager, project::AbstractPluginInstance* instance);

}  // namespace kavo::pendrel
