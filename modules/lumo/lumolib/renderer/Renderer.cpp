/*
 * Builds the renderer and readies a pass's triangle lists: when multithreaded a parallel step runs
 * first, then, with motion blur on, each list is updated group by group on the calling thread.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/renderer/Renderer.h"

#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"

namespace kavo::lumo::lib {

// The settings are copied into a new shared record, so later edits through Settings() leave the
// caller's value alone.
Renderer::Renderer(std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<ResourcePool> resourcePool,
                   const RendererSettings& settings)
    : resourceManager_(std::move(resourceManager)), resourcePool_(std::move(resourcePool)),
      settings_(std::make_shared<RendererSettings>(settings)) {}

Renderer::~Renderer() = default;

bool Renderer::IsRenderAborted() const { return aborted_.load(); }

void Renderer::SetRenderAborted(bool aborted) { aborted_.store(aborted); }

bool Renderer::ProcessTriangleLists(int32_t renderPass, const std::shared_ptr<ViewInfo>& view,
                                    const std::vector<std::vector<std::shared_ptr<TriangleList>>>& groups) {
  // A false from the parallel step ends the pass before any motion-blur update.
  if (IsMultiThreaded() && !ForEachTriangleListGroupParallel(this, IsMultiThreaded(), view, groups)) return false;
  if (!motionBlur_->IsEnabled()) return true;
  // The camera references below bind to this empty pointer when there is no view.
  const std::shared_ptr<Camera> none;
  const std::shared_ptr<Camera>& mainCamera = view ? view->camera : none;
  const std::shared_ptr<Camera>& passCamera = view ? view->sceneCamera : none;
  for (const auto& group : groups) {
    // The abort is checked once per group: a group already begun is finished, and later groups
    // stay as they were.
    if (IsCancelled()) return false;
    for (const auto& list : group)
      if (list) UpdateTriangleListTask(*this, renderPass, mainCamera, passCamera, *list);
  }
  return true;
}

std::weak_ptr<RendererGLContext> Renderer::OwnGLContext() const {
  // Same lock as SetOwnGLContext, so a read never overlaps a replacement.
  std::lock_guard<std::mutex> lock(mutex_);
  return ownContext_;
}

void Renderer::SetOwnGLContext(std::weak_ptr<RendererGLContext> context) {
  std::lock_guard<std::mutex> lock(mutex_);
  ownContext_ = std::move(context);
}

}  // namespace kavo::lumo::lib
