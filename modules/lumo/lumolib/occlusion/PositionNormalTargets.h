#pragma once
// The targets the position and normal pass draws into for one receiving
// layer, and the steps that attach, pause and detach them. At quality 0-2
// the position and normal canvases are attached to the surface's
// framebuffer with a depth canvas; at quality 3 three multisample render
// buffers of the multisample framebuffer stand in, resolved at the end.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace zytl::gl {
class ZyRenderBuffer;
}

namespace kavo::lumo::lib {

class Renderer;

struct PositionNormalTargets {
  CanvasPtr position;  // RGBA32F: eye-space position and alpha
  CanvasPtr normal;    // RGBA16F: eye-space normal and alpha
  CanvasPtr depth;     // quality 0-2
  std::shared_ptr<zytl::gl::ZyRenderBuffer> colour0, colour1, depthBuffer;  // quality 3
  // Layer pictures are rendered here while the targets are paused.
  CanvasPtr scratch;
  int32_t quality = 2;
  // Between Begin/Resume and End.
  bool attached = false;
};

// Makes position and normal canvases of the surface's back-canvas texture
// size, sized like the back canvas at the targets' quality, and the scratch
// canvas of their logical size in the surface's bit depth ("Unsupported
// BPC" for another, before anything is made). The active texture stays
// bound on unit 0.
void MakePositionNormalCanvases(Renderer& renderer, PositionNormalTargets& targets);

// Makes the depth target, attaches everything and clears it: depth to 1,
// colour with the clear colour in force (transparent black at rest). Depth
// test on (GL_LEQUAL), both draw buffers, the viewport over the position
// canvas.
void BeginPositionNormalTargets(Renderer& renderer, PositionNormalTargets& targets);
// Attaches the same targets again without clearing.
void ResumePositionNormalTargets(Renderer& renderer, PositionNormalTargets& targets);
// Detaches them (one draw buffer, depth test off, the active canvas texture
// bound on unit 0); at quality 3 with `resolve` the render buffers are
// copied into the canvases. Nothing happens when they are not attached.
void EndPositionNormalTargets(Renderer& renderer, PositionNormalTargets& targets, bool resolve);

}  // namespace kavo::lumo::lib
