// The 2D adapter's pixel-data transform: how the plug-in maps its input
// pixels to its output at a time, asked with a 2D render record filled from
// the project model.
#include "engine/adapters/Plugin2DEffect.h"

#include <limits>
#include <memory>
#include <string>

#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

// The plug-in writes its 4×4 transform through rc.pixelTransform straight into result, so whatever
// it leaves there is returned; record fields with no project value keep the zero of
// value-initialisation.
zytl::matl::ZyMatrix<4, 4, float> Plugin2DEffect::GetPixelDataTransform(project::EffectInstance* instance, int time) {
  zytl::matl::ZyMatrix<4, 4, float> result;  // the identity
  tagKavoRenderContext2D rc{};
  // Length 1 and the raw time are what the record carries when no clip or layer of the instance is
  // found.
  rc.length = 1;
  rc.compositionTime = time;
  kavo::pendrel::PluginManager* manager = File()->GetPluginManager();
  if (!instance || !manager) return result;

  const std::string parentID = instance->ParentID().ToString();
  // rc keeps raw pointers to parentID, instanceID and the local matrices, so all of them must
  // outlive the call at the end.
  rc.parentID = parentID.c_str();
  std::shared_ptr<project::AbstractRenderManager> renderManager = manager->RenderManager();
  // Tells the file whether the query comes from the render thread; false when the manager has no
  // render manager.
  const bool inRender = renderManager && renderManager->IsRenderThread();

  // Frames of the timeline; a timeline without a frame rate has frame 0 only.
  auto frameAt = [](double msPerFrame, int ms) {
    if (!(msPerFrame > 0.0)) return 0;
    // Rounds to the nearest frame by adding half a frame before truncating: at 40 ms per frame,
    // 1019 ms gives 1039/40 = 25.97, which is frame 25, and 1020 ms gives 26. Results outside int
    // are clamped.
    const double f = (msPerFrame * 0.5 + ms) / msPerFrame;
    if (f >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (f <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
  };

  if (std::shared_ptr<project::Project> projectObject = manager->CurrentProjectForEffectInstance(instance)) {
    rc.linearColor = projectObject->Settings().UseLinearColor() ? 1 : 0;
    std::shared_ptr<project::EditorSequence> sequence = projectObject->Sequence();
    std::shared_ptr<project::CompositionAsset> composition;
    // The project's own sequence is used only when it is the instance's parent timeline; otherwise
    // the parent is looked up among the assets as a composition.
    if (sequence && sequence->ID() == instance->ParentTimelineID()) {
      const auto& settings = sequence->Settings();
      rc.pixelAspectRatio = static_cast<float>(settings.PixelAspectRatioValue());
      rc.width = settings.Width();
      rc.height = settings.Height();
      // Sizes come from the sequence settings, and a clip's source asset may replace them below;
      // compositionSized stays 1 either way in this branch.
      rc.compositionSized = 1;
      const double msPerFrame = settings.MsPerFrame();
      rc.compositionFrame = frameAt(msPerFrame, time);
      if (auto clip = sequence->FindVisualObjectByID(instance->ParentID())) {
        // Clip-relative values: a clip starting at frame 10 with compositionFrame 25 gives frame
        // 15, and its time is the given time minus the clip start's time in ms; length is end
        // frame minus start frame.
        rc.frame = rc.compositionFrame - clip->StartFrame();
        rc.time = time - settings.FrameToTime(clip->StartFrame());
        rc.length = clip->EndFrame() - clip->StartFrame();
        if (clip->ObjectKind() == project::SequenceObjectAsset) {
          if (auto asset = clip->SourceAsset(projectObject->Assets())) {
            rc.width = asset->Width();
            rc.height = asset->Height();
          }
        }
      }
    } else if ((composition = project::GetAssetByIDAs<project::CompositionAsset>(projectObject->Assets(),
                                                                                 instance->ParentTimelineID()))) {
      const auto& settings = composition->Settings();
      rc.pixelAspectRatio = static_cast<float>(settings.PixelAspectRatioValue());
      rc.width = composition->Width();
      rc.height = composition->Height();
      rc.compositionSized = 1;
      const double msPerFrame = settings.MsPerFrame();
      rc.compositionFrame = frameAt(msPerFrame, time);
      if (auto layer = composition->FindLayerByID(instance->ParentID())) {
        // Only video layers of asset kind take their asset's size, and then compositionSized
        // becomes 0 because the record no longer holds the composition's size.
        if (layer->HasVideo() && layer->Kind() == project::LayerKindAsset) {
          if (auto asset = layer->SourceAsset(projectObject->Assets())) {
            rc.width = asset->Width();
            rc.height = asset->Height();
            rc.compositionSized = 0;
          }
        }
        rc.frame = rc.compositionFrame - layer->StartFrame();
        rc.time = time - settings.FrameToTime(layer->StartFrame());
        rc.length = layer->EndFrame() - layer->StartFrame();
      }
    }
  }

  zytl::matl::ZyMatrix<4, 4, float> clip;
  // Maps pixel coordinates 0..width and 0..height onto clip space; with no project, both are 0.
  // Eye, camera projection and camera view are identity.
  clip.OrthoProjection(0.0f, static_cast<float>(rc.width), 0.0f, static_cast<float>(rc.height), -1.0f, 1.0f);
  const zytl::matl::ZyMatrix<4, 4, float> identity;
  rc.clipMatrix = clip.Data();
  rc.eyeMatrix = identity.Data();
  rc.cameraProjection = identity.Data();
  rc.cameraView = identity.Data();
  const std::string instanceID = instance->ID().ToString();
  rc.instanceID = instanceID.c_str();
  rc.pixelTransform = result.Data();
  // The file receives the composition frame and the render-thread flag besides the record; its
  // answer is ignored, and result is returned with whatever it wrote.
  File()->GetPixelDataTransform(instance, RenderContext2D, &rc, rc.compositionFrame, inRender);
  return result;
}

}  // namespace kavo::pendrel
