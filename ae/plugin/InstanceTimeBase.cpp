/*
 * Derives an effect instance's time base (frame rate, frame count, tick step and ticks per second)
 * from the sequence or composition asset whose ID is the effect's parent timeline. It also rounds
 * millisecond times to whole frames in those ticks. TimeBaseOf finds the current project through
 * the manager. Without an effect instance, a manager, a project or a matching timeline, the frame
 * rate falls back to 1 and the frame count is left as initialized. The step comes from
 * TimeStepForFrameRate, and the scale is step times rate, rounded and at least 1.
 */
#include "ae/plugin/InstanceTimeBase.h"

#include <cmath>
#include <limits>
#include <memory>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFSuites.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {
namespace {

int32_t ClampTimeValue(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// Adds half a step, then truncates to a multiple of the step, which rounds to the nearest frame:
// with step 100 and scale 3000, 1000 ms gives 50 + 3000 = 3050 ticks, and then 3000.
int32_t InstanceTimeBase::CurrentTime(int64_t ms) const {
  const int64_t ticks = step / 2 + ms * scale / 1000;
  return ClampTimeValue(static_cast<int64_t>(step) * (ticks / step));
}

InstanceTimeBase TimeBaseOf(AEManagerServices* manager, project::AbstractPluginInstance* instance) {
  InstanceTimeBase base;
  auto* effect = dynamic_cast<project::EffectInstance*>(instance);
  project::AbstractPluginManager* projectManager = manager != nullptr ? manager->ProjectPluginManager() : nullptr;
  if (effect != nullptr && projectManager != nullptr) {
    if (const std::shared_ptr<project::Project> project = projectManager->CurrentProjectForEffectInstance(instance)) {
      const zytl::ZyID& timeline = effect->ParentTimelineID();
      // The project's sequence wins when its ID matches; a composition asset is looked up only
      // otherwise.
      if (const auto sequence = project->Sequence(); sequence && sequence->ID() == timeline) {
        base.frameRate = sequence->Settings().FrameRate();
        base.frameCount = sequence->Settings().FrameCount();
      } else if (const auto composition =
                     project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), timeline)) {
        base.frameRate = composition->Settings().FrameRate();
        base.frameCount = composition->Settings().FrameCount();
      }
    }
  }
  // TimeStepForFrameRate counts a rate that is not finite and positive as 1.
  if (!(std::isfinite(base.frameRate) && base.frameRate > 0.0)) base.frameRate = 1.0;
  base.step = TimeStepForFrameRate(base.frameRate);
  base.scale = std::llround(static_cast<double>(base.step) * base.frameRate);
  // A tiny rate could round the scale to 0, which callers divide times by.
  if (base.scale < 1) base.scale = 1;
  return base;
}

}  // namespace kavo::pendrel
