// A layer group seen through a lens: drawn into a scratch canvas while its
// depths fill the group's depth map, blurred by depth, and blended onto the
// destination as one quad.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

// Index of the table program that copies the back canvas into the multisample render buffer in
// ApplyGroupLensPass.
constexpr int32_t kLensCopyProgram = 3;

// Larger than the settings allow is clamped; compared as floats, as the
// canvases are.
int32_t ClampedToMaximum(int32_t size, int32_t maximum) {
  // Example: size 5000 against a maximum of 4096 gives 4096, while 3000 stays 3000.
  return static_cast<float>(size) > static_cast<float>(maximum) ? maximum : size;
}

// Ends what BeginMultisample started. Colour attachment 0 leaves the multisample frame buffer,
// which is unbound, and the surface's own frame buffer is bound again.
void EndMultisampleCopy(CanvasSurface& surface) {
  surface.MultisampleFrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
  surface.MultisampleFrameBuffer()->Unbind();
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
}

// Builds a new mode on each call, with opaque white and zero for the other arguments; it is used
// only for the group's final quad.
std::shared_ptr<TextureEnvMode> PlainWhiteMode() {
  auto mode = std::make_shared<TextureEnvMode>();
  TextureEnvMode::Construct(*mode, 0, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  return mode;
}

}  // namespace

// The lens runs only when there is a camera with depth of field, the renderer's third bool option
// is on, and the view mode is the composition camera. With the lens off nothing is drawn and the
// depth map is left as it is. With it on, a missing lens pass or canvas throws. A cancellation
// right after the depth-map render clears the depth map and skips the multisample copy.
void Renderer::ApplyGroupLensPass(CanvasSurface& surface, int32_t quality, const TriangleListVector& lists,
                                  std::pair<int32_t, int32_t> range, const std::shared_ptr<Camera>& camera,
                                  const std::shared_ptr<Canvas>& savedActive,
                                  const std::shared_ptr<DepthMap>& depthMap, const std::shared_ptr<Canvas>& ownCanvas,
                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                                  const std::shared_ptr<DepthTest>& depthTest) {
  const RendererSettings& settings = Settings();
  const bool lensOn = camera && settings.BoolOption3() && camera->HasDepthOfField() &&
                      settings.viewMode == ViewMode_CompositionCamera;
  if (lensOn) {
    if (!DepthOfField()) throw std::logic_error("Depth of field: the renderer has no lens pass");
    if (!ownCanvas) throw std::invalid_argument("Depth of field: no canvas for the lens");
    surface.AttachCanvas(ownCanvas);
    // The group's stored depths where its layers wrote them; the lists'
    // own depth elsewhere. (The layer picture would read as depth.)
    const CanvasPtr depth = depthMap ? depthMap->FrontLayer() : nullptr;
    DepthOfField()->RenderDepthMap(*this, surface, quality, *GetResourcePool(), ownCanvas, depth, lists, range,
                                   camera, depthTest);
  }
  if (lensOn && IsCancelled()) {
    if (depthMap) depthMap->Clear(*this, surface);
    return;
  }
  if (!lensOn) return;
  // Only a group drawn with a render buffer copies. The back canvas goes into the render buffer as
  // one textured strip, after a quad over the back texture's full size.
  if (renderBuffer) {
    ShaderState& state = *ShaderStateRef();
    const Canvas& back = *surface.BackCanvas();
    const zytl::gl::ZyTexture& backTexture = *back.Texture();
    surface.BeginMultisample(renderBuffer);
    DrawQuadWithProgram(0.0f, 0.0f, static_cast<int32_t>(backTexture.width), static_cast<int32_t>(backTexture.height),
                        state, 0.0f, 0.0f, 0.0f, 0.0f);
    glActiveTexture(GL_TEXTURE0);
    back.BindTexture();
    const auto matrix = zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(back.Width()),
                                                   static_cast<int32_t>(back.Height()),
                                                   static_cast<int32_t>(back.PixelWidth()),
                                                   static_cast<int32_t>(back.PixelHeight()), 1.0f);
    state.UseTableProgram(kLensCopyProgram, matrix, 0, 0);
    const float w = static_cast<float>(back.Width());
    const float h = static_cast<float>(back.Height());
    const float u = back.uExtent;
    const float v = back.vExtent;
    // Holds four vertices of (x, y, u, v) in strip order (0,0), (w,0), (0,h), (w,h). Positions
    // span the back canvas's logical size, while texture coordinates run only to uExtent and
    // vExtent.
    const float strip[16] = {0.0f, 0.0f, 0.0f, 0.0f, w, 0.0f, u, 0.0f, 0.0f, h, 0.0f, v, w, h, u, v};
    zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
    state.Release();
    back.UnbindTexture();
    // After the copy the surface's frame buffer is bound again. The caller's saved picture is
    // rebound as the texture, or the active canvas when none was passed.
    EndMultisampleCopy(surface);
    (savedActive ? savedActive : surface.ActiveCanvas())->BindTexture();
    zytl::gl::GLCheckRuntimeErrors();
  }
  // On the lens path the depth map is emptied after use, whether or not a copy ran.
  if (depthMap) depthMap->Clear(*this, surface);
}

// Draws lists first to second of one group into a scratch canvas, runs the lens pass on it, and
// puts the result on `destination` as a single quad of the head list. An invalid range or a head
// without material returns without drawing. A missing destination, surface or shader state throws.
// Each cancellation check returns early, and the scope guard still runs.
void DrawGroupWithDepthOfField(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                               const TriangleListVector& lists, std::pair<int32_t, int32_t> range,
                               const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                               const LayerGroupRecords& groupRecords, bool, bool multisample, int32_t width,
                               int32_t height, float pixelAspect, RenderLookupTables& lookup,
                               const std::shared_ptr<DepthMap>& depthMap, Renderer& renderer,
                               const std::shared_ptr<DepthTest>& depthTest, int32_t quality) {
  if (!destination) throw std::invalid_argument("Depth of field: no destination canvas");
  const int32_t first = range.first;
  if (first < 0 || range.second < first || static_cast<size_t>(first) >= lists.size() ||
      !lists[static_cast<size_t>(first)] || !lists[static_cast<size_t>(first)]->Material())
    return;
  const std::shared_ptr<TriangleList>& head = lists[static_cast<size_t>(first)];
  const std::shared_ptr<AbstractMaterial> material = head->Material();
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("Depth of field: the renderer has no canvas surface");
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  ScratchCanvasSet& set = renderer.ScratchCanvases();
  const RendererSettings& settings = renderer.Settings();
  // Logical sizes clamp negatives to zero, and texture sizes clamp to the settings' maxima and to
  // at least 1. Example: width 0 gives w = 0 and tw = 1. Width 8000 with a maximum of 4096 gives w
  // = 8000 and tw = 4096.
  const uint32_t w = static_cast<uint32_t>(std::max(width, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height, 0));
  const int32_t tw = std::max(1, ClampedToMaximum(width, settings.MaxWidth()));
  const int32_t th = std::max(1, ClampedToMaximum(height, settings.MaxHeight()));

  const CanvasPtr savedActive = surface.ActiveCanvas();
  // The active picture is unbound while the group draws. The guard binds whatever canvas is active
  // at exit, which is read then rather than taken from this saved pointer.
  savedActive->UnbindTexture();
  bool added = false;
  // Every way out binds the active picture again and empties the set.
  zytl::ScopeExit putBack([&] {
    // `added` turns true just before AddCanvases, so a throw inside it still clears the set.
    if (added) set.Clear();
    surface.ActiveCanvas()->BindTexture();
  });

  const uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
  // Asked of the pool at texture size tw×th with at-least sizing, then given the logical size w×h
  // at `quality`.
  const CanvasPtr own = MakePooledCanvas(renderer.GetResourcePool().get(), tw, th, format, SizeMode_AtLeast, GL_RGBA,
                                         GL_UNSIGNED_BYTE);
  own->SetSize(w, h, quality);
  if (renderer.IsCancelled()) return;

  // The scratch canvases take the own canvas's texture size: a logical size
  // beyond the maximum would ask the pool for more than the settings allow.
  added = true;
  set.AddCanvases(renderer.GetResourceManager(), tw, th, own->Texture()->InternalFormat(), quality);
  if (renderer.IsCancelled()) return;

  // Index 1 of the set is the scratch target. `at` throws if the set holds fewer than two
  // canvases.
  const CanvasPtr scratch = set.canvases.at(1);
  scratch->SetSize(w, h, quality);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  // The render buffer uses the settings' sample mode and the back canvas's format at texture size.
  // It is the one just appended to the set.
  if (multisample) {
    set.AddRenderBuffer(renderer.GetResourceManager(), static_cast<uint32_t>(settings.renderBufferSampleMode),
                        surface.BackCanvas()->Texture()->InternalFormat(), tw, th);
    renderBuffer = set.renderBuffers.back();
  }

  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // With a render buffer, a quad over its whole size is drawn under a transparent-black clear
  // colour before any layer is drawn.
  if (renderBuffer) {
    surface.BeginMultisample(renderBuffer);
    DrawQuadWithProgram(0.0f, 0.0f, renderBuffer->width, renderBuffer->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
    EndMultisampleCopy(surface);
  }
  if (renderer.IsCancelled()) return;
  surface.AttachCanvas(scratch);
  surface.DrawQuad(state);
  surface.AttachCanvas(scratch);

  if (renderer.IsCancelled()) return;
  // The layer picture stays the source while the scratch canvas is drawn
  // into.
  const CanvasPtr picture = surface.ActiveCanvas();
  surface.SetOverrideCanvas(picture);
  glActiveTexture(GL_TEXTURE0);
  picture->BindTexture();

  if (renderer.IsCancelled()) return;
  // The head material draws the whole range into the scratch canvas, filling `depthMap` for
  // `groupIndex` as it goes.
  material->DrawIntoComposition(scratch, depthMap, groupIndex, lists, first, range.second, camera, sceneCamera,
                                renderer, quality, pixelAspect, groupRecords, lookup, renderBuffer, depthTest, false);
  // The override picture is bound again after the draw, when one is set.
  if (surface.OverrideCanvas()) surface.OverrideCanvas()->BindTexture();

  if (renderer.IsCancelled()) return;
  renderer.ApplyGroupLensPass(surface, quality, lists, range, camera, savedActive, depthMap, own, renderBuffer,
                              depthTest);

  if (renderer.IsCancelled()) return;
  // The head list and its material's blend mode place the whole group's result on the destination
  // as one quad.
  surface.SwapCanvases();
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  DrawLayerQuad(destination, head, PlainWhiteMode(), static_cast<uint32_t>(material->BlendMode()), renderer, quality,
                1.0f, nullptr, false);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
