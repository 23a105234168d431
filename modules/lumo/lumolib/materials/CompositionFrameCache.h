#pragma once
// Finished composition frames as 8-bit canvases, so that a frame drawn once
// is served again without collection or draws (a composition nested twice,
// a plug-in asking for the frame being drawn). A member of the renderer,
// registered with its resource manager, which limits and clears it; beyond
// its limit the least recently used frames go (see CanvasMapCache). The
// application clears the cache when the project changes.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/CanvasMapCache.h"

namespace kavo::project {
class Project;
}

namespace kavo::lumo::lib {

class Canvas;
class Renderer;
class TriangleList;

using CompositionFrameKey = std::wstring;

class ResourceManager;

class CompositionFrameCache : public CanvasMapCache {
 public:
  CompositionFrameCache() = default;
  ~CompositionFrameCache() override;

  // Registers with `manager` (held weakly), leaving an earlier one.
  void RegisterWith(const std::shared_ptr<ResourceManager>& manager);

  // The owner's ID text (a grade layer's own list ID, a composition's asset
  // ID; empty for other materials and for a composition whose project is
  // gone), the frame in decimal, "Source", then the quality index and the
  // settings identifier: a frame drawn at another quality or for other
  // render settings is another entry.
  static CompositionFrameKey MakeKey(const std::shared_ptr<kavo::project::Project>& project, int32_t frame,
                                     const std::shared_ptr<TriangleList>& list, int32_t quality,
                                     const zytl::ZyID& settingsID);

  // A share of the stored canvas; empty on a miss, and for a frame drawn
  // before the project's last edit (project::EditCount): an application's
  // change shows on the next frame drawn. Changes nothing.
  std::shared_ptr<Canvas> Find(int32_t frame, Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                               int32_t quality) const;
  // Copies the surface's back canvas (the finished frame) into a new 8-bit
  // canvas of its texture size and stores it, as drawn at `drawnAt` (the
  // edit count when its drawing began; kNow: the count now). A frame an
  // edit has passed since is not stored; a key already present keeps its
  // first canvas. A frame larger than the whole limit is not copied. Ends
  // with the surface bound and its canvases attached.
  static constexpr uint64_t kNow = ~uint64_t{0};
  void Store(int32_t frame, Renderer& renderer, const std::shared_ptr<TriangleList>& list, int32_t quality,
             uint64_t drawnAt = kNow);

  // Frames of the composition with `id` are no longer stored (the null ID:
  // every frame is again). For an export: its own frames are never asked
  // for again (no composition shows itself), and the copy is a full-frame
  // pass and a texture every frame.
  void SetUnstoredComposition(const zytl::ZyID& id);

 private:
  std::wstring unstored_;  // the identifier's text, a prefix of its keys
};

}  // namespace kavo::lumo::lib
