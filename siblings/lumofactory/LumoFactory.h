#pragma once
// The renderer library's factory: what the application calls to get the
// renderer it hands to the engine, with its canvas cache (registered with its
// resource manager) and the picture shown for offline media.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/renderer/RendererSettings.h"

namespace kavo::lumo {

namespace lib {
class Renderer;
}

struct LumoRendererOptions {
  // Shared by the renderer's GPU caches.
  int64_t cacheBudgetBytes = int64_t{1} << 30;
  // Pool of textures, render buffers and vertex buffers.
  int64_t poolLimitBytes = int64_t{1} << 30;
  int64_t poolFreeCapBytes = int64_t{256} << 20;
  int32_t poolMinimumSize = 16;
  lib::RendererSettings settings;
  // Bit depth of new canvas textures: 1000 8-bit, 1001 half float, 1002
  // float.
  int32_t bitsPerChannel = 1000;
  // Texture size of the surface's first two canvases; the passes replace
  // them with the sizes they need.
  int32_t surfaceWidth = 256;
  int32_t surfaceHeight = 256;
};

// A renderer with a new resource manager and pool. Makes no GL call: GL
// objects appear when the renderer first draws, in the context current then.
std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options = {});

// Builds the renderer's GL members in the GL context current on the calling
// thread (the renderer's own): the canvas surface with its two framebuffers
// and its current and back canvases from the pool, the shader state with the
// canvas program table, and the quad-list and polygon-list blend programs.
// Call once, after
// CreateLumoRenderer; a renderer that has them already is left alone. A bad
// bit-depth code throws "Unsupported BPC" and GL failures throw
// ZyGLexception, with nothing stored.
void CreateLumoRendererGLMembers(lib::Renderer& renderer, const LumoRendererOptions& options = {});

}  // namespace kavo::lumo
