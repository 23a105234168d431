#pragma once
// The renderer library's factory: what the application calls to get the
// renderer it hands to the engine, with its canvas and composition-frame
// caches (registered with its resource manager) and the picture shown for
// offline media.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/lumofactory/FontFactory.h"

namespace kavo::project {
class AbstractLayer;
class FontCache;
}

namespace kavo::lumo {

namespace lib {
class Renderer;
}

struct LumoRendererOptions {
  // Shared by the renderer's GPU caches.
  int64_t cacheBudgetBytes = int64_t{1} << 30;
  // Pool of textures, render buffers and vertex buffers. Its limit is at
  // least the caches' budget plus the working room: what the caches hold
  // comes from the pool, and a frame's own canvases and the free list need
  // room beside it.
  int64_t poolLimitBytes = int64_t{1} << 30;
  int64_t poolWorkingRoomBytes = int64_t{512} << 20;
  int64_t poolFreeCapBytes = int64_t{256} << 20;
  int32_t poolMinimumSize = 16;
  // CPU copies of image pixels kept for re-uploads.
  int64_t pixelCacheBytes = int64_t{256} << 20;
  lib::RendererSettings settings;
  // Bit depth of new canvas textures: 1000 8-bit, 1001 half float, 1002
  // float.
  int32_t bitsPerChannel = 1000;
  // Texture size of the surface's first two canvases; the passes replace
  // them with the sizes they need.
  int32_t surfaceWidth = 256;
  int32_t surfaceHeight = 256;
  // CPU buffer that software video decoding writes one frame into: an 8-bit
  // UHD frame.
  int64_t decodeBufferBytes = int64_t{3840} * 2160 * 4;
  // The fonts of the renderer's text data; empty: the system's fonts.
  std::shared_ptr<project::FontCache> fontCache;
  // Most glyph outlines the text data keeps cached, over all fonts.
  int64_t glyphCacheBudget = kDefaultGlyphCacheBudget;
};

// A renderer with a new resource manager and pool, its pixel-data cache and
// its text data (a font over `options.fontCache`, no face open yet). Makes no
// GL call: GL objects appear when the renderer first draws, in the context
// current then.
std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options = {});

// Builds the renderer's GL members in the GL context current on the calling
// thread (the renderer's own): the canvas surface with its two framebuffers
// and its current and back canvases from the pool, the shader state with the
// canvas program table, the quad-list and polygon-list blend programs, the
// depth buffer copier, the mask compositor with its distance textures, the
// shadow-map renderer with its caster programs, draw states and shadow
// framebuffers, the depth-of-field renderer, the position and normal pass
// variants of the ambient-occlusion maps, the model-3D renderer with its map
// cache, batch-key table, lit programs and geometry programs (also the
// renderer's model depth pass), whether half-float and float render buffers
// can be multisampled, the world-grid record with its plane and axis
// programs, and the text data's unlit program
// (all programs compiled on first use, in the context current then); the
// timeline decoder state (prefetching and hardware decoding off, an empty
// prefetched-frame table) and the decode buffer.
// Call once, after
// CreateLumoRenderer; a renderer that has them already is left alone. A bad
// bit-depth code throws "Unsupported BPC" and GL failures throw
// ZyGLexception, with nothing stored.
void CreateLumoRendererGLMembers(lib::Renderer& renderer, const LumoRendererOptions& options = {});

// The user starts editing an element of `layer`: from now on its renders
// keep their stage pictures and restart just before that element. `stage` 2
// is mask `index`, 4 effect `index`, 1 the content. A negative stage takes
// the element from the changes the scene builder registered for the layer.
// False when the renderer has no canvas cache or there is nothing to edit.
bool BeginEditingLayerElement(lib::Renderer& renderer, const std::shared_ptr<project::AbstractLayer>& layer,
                              int32_t stage = -1, int32_t index = -1);

}  // namespace kavo::lumo
