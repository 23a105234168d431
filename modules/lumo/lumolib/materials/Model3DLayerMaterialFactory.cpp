/*
 * Builds a 3D-model layer's material from a request. It first derives the time and frame
 * arguments, then fills the masks over the sample window when a renderer is given. Next it
 * prepares the model's render groups over the range from Model3DMaterialSampleRange, and finally
 * lays a clip window on the layer's plane. A cancelled renderer is checked both before and after
 * the preparation, and either check yields an empty result.
 */
#include "modules/lumo/lumolib/materials/Model3DLayerMaterialFactory.h"

#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialFactoryContext.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/SampleRangeStep.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// The render pass handed to the preparation when the request has no renderer to ask.
constexpr int32_t kNoRendererPass = 4;

bool FactoryCancelled(const Renderer* renderer) { return renderer && renderer->IsCancelled(); }

}  // namespace

Model3DSampleRange Model3DMaterialSampleRange(const Model3DMaterialRequest& request, int32_t layerTime) {
  Model3DSampleRange range;
  range.first = request.first;
  range.last = request.last;
  range.step = SampleRangeStep(request.renderer, request.first, request.last);
  // The step is still taken from first..last, but without motion blur both ends collapse to the
  // layer time. For example, first 0, last 40 and layerTime 20 give 20..20.
  if (!request.motionBlur) range.first = range.last = layerTime;
  return range;
}

std::shared_ptr<Model3DLayerMaterial> CreateModel3DLayerMaterial(const Model3DMaterialRequest& request) {
  if (!request.layer || !request.project) return nullptr;
  const project::Model3DLayer& layer = *request.layer;
  const project::Project& project = *request.project;
  const project::AssetList& assets = project.Assets();

  MaterialBaseArguments base;
  base.compositionTime = FrameToCompositionMs(request.frame, layer, project);
  base.layerTime = layer.GlobalFrameToRelativeTime(request.frame, assets);
  base.compositionFrame = request.frame;
  base.layerFrame = request.frame - layer.StartFrame();
  // Frame count is the layer's span, end minus start.
  base.layerFrameCount = layer.EndFrame() - layer.StartFrame();
  base.blendMode = request.blendMode;
  base.effects = layer.Effects();
  base.nesting = request.nesting;
  const Model3DSampleRange range = Model3DMaterialSampleRange(request, base.layerTime);

  // The mask list always exists, but it is only filled with frames when a renderer is present,
  // since the frame building needs one.
  base.masks = CreateMaskDataList();
  if (request.renderer) {
    int32_t width = 0, height = 0;
    GetLayerContentSize(layer, project, width, height);
    BuildMaskDataForFrames(layer.Masks(), width, height, request.renderer, request.first, request.last,
                           base.masks.get());
  }

  const int32_t pass = request.renderer ? request.renderer->Settings().RenderPass() : kNoRendererPass;
  // Checked after the mask work so a cancel skips the preparation, which can be costly.
  if (FactoryCancelled(request.renderer)) return nullptr;
  const std::weak_ptr<project::Model3DAnimationCache> animations =
      request.context ? request.context->AnimationCache() : std::weak_ptr<project::Model3DAnimationCache>();
  // The preparation wants a matrix per sample: a window without its own
  // sample matrices is drawn at the parent's.
  LayerMatrixList samples = request.sampleMatrices;
  if (samples.empty()) samples.push_back(request.parentMatrix);
  auto groups = PrepareModel3DLayer(pass, request.frame, base.layerTime, request.project, request.layer, request.name,
                                    range, request.textureEnvMode, request.properties, request.parentMatrix, samples,
                                    animations);
  // A cancel during the preparation discards the groups it built.
  if (FactoryCancelled(request.renderer)) return nullptr;

  const LayerMatrix transform =
      request.useWorldMatrix ? request.worldMatrix : request.parentMatrix * request.worldMatrix;
  auto clipWindow = std::make_shared<ClipWindow>();
  // Negative sizes are clamped to 0 before the unsigned cast, so a width of -5 becomes 0 rather
  // than a huge value.
  MakeLayerPlaneGeometry(*clipWindow, static_cast<uint32_t>(std::max(layer.Width(assets), 0)),
                         static_cast<uint32_t>(std::max(layer.Height(assets), 0)), transform);
  return std::make_shared<Model3DLayerMaterial>(request.composition, request.layer, std::move(groups),
                                                std::move(clipWindow), request.project, base);
}

}  // namespace kavo::lumo::lib
