/*
 * Finds the pixel size of a plug-in instance's picture. It walks from the instance to its project,
 * then to the sequence clip or composition layer it sits on, and then to that object's source
 * asset. Each step falls back to the ImageSize default of 1920 x 1080 when a piece is missing or
 * has a non-positive size, so every result has positive dimensions.
 */
#include "engine/presets/InstanceImageSize.h"

#include <memory>

#include "engine/manager/PluginManager.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AbstractSequenceObject.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {
namespace {

// A size of nothing is no size: the default stands.
ImageSize SizeOr(int width, int height) {
  ImageSize size;
  // Both sides must be positive: a width of 0 with a height of 720 leaves 1920 x 1080, not 1920 x
  // 720.
  if (width > 0 && height > 0) {
    size.width = width;
    size.height = height;
  }
  return size;
}

ImageSize AssetSize(const std::shared_ptr<project::AbstractAsset>& asset) {
  return asset ? SizeOr(asset->Width(), asset->Height()) : ImageSize();
}

ImageSize ClipSize(const project::Project& project, const project::EditorSequence& sequence,
                   const zytl::ZyID& clipID) {
  const ImageSize sequenceSize = SizeOr(sequence.Settings().Width(), sequence.Settings().Height());
  std::shared_ptr<project::AbstractSequenceObject> clip = sequence.FindVisualObjectByID(clipID);
  // The ID is looked up among visual objects first, then audio ones. An audio object then fails
  // the video test below and gets the sequence's size.
  if (!clip) clip = sequence.FindAudioObjectByID(clipID);
  // A video clip without a reference, or any non-video object, takes the sequence's size rather
  // than the fixed default.
  if (!clip || clip->MediaType() != project::SequenceMediaVideo || !clip->Reference()) return sequenceSize;
  return AssetSize(clip->SourceAsset(project.Assets()));
}

}  // namespace

ImageSize InstanceImageSize(PluginManager* manager, project::AbstractPluginInstance* instance) {
  if (!manager || !instance) return ImageSize();
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(instance);
  if (!project) return ImageSize();
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  switch (instance->Kind()) {
    case project::AbstractPluginInstance::KindTransition:
      return sequence ? SizeOr(sequence->Settings().Width(), sequence->Settings().Height()) : ImageSize();
    case project::AbstractPluginInstance::KindEffect: {
      const auto* effect = dynamic_cast<const project::EffectInstance*>(instance);
      // An instance of KindEffect that is not an EffectInstance has no parent to look at.
      if (!effect) return ImageSize();
      // An effect whose parent timeline is the project's sequence sits on a clip. Any other
      // timeline ID is looked up as a composition asset.
      if (sequence && effect->ParentTimelineID() == sequence->ID())
        return ClipSize(*project, *sequence, effect->ParentID());
      const auto composition =
          project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
      if (!composition) return ImageSize();
      const std::shared_ptr<project::AbstractLayer> layer = composition->FindLayerByID(effect->ParentID());
      // Only asset layers have a source size of their own. Other layer kinds, and a layer that is
      // not found, take the composition's size.
      if (layer && layer->Kind() == project::LayerKindAsset) return AssetSize(layer->SourceAsset(project->Assets()));
      return SizeOr(composition->Width(), composition->Height());
    }
    default:
      return ImageSize();
  }
}

}  // namespace kavo::pendrel
