// "OfxTimeLineSuite" 1. Only effect instances have a place on the timeline:
// the time of the action they run and the frames of the composition or
// sequence holding their layer or clip. The time is never moved.
#include <memory>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

PluginContextInstance* AcceptTimeLineInstance(const void* handle) {
  return AcceptHandleAs<PluginContextInstance>(handle, HandleKindImageEffect);
}

// The composition's frames when the effect sits on one of its layers, else
// the editor sequence's, else 1.
int FrameCountFor(const project::Project& project, project::AbstractPluginInstance* effect) {
  if (const auto* onLayer = dynamic_cast<const project::EffectInstance*>(effect)) {
    if (auto composition = project::GetAssetByIDAs<project::CompositionAsset>(project.Assets(),
                                                                               onLayer->ParentTimelineID()))
      return composition->Settings().FrameCount();
  }
  if (auto sequence = project.Sequence()) return sequence->Settings().FrameCount();
  return 1;
}

OfxStatus GetTime(void* instance, double* time) {
  return GuardEntry([&] {
    if (AcceptHandleAs<ImageEffectHandle>(instance, HandleKindImageEffect) == nullptr) return kOfxStatErrBadHandle;
    if (time == nullptr) return kOfxStatFailed;
    PluginContextInstance* accepted = AcceptTimeLineInstance(instance);
    if (accepted == nullptr) return kOfxStatErrBadHandle;
    *time = accepted->CurrentActionTime();
    return kOfxStatOK;
  });
}
OfxStatus GotoTime(void*, double) { return kOfxStatFailed; }
// Frames relative to the effect's first frame S: -S up to the last frame of
// the timeline (inclusive, as clip frame ranges are).
OfxStatus GetTimeBounds(void* instance, double* first, double* last) {
  return GuardEntry([&] {
    PluginContextInstance* accepted = AcceptTimeLineInstance(instance);
    if (accepted == nullptr || first == nullptr || last == nullptr) return kOfxStatErrBadHandle;
    project::AbstractPluginInstance* effect = accepted->CurrentEffectInstance();
    project::AbstractPluginManager* manager = accepted->GetPluginManager();
    if (effect == nullptr || manager == nullptr) return kOfxStatFailed;
    const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(effect);
    if (!project) return kOfxStatFailed;
    const double frames = FrameCountFor(*project, effect);
    const double start = accepted->StartFrame();
    *first = -start;
    *last = frames - 1.0 - start;
    return kOfxStatOK;
  });
}

}  // namespace

void FillTimeLineSuite(OfxTimeLineSuiteV1& suite) {
  suite.getTime = &GetTime;
  suite.gotoTime = &GotoTime;
  suite.getTimeBounds = &GetTimeBounds;
}

}  // namespace kavo::pendrel::OFX
