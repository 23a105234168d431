// The base bodies that draw a layer's picture (the surface's active canvas)
// into the composition: the path choice, the flat and list draws, and the
// per-layer passes through the renderer's two scratch canvases.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/LitListDraw.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

// Program index handed to ShaderPass::DrawCanvas for the flat copy with no lists.
constexpr int32_t kCopyProgram = 3;

// A depth-of-field draw on a renderer set up without a lens: the layer is
// refused loudly rather than left out of the picture.
[[noreturn]] void MissingPass(const char* operation) {
  // Thrown as std::logic_error, so the caller sees the failure instead of a missing layer.
  throw std::logic_error(std::string(operation) +
                         " needs a depth-of-field renderer, which this renderer was set up without: "
                         "this 3D layer cannot be drawn");
}

// A list counts as carrying motion-blur samples exactly when its motionBlur option is nonzero.
bool CarriesPerVertexData(const TriangleList& list) { return list.Options().motionBlur != 0; }

bool InRange(const TriangleListVector& lists, int32_t index) {
  // Also rejects a null entry, so callers can dereference the list right after.
  return index >= 0 && static_cast<size_t>(index) < lists.size() && lists[static_cast<size_t>(index)];
}

}  // namespace

// Picks one draw path from the first list alone: its type, its kind, whether it carries samples,
// the view mode, the camera's depth of field and whether a multisample buffer was given.
void AbstractMaterial::DrawIntoComposition(const std::shared_ptr<Canvas>& destination,
                                           const std::shared_ptr<DepthMap>& depthMap, int32_t groupIndex,
                                           const TriangleListVector& lists, int32_t first, int32_t last,
                                           const std::shared_ptr<Camera>& camera,
                                           const std::shared_ptr<Camera>& sceneCamera, Renderer& renderer,
                                           int32_t quality, float pixelAspect, const LayerGroupRecords& groupRecords,
                                           RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                                           const std::shared_ptr<DepthTest>& depthTest, bool keepOverride) {
  // A cancelled render draws nothing, and the surface is left as it is.
  if (renderer.IsCancelled()) return;
  CanvasSurface& surface = *renderer.Surface();

  if (!destination || lists.empty()) {
    // Flat into the back canvas, the picture turned upside down.
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    const float u = surface.ActiveCanvas()->uExtent;
    const float v = surface.ActiveCanvas()->vExtent;
    // Four vertices of x, y, u, v. The row at y 0 reads the texture at vExtent and the row at y h
    // reads it at 0. For a 200 by 100 picture with both extents 1, (0,0) samples (0,1) and
    // (200,100) samples (1,0).
    const float strip[16] = {0.0f, 0.0f, 0.0f, v, w, 0.0f, u, v, 0.0f, h, 0.0f, 0.0f, w, h, u, 0.0f};
    ShaderPass::DrawCanvas(*surface.BackCanvas(), strip, 16, static_cast<uint32_t>(width_),
                           static_cast<uint32_t>(height_), quality, *renderer.ShaderStateRef(), kCopyProgram, false);
    return;
  }
  // An invalid or null first list means nothing is drawn.
  if (!InRange(lists, first)) return;
  const TriangleList& e = *lists[static_cast<size_t>(first)];
  const bool blurOn = renderer.MotionBlur()->IsEnabled();
  const RendererSettings& settings = renderer.Settings();
  const bool compositionView = settings.viewMode == ViewMode_CompositionCamera;
  // The motion-blur path needs all three: blur enabled, samples on the list, and the composition
  // camera view.
  const bool mb = blurOn && CarriesPerVertexData(e) && compositionView;

  if (e.Type() == TriangleListType_Flat) {
    // A flat list goes through scratch canvases only when it carries samples, blur is on and its
    // kind is not 1. Every other flat list is drawn directly.
    if (!CarriesPerVertexData(e) || !blurOn || e.Kind() == 1) {
      Draw2D(destination, lists, first, last, blendMode_, renderer, quality, pixelAspect, renderBuffer);
    } else {
      DrawWithScratchCanvases(width_, height_, destination, groupIndex, lists, first, last, nullptr, nullptr,
                              blendMode_, renderer, quality, pixelAspect, groupRecords, lookup, renderBuffer);
    }
    return;
  }
  // Lists of any other type are not drawn here.
  if (e.Type() != TriangleListType_3D && e.Type() != TriangleListType_Model3D) return;

  // A list without a material gets -1, which counts as drawing its own quad.
  const int32_t materialKind = e.Material() ? e.Material()->Kind() : -1;
  const bool ownQuad = materialKind != MaterialKind_Model3D && materialKind != MaterialKind_Effect3DLayer;
  // Depth of field needs the third boolean option, a camera with depth of field, the composition
  // view, a kind 0 list and a material that draws its own quad.
  if (settings.BoolOption3() && camera && camera->HasDepthOfField() && compositionView && e.Kind() == 0 &&
      ownQuad) {
    DrawWithDepthOfField(width_, height_, destination, depthMap, groupIndex, lists, first, last, camera, sceneCamera,
                         blendMode_, renderer, quality, pixelAspect, groupRecords, lookup, renderBuffer);
  } else if ((mb && e.Kind() == 0) || (renderBuffer && e.Kind() == 0 && ownQuad && e.Type() != TriangleListType_3D)) {
    DrawWithScratchCanvases(width_, height_, destination, groupIndex, lists, first, last, camera, sceneCamera,
                            blendMode_, renderer, quality, pixelAspect, groupRecords, lookup, renderBuffer);
  } else if (mb && e.Kind() == 1) {
    // Kind 1 lists with motion blur go to the lit polygon draw instead of the scratch canvases.
    DrawLitPolygonLists(destination, groupIndex, lists, first, last, camera, blendMode_, renderer, quality,
                        groupRecords, lookup, renderBuffer, depthTest, pixelAspect, keepOverride);
  } else {
    // A 3D layer's picture covers each pixel by its area through the lit
    // programs at quality 3 too, straight into the frame: the pixels it
    // shares with the layers beside it and with the other pieces of it
    // that another layer's plane cut off (drawn in runs of their own) are
    // filled whole, where samples resolved run by run would be blended.
    const bool wholePixels = e.Kind() == 0 && ownQuad && e.Type() == TriangleListType_3D;
    // A null render buffer sends the draw straight into the destination rather than through
    // multisampling.
    Draw3D(width_, height_, destination, groupIndex, lists, first, last, camera, blendMode_, renderer, quality,
           groupRecords, lookup, wholePixels ? nullptr : renderBuffer, depthTest, pixelAspect, keepOverride);
  }
}

void AbstractMaterial::Draw2D(const std::shared_ptr<Canvas>& destination, const TriangleListVector& lists,
                              int32_t first, int32_t last, int32_t blendMode, Renderer& renderer, int32_t quality,
                              float pixelAspect, const RenderBufferPtr& renderBuffer) {
  // Cancellation is checked in each draw entry point, so calling one directly also honours it.
  if (renderer.IsCancelled()) return;
  // Moving polygon lists come here with their samples: averaged, as a
  // moving picture's are, rather than drawn over each other.
  if (renderer.MotionBlur()->IsEnabled() && InRange(lists, first) &&
      CarriesPerVertexData(*lists[static_cast<size_t>(first)])) {
    // DrawSamplesAveraged chooses the target, mode and buffer for each pass, and the lambda passes
    // them through unchanged to DrawLayerLists.
    DrawSamplesAveraged(destination, static_cast<uint32_t>(blendMode), renderer, quality, renderBuffer,
                        [&](const std::shared_ptr<Canvas>& target, int32_t mode, const RenderBufferPtr& buffer) {
                          DrawLayerLists(target, lists, first, last, static_cast<uint32_t>(mode), renderer, quality,
                                         pixelAspect, buffer);
                        });
    return;
  }
  DrawLayerLists(destination, lists, first, last, static_cast<uint32_t>(blendMode), renderer, quality, pixelAspect,
                 renderBuffer);
}

void AbstractMaterial::Draw3D(int32_t, int32_t, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                              const TriangleListVector& lists, int32_t first, int32_t last,
                              const std::shared_ptr<Camera>& camera, int32_t blendMode, Renderer& renderer,
                              int32_t quality, const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                              const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                              float pixelAspect, bool keepOverride) {
  if (renderer.IsCancelled()) return;
  // The width and height arguments are not used by the base body.
  DrawLitLists(destination, groupIndex, lists, first, last, camera, blendMode, renderer, quality, groupRecords, lookup,
               renderBuffer, depthTest, pixelAspect, keepOverride);
}

void AbstractMaterial::DrawPrimitive(int32_t, int32_t, int32_t, int32_t, const std::shared_ptr<Canvas>& destination,
                                     int32_t groupIndex, const TriangleListVector& lists, int32_t first, int32_t last,
                                     const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                     float pixelAspect, const LayerGroupRecords& groupRecords,
                                     RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                                     const std::shared_ptr<Canvas>& target) {
  if (renderer.IsCancelled()) return;
  // The lit path needs a valid first list of the plain 3D type and a camera.
  const bool lit3D = InRange(lists, first) && lists[static_cast<size_t>(first)]->Type() == TriangleListType_3D && camera;
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  // With a multisample buffer, a full-size quad with four zero values is drawn into it, and then
  // the surface's own frame buffer is bound again for what follows.
  if (renderBuffer) {
    surface.BeginMultisample(renderBuffer);
    DrawQuadWithProgram(0.0f, 0.0f, renderBuffer->width, renderBuffer->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
    surface.MultisampleFrameBuffer()->Unbind();
    surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  } else {
    // Without a buffer, the quad is drawn into the destination instead.
    surface.AttachCanvas(destination);
    surface.DrawQuad(state);
    surface.AttachCanvas(destination);
  }
  // The target is cleared and receives the draw. Motion-blur samples add up
  // there, each at its share, so that the layer composited from it is their
  // average: drawn over each other they would compound into a translucent
  // layer even where every sample covers it.
  surface.AttachCanvas(target);
  surface.DrawQuad(state);
  const bool samples = renderer.MotionBlur()->IsEnabled() && InRange(lists, first) &&
                       CarriesPerVertexData(*lists[static_cast<size_t>(first)]);
  // Samples use the accumulating mode so that their shares add up; a single picture uses the mode
  // meant for a freshly cleared target.
  const int32_t mode = samples ? kBlendAccumulateSamples : kBlendIntoClearedTarget;
  if (lit3D) {
    // No depth test and keepOverride false: this draw only fills the target.
    DrawLitLists(destination, groupIndex, lists, first, last, camera, mode, renderer, quality, groupRecords, lookup,
                 renderBuffer, nullptr, pixelAspect, false);
  } else {
    // The size and shift arguments are not used by the base body; the lists are drawn at their own
    // geometry.
    DrawLayerLists(destination, lists, first, last, static_cast<uint32_t>(mode), renderer, quality, pixelAspect,
                   renderBuffer);
  }
  // The target is left attached so the caller's next steps read or write it.
  surface.AttachCanvas(target);
}

void AbstractMaterial::DrawWithScratchCanvases(int32_t, int32_t, const std::shared_ptr<Canvas>& destination,
                                               int32_t groupIndex, const TriangleListVector& lists, int32_t first,
                                               int32_t last, const std::shared_ptr<Camera>& camera,
                                               const std::shared_ptr<Camera>& sceneCamera, int32_t blendMode,
                                               Renderer& renderer, int32_t quality, float,
                                               const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                               const RenderBufferPtr& renderBuffer) {
  // The pixel aspect argument is dropped; the shared loop always draws at aspect 1.
  DrawThroughScratchCanvases(false, destination, nullptr, groupIndex, lists, first, last, camera, sceneCamera,
                             blendMode, renderer, quality, groupRecords, lookup, renderBuffer);
}

void AbstractMaterial::DrawWithDepthOfField(int32_t, int32_t, const std::shared_ptr<Canvas>& destination,
                                            const std::shared_ptr<DepthMap>& depthMap, int32_t groupIndex,
                                            const TriangleListVector& lists, int32_t first, int32_t last,
                                            const std::shared_ptr<Camera>& camera,
                                            const std::shared_ptr<Camera>& sceneCamera, int32_t blendMode,
                                            Renderer& renderer, int32_t quality, float,
                                            const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                            const RenderBufferPtr& renderBuffer) {
  // Same loop with the lens pass on; it needs the depth map to do more than a plain scratch draw.
  DrawThroughScratchCanvases(true, destination, depthMap, groupIndex, lists, first, last, camera, sceneCamera,
                             blendMode, renderer, quality, groupRecords, lookup, renderBuffer);
}

void AbstractMaterial::DrawThroughScratchCanvases(bool depthOfField, const std::shared_ptr<Canvas>& destination,
                                                  const std::shared_ptr<DepthMap>& depthMap, int32_t groupIndex,
                                                  const TriangleListVector& lists, int32_t first, int32_t last,
                                                  const std::shared_ptr<Camera>& camera,
                                                  const std::shared_ptr<Camera>& sceneCamera, int32_t blendMode,
                                                  Renderer& renderer, int32_t quality,
                                                  const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                                  const RenderBufferPtr& renderBuffer) {
  if (renderer.IsCancelled()) return;
  // Thrown as std::invalid_argument; the scratch canvases are sized from the destination, so a
  // null one cannot proceed.
  if (!destination) throw std::invalid_argument("Layer draw: no destination canvas");
  // The lens pass needs the lens renderer.
  DepthOfFieldRenderer* lens = renderer.DepthOfField().get();
  // Checked up front only when a depth map is given. Without one, the lens is needed only for
  // plain 3D lists, which is checked in the loop.
  if (depthOfField && depthMap && !lens) MissingPass("DepthOfFieldRenderer::RenderLayer");

  CanvasSurface& surface = *renderer.Surface();
  ScratchCanvasSet& set = renderer.ScratchCanvases();
  // The lens pass takes the set as it is, unless it lacks two canvases.
  if (depthOfField ? set.canvases.size() < 2 : set.canvases.size() != 2) {
    const Canvas& active = *surface.ActiveCanvas();
    active.UnbindTexture();
    set.Clear();
    const zytl::gl::ZyTexture& backTexture = *surface.BackCanvas()->texture;
    set.AddCanvases(renderer.GetResourceManager(), backTexture.width, backTexture.height,
                    InternalFormatForBitsPerChannel(surface.BitsPerChannel()), quality);
    active.BindTexture();
  }
  // s1 receives each list's draw and then serves as the picture for the composite; s2 is handed to
  // DrawPrimitive as its destination.
  const CanvasPtr s1 = set.canvases[0];
  const CanvasPtr s2 = set.canvases[1];
  s1->SetSize(destination->width, destination->height, quality);
  s2->SetSize(destination->width, destination->height, quality);

  RenderBufferPtr scratchBuffer;
  if (renderBuffer) {
    // The multisample buffer is made once, at s1's texture size, and reused on later calls.
    if (set.renderBuffers.empty()) {
      set.AddRenderBuffer(renderer.GetResourceManager(), static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode),
                          InternalFormatForBitsPerChannel(surface.BitsPerChannel()), s1->texture->width,
                          s1->texture->height);
    }
    scratchBuffer = set.renderBuffers.front();
  }

  // Kept so that every list after the first can be drawn from the layer's own picture again.
  const CanvasPtr picture = surface.ActiveCanvas();
  // Without an effect chain (or one stopped before its first effect) the
  // picture keeps its own size and grows by nothing.
  int32_t pictureWidth = width_, pictureHeight = height_, growLeft = 0, growBottom = 0;
  if (!postFilterSizes_.empty()) {
    const PostFilteredDimension& lastSize = *postFilterSizes_.back();
    pictureWidth = lastSize.Width;
    pictureHeight = lastSize.Height;
    growLeft = lastSize.GrowLeft;
    growBottom = lastSize.GrowBottom;
  }
  const MotionBlurRenderer& blur = *renderer.MotionBlur();

  // The range is clamped to the vector, so a negative first or an oversized last is tolerated.
  for (int32_t i = std::max(first, 0); i <= last && static_cast<size_t>(i) < lists.size(); ++i) {
    if (renderer.IsCancelled()) break;
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(i)];
    if (!list) continue;
    // Model3D materials draw each list as it is; every other kind builds a projected piece of it.
    std::shared_ptr<TriangleList> quad = list;
    if (kind_ != MaterialKind_Model3D) {
      PrimitiveGeometry geometry = list->Geometry();
      // A piece of a layer that another layer's plane cut keeps its own
      // outline: as the whole quad it would cover what lies beyond the cut
      // (the clipped depth below masks no colour, and the lens pass draws
      // the whole picture it is given).
      if (list->HalfPlanes().empty()) {
        QuadCornerList corners = QuadCorners();
        geometry.SetCorners(corners.data());
      }
      // The piece keeps the list's half planes whether or not its corners were replaced.
      quad = MakeTriangleListPiece(*list, geometry, list->HalfPlanes());
      if (camera && sceneCamera && sceneCamera->Frustum()) {
        // Projected only when both cameras exist and the scene camera has a frustum.
        quad->Geometry().Project(*sceneCamera->Frustum(), quad->OrientationUpMode(), quad->OrientationKind(), 1);
      }
      // With blur on, the piece's vertices are refreshed for each sample of the camera.
      if (blur.IsEnabled() && CarriesPerVertexData(*quad)) quad->UpdateVertices(1, camera, blur.samples);
    }

    // Drawn at pixel aspect 1, using the effect chain's final size and growth, into s1.
    DrawPrimitive(pictureWidth, pictureHeight, growLeft, growBottom, s2, groupIndex, {quad}, 0, 0, camera, renderer,
                  quality, 1.0f, groupRecords, lookup, scratchBuffer, s1);
    if (depthOfField && depthMap && camera) {
      // The layers before this one keep their depth in the back layer; the
      // front one gets it back and then this layer's depth over it.
      depthMap->SwapLayers();
      surface.Detach(false);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      AttachDepthTarget(depthMap->FrontLayer()->texture, renderer, depthMap->BackLayer()->texture,
                        *surface.MultisampleFrameBuffer());
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      surface.AttachActiveCanvas();
      // This layer's depth goes into the front layer just before the lens pass reads it.
      depthMap->RenderLayerDepth(renderer, quad, camera);
      lens->RenderLayer(renderer, surface, quality, *renderer.GetResourcePool(), destination, depthMap->BackLayer(),
                        s1, depthMap->FrontLayer(), quad, list->HalfPlanes(), camera);
    } else if (!depthOfField && list->Type() == TriangleListType_3D && camera) {
      // The non-lens path still needs the lens renderer to draw the clipped depth of a plain 3D
      // list.
      if (!lens) MissingPass("DepthOfFieldRenderer::DrawClippedDepth");
      const int32_t w = static_cast<int32_t>(s1->PixelWidth());
      const int32_t h = static_cast<int32_t>(s1->PixelHeight());
      surface.AttachCanvas(s1);
      lens->DrawClippedDepth(renderer.Settings().PluginContextFlag(), renderer.IsMultiThreaded(), *renderer.ShaderStateRef(), w,
                             h, quad, list->HalfPlanes(), *camera, 5.0f, false);
      surface.AttachCanvas(s1);
    }

    // DrawLayerQuad then reads s1 as the layer's picture instead of the original active canvas.
    surface.SetOverrideCanvas(s1);
    std::shared_ptr<TextureEnvMode> mode = TextureEnvMode::Create(0);
    // Other kinds use texture mode 0; text boxes and Model3D take the list's own mode.
    if (kind_ == MaterialKind_TextBox || kind_ == MaterialKind_Model3D) mode = list->TextureMode();
    DrawLayerQuad(destination, list, mode, static_cast<uint32_t>(blendMode), renderer, quality, 1.0f, nullptr,
                  false);
    if (depthOfField && depthMap && camera) {
      // The second swap puts the layers back, and the clipped depth then records this piece for
      // the layers drawn after it.
      depthMap->SwapLayers();
      depthMap->RenderClippedLayerDepth(renderer, quad, list->HalfPlanes(), camera);
    }

    // After the last list, s1 stays the override canvas; before any other list, the original
    // picture is restored.
    const bool more = i < last && static_cast<size_t>(i) + 1 < lists.size();
    if (more) {
      surface.SetOverrideCanvas(picture);
      if (depthOfField) surface.AttachCanvas(destination);
    }
    // Flushed and checked for GL errors after each list, not once per call.
    glFlush();
    zytl::gl::GLCheckRuntimeErrors();
  }
}

}  // namespace kavo::lumo::lib
