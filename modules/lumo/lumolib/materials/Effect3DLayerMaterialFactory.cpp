/*
 * Builds an Effect3DLayerMaterial for the scene builder from a layer at one frame. It fills the
 * base arguments with the layer's times and frames, and with masks when a renderer is given. It
 * then shapes the clip window to the layer's plane under the world matrix, collects the depth
 * layer, and hands the effect's lists to the material as its own lists.
 */
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterialFactory.h"

#include <algorithm>
#include <vector>

#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/project/Project.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

std::shared_ptr<Effect3DLayerMaterial> CreateEffect3DLayerMaterial(
    const TriangleListVector& lists, const std::shared_ptr<project::Effect3DLayer>& layerPtr,
    const std::shared_ptr<project::CompositionAsset>& composition, const LayerMatrix&,
    const LayerMatrix& worldMatrix, const std::shared_ptr<project::Project>& projectPtr, int32_t frame,
    int32_t first, int32_t last, int32_t blendMode, Renderer* renderer, const NestingChain& nesting) {
  // Without a layer or a project no material is made and null is returned.
  if (!layerPtr || !projectPtr) return nullptr;
  const project::Effect3DLayer& layer = *layerPtr;
  const project::Project& project = *projectPtr;
  const project::AssetList& assets = project.Assets();

  MaterialBaseArguments base;
  base.compositionTime = FrameToCompositionMs(frame, layer, project);
  base.layerTime = layer.GlobalFrameToRelativeTime(frame, assets);
  base.compositionFrame = frame;
  // Frames count from the layer's start: with frame 30, start 10 and end 70, layerFrame is 20 and
  // layerFrameCount is 60.
  base.layerFrame = frame - layer.StartFrame();
  base.layerFrameCount = layer.EndFrame() - layer.StartFrame();
  base.blendMode = blendMode;
  base.effects = layer.Effects();
  base.nesting = nesting;
  base.masks = CreateMaskDataList();
  // Masks are built over frames first..last at the layer's content size only with a renderer;
  // otherwise base.masks stays the empty list just created.
  if (renderer) {
    int32_t width = 0, height = 0;
    GetLayerContentSize(layer, project, width, height);
    BuildMaskDataForFrames(layer.Masks(), width, height, renderer, first, last, base.masks.get());
  }

  // The world matrix the scene builder hands in already holds the parent, in
  // every mode: the window lies where the layer's quad does.
  const LayerMatrix& transform = worldMatrix;
  // Clamping to 0 keeps the unsigned casts below from wrapping: a width of -5 becomes 0, not
  // 4294967291.
  const int32_t width = std::max(layer.Width(assets), 0), height = std::max(layer.Height(assets), 0);
  auto clipWindow = std::make_shared<ClipWindow>();
  MakeLayerPlaneGeometry(*clipWindow, static_cast<uint32_t>(width), static_cast<uint32_t>(height), transform);
  std::vector<zytl::ZyID> depthLayers;
  // The material gets at most one depth layer ID.
  if (layer.HasDepthLayer()) depthLayers.push_back(layer.DepthLayerID());
  auto material = std::make_shared<Effect3DLayerMaterial>(width, height, layerPtr, composition, std::move(clipWindow),
                                                          std::move(depthLayers), base, 0);
  // The lists are assigned after construction, replacing whatever own lists the constructor left.
  material->OwnTriangleLists() = lists;
  return material;
}

}  // namespace kavo::lumo::lib
