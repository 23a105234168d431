/*
 * Builds the property set the 3D extension hands out for one clip at one time: a type, the time, a
 * 4 by 4 matrix stored row by row and a 3D flag, all registered read-only. The constructor finds
 * the instance's current effect and its project through the owner's plug-in manager, then picks a
 * matrix. A transition gets a translation that centres the sequence frame. An effect in a
 * composition gets the world transformation of its own or its picked layer, or only a centring
 * translation for flat layers. An effect on the editor sequence gets its visual object's
 * transformation. Whenever the clip, project, layer or sequence cannot be found, valid_ is
 * cleared.
 */
#include "ofx/host/ClipTransform.h"

#include "ofx/host/ClipInstance.h"
#include "ofx/host/EffectScene.h"
#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// Layers drawn flat over the composition's frame, whatever their own
// transformation: 3D effect layers, grades, text and models.
bool IsFrameLayer(int kind) {
  return kind == project::LayerKindEffect3D || kind == project::LayerKindGrade || kind == project::LayerKindText ||
         kind == project::LayerKindModel3D;
}

}  // namespace

ClipTransform::ClipTransform(ClipInstance* clip, double time) : clip_(clip) {
  type_.SetDirect(Properties::ObjectTypeKelvroClipTransform);
  time_[0] = time;
  matrix_.Reset();
  AddStringProperty(&type_, true);
  AddDoubleProperty(&time_, true);
  AddDoubleProperty(&matrix_, true);
  AddIntProperty(&is3D_, true);

  // A null clip gives a null owner, so the test below stops before clip->IsConnected() is reached.
  PluginContextInstance* owner = clip != nullptr ? clip->Owner() : nullptr;
  project::AbstractPluginManager* manager = owner != nullptr ? owner->GetPluginManager() : nullptr;
  if (owner == nullptr || !clip->IsConnected() || manager == nullptr) {
    valid_ = false;
    return;
  }
  project::AbstractPluginInstance* effect = owner->CurrentEffectInstance();
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(effect);
  if (!project) {
    valid_ = false;
    return;
  }
  // With no current effect the reset matrix is kept and the transform stays valid.
  if (effect == nullptr) return;

  const auto writeRows = [this](const Matrix& m) { WriteRowMajor(m, matrix_); };

  if (effect->Kind() != project::AbstractPluginInstance::KindEffect) {
    // A transition sees the sequence's frame centred on the origin.
    if (effect->Kind() == project::AbstractPluginInstance::KindTransition) {
      is3D_.SetDirect(false);
      matrix_.Reset();
      if (const auto sequence = project->Sequence()) {
        // Elements 3 and 7 are the x and y translation in row-major order; a 1920 by 1080 sequence
        // gives (-960, -540).
        matrix_[3] = -sequence->Settings().Width() / 2.0;
        matrix_[7] = -sequence->Settings().Height() / 2.0;
      }
    }
    return;
  }

  const auto* onParent = dynamic_cast<const project::EffectInstance*>(effect);
  const zytl::ZyID ownID = onParent != nullptr ? onParent->ParentID() : zytl::ZyID();
  // Times in frames of the instance become milliseconds of its timeline.
  const int ms = owner->FrameToMs(time);
  // Only an EffectInstance whose parent timeline is a composition asset gets a composition here;
  // anything else falls through to the editor sequence.
  const auto composition = onParent != nullptr ? project::GetAssetByIDAs<project::CompositionAsset>(
                                                     project->Assets(), onParent->ParentTimelineID())
                                               : nullptr;
  if (composition) {
    const auto ownLayer = composition->FindLayerByID(ownID);
    // OpenFX time becomes composition time by adding the own layer's start; an own layer starting
    // at 2000 ms with ms 500 gives 2500.
    const int compositionTime = ms + (ownLayer ? ownLayer->StartTime(project->Assets()) : 0);
    const auto layer = clip->HasSourcePicker() ? composition->FindLayerByID(clip->SourceLayerID(effect)) : ownLayer;
    if (!layer) {
      valid_ = false;
      return;
    }
    if (IsFrameLayer(layer->Kind())) {
      is3D_.SetDirect(false);
      Matrix centre;
      centre.Translate(-composition->Width() / 2.0f, -composition->Height() / 2.0f, 0.0f);
      writeRows(centre);
      return;
    }
    is3D_.SetDirect(layer->Is3D());
    // Subtracting the chosen layer's own start makes the time local to that layer: a picked layer
    // starting at 1000 ms is sampled at 1500 in the example above.
    writeRows(layer->WorldTransformationAtTime(compositionTime - layer->StartTime(project->Assets()), *project, true,
                                               true, zytl::ZyID(), true));
    return;
  }

  const auto sequence = project->Sequence();
  if (!sequence) {
    valid_ = false;
    return;
  }
  // If no visual object has the effect's parent ID, the reset matrix is kept and the transform
  // stays valid.
  if (const auto object = sequence->FindVisualObjectByID(ownID))
    writeRows(object->WorldTransformationAtTime(*project, ms, true, zytl::ZyID()));
}

ClipTransform::~ClipTransform() = default;

}  // namespace kavo::pendrel::OFX
