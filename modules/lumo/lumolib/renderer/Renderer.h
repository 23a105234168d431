#pragma once
// The renderer the application creates (with its GPU resource manager and
// pool) and hands to the engine. The plug-in hosts ask it whether a render
// was aborted, how colours are processed, and for the textures of layers,
// assets and image files.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/renderer/FileTextureOptions.h"
#include "modules/lumo/lumolib/renderer/RendererGLContext.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"

struct tagKavoTexture;

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::project {
class AbstractAsset;
}

namespace kavo::lumo::lib {

class CanvasSurface;
class ResourceManager;
class ResourcePool;

// Results of the texture services, as the native plug-in interface numbers
// them (0 success).
enum RendererTextureResult : int32_t {
  RendererTexture_Drawn = 0,
  RendererTexture_NotInComposition = -3,
  RendererTexture_UnsupportedAsset = -4,
  RendererTexture_MediaOffline = -6,
  RendererTexture_NotDrawn = -7,
  RendererTexture_Aborted = -13,
};

class Renderer {
 public:
  Renderer(std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<ResourcePool> resourcePool,
           const RendererSettings& settings = {});
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // True when the current render has been aborted. Must stay the first
  // virtual operation after the destructor: the application's renderers
  // answer it through their own dispatch tables.
  virtual bool IsRenderAborted() const;
  // Asked from any thread; set by whoever aborts the render.
  void SetRenderAborted(bool aborted);

  const RendererSettings& Settings() const { return settings_; }
  RendererSettings& Settings() { return settings_; }

  const std::shared_ptr<ResourceManager>& GetResourceManager() const { return resourceManager_; }
  const std::shared_ptr<ResourcePool>& GetResourcePool() const { return resourcePool_; }

  // Held weakly: the application owns the context record.
  std::weak_ptr<RendererGLContext> OwnGLContext() const;
  void SetOwnGLContext(std::weak_ptr<RendererGLContext> context);

  // The drawing surface; empty until the renderer draws.
  const std::shared_ptr<CanvasSurface>& Surface() const { return surface_; }

  // True while a composition is being drawn (its material is current).
  bool IsDrawingComposition() const { return drawingComposition_.load(); }

  // The picture of a layer at `frame` in `record`. The record's name is 0
  // unless the layer was drawn. `flags`: 1 the layer, 15 its source picture
  // up to `stopEffect` (null: all effects).
  int32_t GetLayerTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame, int32_t resolution,
                          int32_t flags, const zytl::ZyID& stopEffect, tagKavoTexture* record, bool keepCanvas);
  // The layer as drawn inside the composition being drawn now; -3 when it is
  // not part of it.
  int32_t GetLayerTextureInCurrentComposition(const zytl::ZyID& layer, int32_t frame, bool includeInvisible,
                                              int32_t resolution, int32_t unused, tagKavoTexture* record);
  // `frame` is local to the layer.
  int32_t GetLayerDepthTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame, int32_t resolution,
                               int32_t unused, tagKavoTexture* record);
  // Video media and compositions only (-4 for other kinds).
  int32_t GetAssetTexture(const std::shared_ptr<kavo::project::AbstractAsset>& asset, int32_t frame,
                          int32_t resolution, tagKavoTexture* record);
  // Loads an image file (PNG, JPEG and what else Qt reads) into an RGBA8
  // texture, or gives the one loaded before for the path. The renderer keeps
  // the texture in its file list when `keepInList`. Needs a current GL
  // context; false when the file cannot be read.
  bool GetTextureFromFile(const std::wstring& path, bool mipmaps, std::shared_ptr<zytl::gl::ZyTexture>& texture,
                          const FileTextureOptions& options, bool keepInList, bool reuseLoaded);
  // Drops the file list (its GL textures go in the current context).
  void ClearFileTextures();

 private:
  std::shared_ptr<ResourceManager> resourceManager_;
  std::shared_ptr<ResourcePool> resourcePool_;
  RendererSettings settings_;
  std::weak_ptr<RendererGLContext> ownContext_;
  std::shared_ptr<CanvasSurface> surface_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> drawingComposition_{false};
  mutable std::mutex mutex_;
  std::map<std::wstring, std::shared_ptr<zytl::gl::ZyTexture>> fileTextures_;
};

}  // namespace kavo::lumo::lib
