#include <GL/glew.h>

#include "modules/lumo/lumolib/renderer/Renderer.h"

#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::lumo::lib {

Renderer::Renderer(std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<ResourcePool> resourcePool,
                   const RendererSettings& settings)
    : resourceManager_(std::move(resourceManager)), resourcePool_(std::move(resourcePool)),
      settings_(std::make_shared<RendererSettings>(settings)) {}

Renderer::~Renderer() = default;

bool Renderer::IsRenderAborted() const { return aborted_.load(); }

void Renderer::SetRenderAborted(bool aborted) { aborted_.store(aborted); }

bool Renderer::ProcessTriangleLists(int32_t renderPass, const std::shared_ptr<ViewInfo>& view,
                                    const std::vector<std::vector<std::shared_ptr<TriangleList>>>& groups) {
  if (IsMultiThreaded() && !ForEachTriangleListGroupParallel(this, IsMultiThreaded(), view, groups)) return false;
  if (!motionBlur_->IsEnabled()) return true;
  const std::shared_ptr<Camera> none;
  const std::shared_ptr<Camera>& mainCamera = view ? view->camera : none;
  const std::shared_ptr<Camera>& passCamera = view ? view->sceneCamera : none;
  for (const auto& group : groups) {
    if (IsCancelled()) return false;
    for (const auto& list : group)
      if (list) UpdateTriangleListTask(*this, renderPass, mainCamera, passCamera, *list);
  }
  return true;
}

std::weak_ptr<RendererGLContext> Renderer::OwnGLContext() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ownContext_;
}

void Renderer::SetOwnGLContext(std::weak_ptr<RendererGLContext> context) {
  std::lock_guard<std::mutex> lock(mutex_);
  ownContext_ = std::move(context);
}

// Layer, depth and asset pictures need the composition renderer, which is not
// part of this renderer yet: they answer "not drawn" after the abort check,
// exactly as a renderer that could not draw the layer.
int32_t Renderer::GetLayerTexture(const zytl::ZyID&, bool, int32_t, int32_t, int32_t, const zytl::ZyID&,
                                  tagKavoTexture* record, bool) {
  if (record) record->name = 0;
  if (IsRenderAborted()) return RendererTexture_Aborted;
  return RendererTexture_NotDrawn;
}

int32_t Renderer::GetLayerTextureInCurrentComposition(const zytl::ZyID& layer, int32_t frame, bool,
                                                      int32_t resolution, int32_t, tagKavoTexture* record) {
  if (record) record->name = 0;
  if (layerTextureHook_) return layerTextureHook_(layer, frame, resolution, record);
  return RendererTexture_NotInComposition;
}

int32_t Renderer::GetLayerDepthTexture(const zytl::ZyID&, bool, int32_t, int32_t, int32_t, tagKavoTexture* record) {
  if (record) record->name = 0;
  return RendererTexture_NotDrawn;
}

int32_t Renderer::GetAssetTexture(const std::shared_ptr<kavo::project::AbstractAsset>& asset, int32_t, int32_t,
                                  tagKavoTexture* record) {
  if (record) record->name = 0;
  if (!asset) return RendererTexture_UnsupportedAsset;
  const bool videoMedia = asset->Kind() == kavo::project::AssetKindMedia && asset->HasVideo();
  if (!videoMedia && asset->Kind() != kavo::project::AssetKindComposition) return RendererTexture_UnsupportedAsset;
  return RendererTexture_NotInComposition;  // drawing failed
}

}  // namespace kavo::lumo::lib
