/*
 * Finds the timeline that a plug-in call's effect belongs to and returns it together with its
 * project. Both lookups get the instance's current project through the plug-in manager and choose
 * a timeline identifier. They then hand it to Resolve, which tries the project's compositions
 * before the editor sequence. A failure carries a status and leaves every pointer empty.
 */
#include "engine/host/PluginHostAPITimeline.h"

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/host/KavoErrors.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::hostapi {

namespace {

using project::AbstractPluginInstance;

EffectTimeline Failure(int status) {
  EffectTimeline result;
  result.status = status;
  return result;
}

std::shared_ptr<project::Project> CurrentProject(KavoHost* h) {
  // Needs a host, a manager and an instance; FindTextureTimeline relies on this before reading
  // h->instance.
  if (!h || !h->manager || !h->instance) return nullptr;
  return h->manager->CurrentProjectForEffectInstance(h->instance);
}

// A composition with `id` in the project, else the editor sequence when it
// has `id`, else no usable timeline.
EffectTimeline Resolve(std::shared_ptr<project::Project> project, const zytl::ZyID& id) {
  EffectTimeline result;
  result.timelineID = id;
  result.project = std::move(project);
  result.composition = project::GetAssetByIDAs<project::CompositionAsset>(result.project->Assets(), id);
  // A composition match wins, so the sequence is checked only when no composition has the
  // identifier.
  if (result.composition) return result;
  auto sequence = result.project->Sequence();
  if (sequence && sequence->ID() == id) {
    result.sequence = std::move(sequence);
    return result;
  }
  result.status = KavoErrorInvalidRequest;
  // The project is dropped so that a failed result holds no pointers, just like Failure's results.
  result.project.reset();
  return result;
}

}  // namespace

EffectTimeline FindEffectTimeline(KavoHost* h) {
  auto project = CurrentProject(h);
  if (!project) return Failure(KavoErrorNoContext);
  auto* effect = dynamic_cast<project::EffectInstance*>(h->instance);
  if (!effect) return Failure(KavoErrorInvalidRequest);
  return Resolve(std::move(project), effect->ParentTimelineID());
}

EffectTimeline FindTextureTimeline(KavoHost* h) {
  auto project = CurrentProject(h);
  if (!project) return Failure(KavoErrorNoContext);
  const int kind = h->instance->Kind();
  if (kind == AbstractPluginInstance::KindEffect || kind == AbstractPluginInstance::KindGeometry ||
      kind == AbstractPluginInstance::KindBehavior) {
    auto* effect = dynamic_cast<project::EffectInstance*>(h->instance);
    if (!effect) return Failure(KavoErrorInvalidRequest);
    return Resolve(std::move(project), effect->ParentTimelineID());
  }
  // Other kinds use the editor sequence's own identifier, so Resolve finds the sequence unless a
  // composition shares that identifier.
  auto sequence = project->Sequence();
  if (!sequence) return Failure(KavoErrorInvalidRequest);
  return Resolve(std::move(project), sequence->ID());
}

}  // namespace kavo::pendrel::hostapi
