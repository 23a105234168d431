/*
 * Turns an application time t into the times a custom control's plug-in is shown. An effect is
 * placed through its parent timeline: a layer if that timeline is a composition, else a clip of
 * the project's editor sequence with the same ID. A transition is placed through the clip it
 * starts from, or the one it leads to, in the editor sequence. Any lookup that fails returns the
 * start values unchanged.
 */
#include "engine/adapters/CustomUITimes.h"

#include <memory>

#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

// Start values: composition and local time both t, both frames 0, length 1.
CustomUITimes StartValues(int t) {
  CustomUITimes times;
  times.compositionTime = t;
  times.time = t;
  return times;
}

// t in frames; a timeline without frames (rate 0) has only frame 0.
int FrameOf(int t, double msPerFrame) {
  // Rounds to the nearest frame: t 100 at 40 ms per frame gives 2.5 + 0.5, so frame 3.
  return msPerFrame > 0.0 ? static_cast<int>(static_cast<double>(t) / msPerFrame + 0.5) : 0;
}

std::shared_ptr<project::AbstractSequenceObject> FindObject(const project::EditorSequence& sequence,
                                                            SequenceLookup lookup, const zytl::ZyID& id) {
  if (lookup == SequenceLookup::Audio) return sequence.FindAudioObjectByID(id);
  return sequence.FindVisualObjectByID(id);
}

// A null From ID means the transition has no starting clip, so the clip it leads to carries it.
const zytl::ZyID& CarryingObject(const project::Transition& transition) {
  return transition.FromObject().IsNull() ? transition.ToObject() : transition.FromObject();
}

}  // namespace

std::string CustomUIObjectID(const project::EffectInstance& effect) { return effect.ParentID().ToString(); }

std::string CustomUIObjectID(const project::Transition& transition) {
  return CarryingObject(transition).ToString();
}

CustomUITimes EffectCustomUITimes(project::AbstractPluginManager* manager, project::EffectInstance& effect,
                                  SequenceLookup lookup, int t) {
  CustomUITimes times = StartValues(t);
  const std::shared_ptr<project::Project> project =
      manager ? manager->CurrentProjectForEffectInstance(&effect) : nullptr;
  if (!project) return times;
  if (const auto composition =
          project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect.ParentTimelineID())) {
    // A composition without the layer still returns start values here; the sequence is not tried.
    if (const auto layer = composition->FindLayerByID(effect.ParentID())) {
      times.compositionTime = t + layer->StartTime(project->Assets());
      times.frame = FrameOf(t, composition->Settings().MsPerFrame());
      times.compositionFrame = layer->StartFrame() + times.frame;
      times.length = layer->Length();
    }
    return times;
  }
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  // The sequence counts only when it is the effect's own timeline.
  if (!sequence || sequence->ID() != effect.ParentTimelineID()) return times;
  if (const auto object = FindObject(*sequence, lookup, effect.ParentID())) {
    times.compositionTime = t + object->StartTime(*sequence);
    times.frame = FrameOf(t, sequence->Settings().MsPerFrame());
    times.compositionFrame = object->StartFrame() + times.frame;
    times.length = object->Length();
  }
  return times;
}

CustomUITimes TransitionCustomUITimes(project::AbstractPluginManager* manager, project::Transition& transition,
                                      SequenceLookup lookup, int t) {
  CustomUITimes times = StartValues(t);
  const std::shared_ptr<project::Project> project =
      manager ? manager->CurrentProjectForEffectInstance(&transition) : nullptr;
  if (!project) return times;
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (!sequence) return times;
  const auto object = FindObject(*sequence, lookup, CarryingObject(transition));
  if (!object) return times;
  const int r = transition.RelativeStartFrame();
  const double ms = sequence->Settings().MsPerFrame();
  times.length = transition.Length();
  times.frame = FrameOf(t, ms);
  // Composition time is built from whole frames, not from t. Clip start 1000 ms, r 5 and t 100 at
  // 40 ms give frame 3 and 1000 + 8 * 40 = 1320.
  times.compositionTime =
      object->StartTime(*sequence) + static_cast<int>(static_cast<double>(r + times.frame) * ms);
  times.compositionFrame = object->StartFrame() + r + times.frame;
  return times;
}

}  // namespace kavo::pendrel
