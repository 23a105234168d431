#pragma once
// The renderer library's factory: what the application calls to get the
// renderer it hands to the engine.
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
};

// A renderer with a new resource manager and pool. Makes no GL call: GL
// objects appear when the renderer first draws, in the context current then.
std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options = {});

}  // namespace kavo::lumo
