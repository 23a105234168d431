/*
 * Caches finished composition frames as 8-bit canvases in the inherited map, under a key made of
 * the owner's ID, the frame, the quality and the settings, with the project's edit count appended.
 * Find builds that key with the edit count now, and Store builds it with the count from when the
 * drawing began, so any edit makes earlier entries unreachable. Store copies the surface's back
 * canvas, so it must run after the frame is drawn and before the canvases are swapped. The mutex
 * guards the manager link and the prefix of frames not to store.
 */
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"

#include <GL/glew.h>

#include <sstream>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/project/EditCount.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

// The map's own key: the frame's, and the edit count it was drawn at. A
// frame drawn before an edit is never found again; unheld, it goes as the
// least recently used.
std::wstring DrawnKey(const CompositionFrameKey& key, uint64_t drawnAt) {
  // Example: a frame key K drawn at edit count 12 is stored as "K@12"; after one edit, Find asks
  // for "K@13" and misses.
  return key + L"@" + std::to_wstring(drawnAt);
}

}  // namespace

CompositionFrameCache::~CompositionFrameCache() {
  // lock() gives an empty pointer once the manager is destroyed, and then nothing is called.
  if (auto manager = manager_.lock()) manager->DeregisterCache(this, false);
}

void CompositionFrameCache::RegisterWith(const std::shared_ptr<ResourceManager>& manager) {
  // A null manager is ignored, and any earlier registration stays.
  if (!manager) return;
  std::shared_ptr<ResourceManager> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The old manager is only read under the lock. It is deregistered after the lock is released,
    // so neither manager call runs with mutex_ held.
    old = manager_.lock();
  }
  if (old) old->DeregisterCache(this, false);
  SetManager(manager);
  manager->RegisterCache(this);
}

CompositionFrameKey CompositionFrameCache::MakeKey(const std::shared_ptr<kavo::project::Project>& project,
                                                   int32_t frame, const std::shared_ptr<TriangleList>& list,
                                                   int32_t quality, const zytl::ZyID& settingsID) {
  std::wostringstream key;
  if (list && list->Material()) {
    AbstractMaterial& material = *list->Material();
    if (material.Kind() == MaterialKind_Grade) {
      key << list->LayerID().ToWString();
    } else if (material.Kind() == MaterialKind_Composition) {
      // The static_cast depends on Kind() matching the material's class. A composition whose asset
      // is not found adds no ID text, and its key then begins with the frame number.
      if (auto composition = static_cast<CompositionLayerMaterial&>(material).GetCompositionAsset(project))
        key << composition->ID().ToWString();
    }
  }
  key << frame << L"Source" << L'#' << quality << L'#' << settingsID.ToWString();
  return key.str();
}

void CompositionFrameCache::SetUnstoredComposition(const zytl::ZyID& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The null ID is stored as an empty string, which Store reads as no exclusion.
  unstored_ = id.IsNull() ? std::wstring() : id.ToWString();
}

std::shared_ptr<Canvas> CompositionFrameCache::Find(int32_t frame, Renderer& renderer,
                                                    const std::shared_ptr<TriangleList>& list,
                                                    int32_t quality) const {
  return FindMap(DrawnKey(MakeKey(renderer.LockProject(), frame, list, quality, renderer.Settings().settingsId),
                          project::EditCount()));
}

void CompositionFrameCache::Store(int32_t frame, Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                                  int32_t quality, uint64_t drawnAt) {
  const uint64_t now = project::EditCount();
  // kNow becomes the current count, so the check below always passes for it.
  if (drawnAt == kNow) drawnAt = now;
  // Edited while it was drawn: it may show the project as it was.
  if (drawnAt != now) return;
  const CompositionFrameKey frameKey =
      MakeKey(renderer.LockProject(), frame, list, quality, renderer.Settings().settingsId);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A prefix compare works because a composition's key begins with its asset ID text.
    if (!unstored_.empty() && frameKey.compare(0, unstored_.size(), unstored_) == 0) return;
  }
  const std::wstring key = DrawnKey(frameKey, drawnAt);
  // A key already present keeps its first canvas, and no copy is made.
  if (FindMap(key)) return;
  CanvasSurface& surface = *renderer.Surface();
  const Canvas& back = *surface.BackCanvas();
  // 8-bit RGBA, as copied below.
  const int64_t bytes = int64_t{4} * back.Texture()->Width() * back.Texture()->Height();
  // Example: a 1920×1080 back texture needs 4·1920·1080 = 8,294,400 bytes. The frame is skipped
  // before any GPU work when the cache says this cannot fit.
  if (!MightFit(bytes)) return;

  // The active canvas's texture is unbound while the pooled canvas is created, and bound again
  // right after.
  surface.ActiveCanvas()->UnbindTexture();
  zytl::gl::GLCheckRuntimeErrors();
  // Always 8-bit, whatever the surface's depth.
  CanvasPtr copy = MakePooledCanvas(renderer.GetResourcePool().get(), back.Texture()->Width(),
                                    back.Texture()->Height(), GL_RGBA, SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
  // The logical size comes from the back canvas, while the texture takes the back texture's size,
  // which may be larger.
  copy->SetSize(back.Width(), back.Height(), quality);
  surface.ActiveCanvas()->BindTexture();
  zytl::gl::GLCheckRuntimeErrors();

  // The surface's canvases are detached and its framebuffer unbound so the copy can use both
  // framebuffers. The steps after the copy rebind the framebuffer and reattach the active canvas,
  // which restores the surface for the swap and for later draws.
  surface.Detach(false);
  surface.FrameBuffer()->Unbind();
  zytl::gl::GLCheckRuntimeErrors();
  copy->CopyFromCanvas(back, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(), quality);
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
  surface.AttachActiveCanvas();
  StoreMap(key, std::move(copy));
}

}  // namespace kavo::lumo::lib
