/*
 * Blends the surface's active canvas, which is the layer picture, onto a destination canvas
 * through the renderer's quad blend programs. BlendedDraw holds the renderer's surface, blend
 * program set and shader state, and runs the shared sequence. CompositeCanvas opens the bracket,
 * an emitter fills the vertex buffer, DrawFlat draws it into the back canvas, and BlitAndDraw
 * closes the bracket, also when an exception unwinds. DrawLayerQuad emits one flat quad, and
 * DrawLayerLists emits a range of existing triangle lists. DrawSamplesAveraged adds samples into a
 * float canvas and then hands that canvas to DrawLayerQuad as the surface's override canvas.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using RenderBufferPtr = std::shared_ptr<zytl::gl::ZyRenderBuffer>;

// The blend programs get both sizes for each side: the canvas's pixel area here, and its texture's
// allocated width and height in TextureSize.
BlendDrawSize PixelSize(const Canvas& canvas) {
  return {static_cast<int32_t>(canvas.pixelWidth), static_cast<int32_t>(canvas.pixelHeight)};
}

BlendDrawSize TextureSize(const Canvas& canvas) { return {canvas.texture->width, canvas.texture->height}; }

// A list's picture size after its effect chain: the last post-filter size,
// else the material's own.
void MaterialSize(const AbstractMaterial& material, int32_t& width, int32_t& height) {
  // Only the last post-filter entry counts, because it is the size after the whole chain.
  if (!material.PostFilterSizes().empty()) {
    width = material.PostFilterSizes().back()->Width;
    height = material.PostFilterSizes().back()->Height;
  } else {
    width = material.Width();
    height = material.Height();
  }
}

// What both draws share: the bracket around the emission and the draw.
class BlendedDraw {
 public:
  // Throws invalid_argument without a destination texture, and logic_error when the renderer lacks
  // a surface, program set or shader state. The width and height are the destination's logical
  // size, copied once here.
  BlendedDraw(const std::shared_ptr<Canvas>& destination, uint32_t blendMode, Renderer& renderer, int32_t quality,
              const RenderBufferPtr& renderBuffer)
      : destination_(destination),
        mode_(static_cast<int32_t>(blendMode)),
        renderer_(renderer),
        quality_(quality),
        renderBuffer_(renderBuffer) {
    if (!destination_ || !destination_->texture) throw std::invalid_argument("Layer draw: no destination canvas");
    surface_ = renderer.Surface();
    set_ = renderer.QuadBlendPrograms();
    state_ = renderer.ShaderStateRef();
    if (!surface_ || !set_ || !state_) throw std::logic_error("Layer draw: the renderer has no GL members");
    width_ = destination_->width;
    height_ = destination_->height;
  }

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  CanvasSurface& Surface() { return *surface_; }
  std::vector<float>& Vertices() { return vertices_; }

  // Opens the bracket and runs `emit` (which fills Vertices() and returns
  // their number), draws them unless cancelled, and closes the bracket
  // whatever happened.
  template <class Emit>
  void Run(float pixelAspect, Emit&& emit) {
    // The multisampled path is taken exactly when a render buffer was passed.
    const bool multisample = static_cast<bool>(renderBuffer_);
    // The bracket opens before the guard is made, so Close only ever runs for a bracket that was
    // opened.
    surface_->CompositeCanvas(mode_, destination_, width_, height_, quality_, *state_, *set_, multisample, nullptr);
    // If emit or DrawFlat throws, the guard still closes the bracket, so the surface is never left
    // half composited.
    zytl::ScopeExit close([&] { Close(multisample); });
    if (multisample) surface_->BeginMultisample(renderBuffer_);

    // In-place blend modes read the destination sizes from the back canvas rather than the
    // destination. All sizes are taken before emit runs.
    const bool inPlace = set_->IsInPlace(kBlendProgramGroupQuads, mode_);
    const Canvas& back = *surface_->BackCanvas();
    const Canvas& destinationSizes = inPlace ? back : *destination_;
    const BlendDrawSize destinationPixels = PixelSize(destinationSizes);
    const BlendDrawSize destinationTexture = TextureSize(destinationSizes);
    const Canvas& active = *surface_->ActiveCanvas();
    const BlendDrawSize sourcePixels = PixelSize(active);
    const BlendDrawSize sourceTexture = TextureSize(active);

    // A count of 0 skips the draw; DrawLayerLists returns 0 with an empty buffer when it is
    // cancelled mid-emission.
    const int count = emit();
    if (count != 0 && !renderer_.IsCancelled()) {
      Canvas& target = *surface_->BackCanvas();
      // The back canvas is resized before the projection is built, because the projection reads
      // the canvas's pixel width and height.
      target.SetSize(width_, height_, quality_);
      // Maps the logical width × height onto the target's pixels, corrected by pixelAspect.
      const Matrix4 projection =
          zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(width_), static_cast<int32_t>(height_),
                                     static_cast<int32_t>(target.pixelWidth),
                                     static_cast<int32_t>(target.pixelHeight), pixelAspect);
      const GLenum textureTarget = target.TextureTarget();
      glEnable(textureTarget);
      GLCheckRuntimeErrors();
      set_->DrawFlat(renderer_, projection, Matrix4(), vertices_.data(), count, GL_TRIANGLES, sourcePixels,
                     sourceTexture, destinationPixels, destinationTexture, mode_, multisample);
      glDisable(textureTarget);
      GLCheckRuntimeErrors();
    }
    // On the normal path the guard is dismissed and Close is called directly, so the bracket
    // closes exactly once.
    close.Dismiss();
    Close(multisample);
  }

 private:
  void Close(bool multisample) { surface_->BlitAndDraw(mode_, *set_, destination_, multisample, nullptr, false); }

  std::shared_ptr<Canvas> destination_;
  int32_t mode_;
  Renderer& renderer_;
  int32_t quality_;
  RenderBufferPtr renderBuffer_;
  std::shared_ptr<CanvasSurface> surface_;
  std::shared_ptr<BlendProgramSet> set_;
  std::shared_ptr<ShaderState> state_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<float> vertices_;
};

}  // namespace

namespace {

// Half a texel past the picture's border, where its fade ends; drawn
// multisampled, a whole target pixel past it, so that every sample of a
// pixel the fade reaches is covered.
PictureEdgeOutset LayerEdgeOutset(const Canvas& picture, const Canvas& target, int32_t width, bool multisampled) {
  // The default outset comes from the picture's own pixel size.
  PictureEdgeOutset outset = HalfTexelOutset(picture.pixelWidth, picture.pixelHeight);
  // The width > 0 test guards the division. Example: a target 3840 pixels wide over width 1920
  // gives 2 pixels per unit, so the one-pixel outset is half a unit.
  if (multisampled && width > 0) {
    outset.pixels = 1.0f;
    outset.pixelsPerUnit = static_cast<float>(target.pixelWidth) / static_cast<float>(width);
  }
  return outset;
}

}  // namespace

void DrawLayerQuad(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& list,
                   const std::shared_ptr<TextureEnvMode>& textureMode, uint32_t blendMode, Renderer& renderer,
                   int32_t quality, float pixelAspect, const RenderBufferPtr& renderBuffer, bool effectOffset) {
  // Returning before the BlendedDraw is made leaves the surface untouched; no bracket is opened.
  if (renderer.IsCancelled()) return;
  BlendedDraw draw(destination, blendMode, renderer, quality, renderBuffer);
  const int32_t w = static_cast<int32_t>(draw.Width());
  const int32_t h = static_cast<int32_t>(draw.Height());
  // No list means no owner: this is how DrawSamplesAveraged calls it. The quad then covers the
  // destination at pixel aspect 1.
  const AbstractMaterial* owner = list ? list->Material().get() : nullptr;

  // The quad covers the destination, or the picture after its effect chain
  // moved by the chain's growth to the left and below.
  float quadWidth = static_cast<float>(w);
  float quadHeight = static_cast<float>(h);
  Matrix4 world;
  // Example: a 1920×1080 picture whose last post-filter entry is 1940×1120 with GrowLeft 10 and
  // GrowBottom 20 gives a 1940×1120 quad whose corner lies at (-10, -20).
  if (effectOffset && owner) {
    int32_t ew = 0, eh = 0;
    MaterialSize(*owner, ew, eh);
    quadWidth = static_cast<float>(ew);
    quadHeight = static_cast<float>(eh);
    if (!owner->PostFilterSizes().empty()) {
      const PostFilteredDimension& last = *owner->PostFilterSizes().back();
      world.Translate(-static_cast<float>(last.GrowLeft), -static_cast<float>(last.GrowBottom), 0.0f);
    }
  }
  // The two lower corners come first, then the two upper ones.
  Point3 corners[4] = {{0.0f, 0.0f, 0.0f}, {quadWidth, 0.0f, 0.0f}, {0.0f, quadHeight, 0.0f},
                       {quadWidth, quadHeight, 0.0f}};

  TriangleListDescription description;
  description.geometry = PrimitiveGeometry(0, corners, Matrix4(), world, {}, 0.0f);
  description.type = TriangleListType_Flat;
  TriangleListSharedRecords shared;
  shared.textureMode = textureMode;
  // The quad's material is a transparent solid of the destination's logical size.
  // EmitQuadTriangles reads its width and height.
  shared.material = CreateSolidMaterial(w, h, kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false),
                                        owner ? owner->PixelAspect() : 1.0, {});
  shared.materialProperties = MaterialProperties::Create();
  TriangleListVertexOptions options;  // only the visible byte set
  const std::shared_ptr<TriangleList> quad = MakeSharedTriangleList(description, shared, options);
  // The emitters' 10-float layout needs a texture mode: a plain texture.
  const std::shared_ptr<TextureEnvMode> mode = textureMode ? textureMode : TextureEnvMode::Create(0);

  draw.Vertices().reserve(66);
  draw.Run(pixelAspect, [&] {
    CanvasSurface& surface = draw.Surface();
    const Canvas& back = *surface.BackCanvas();
    // Sets the viewport for the emission's pixel tests.
    zytl::gl::PixelOrthoMatrix(w, h, static_cast<int32_t>(back.pixelWidth), static_cast<int32_t>(back.pixelHeight),
                               1.0f);
    const Canvas& active = *surface.ActiveCanvas();
    // Writes into the draw's vertex buffer and returns the vertex count that Run draws. The active
    // canvas's u and v extents bound the texture coordinates.
    return quad->Geometry().EmitQuadTriangles(
        renderer.Settings().linearColor, renderer.IsMultiThreaded(), static_cast<int32_t>(back.pixelWidth),
        static_cast<int32_t>(back.pixelHeight), active.uExtent, active.vExtent, draw.Vertices(),
        quad->Material()->Width(), quad->Material()->Height(), mode.get(),
        LayerEdgeOutset(active, back, w, renderBuffer != nullptr));
  });
}

void DrawLayerLists(const std::shared_ptr<Canvas>& destination, const std::vector<std::shared_ptr<TriangleList>>& lists,
                    int32_t first, int32_t last, uint32_t blendMode, Renderer& renderer, int32_t quality,
                    float pixelAspect, const RenderBufferPtr& renderBuffer) {
  // Cancellation before the start opens no bracket.
  if (renderer.IsCancelled()) return;
  BlendedDraw draw(destination, blendMode, renderer, quality, renderBuffer);
  const int32_t w = static_cast<int32_t>(draw.Width());
  const int32_t h = static_cast<int32_t>(draw.Height());
  // Indices outside the vector are not drawn.
  const int32_t begin = std::max(first, 0);
  // The subtraction is done in 64 bits, so an empty vector gives -1 rather than wrapping.
  const int32_t end = std::min<int64_t>(last, static_cast<int64_t>(lists.size()) - 1);
  // Room is reserved only for a non-empty range.
  if (end >= begin) draw.Vertices().reserve(static_cast<size_t>(end - begin + 1) * 66);

  draw.Run(pixelAspect, [&] {
    CanvasSurface& surface = draw.Surface();
    const Canvas& back = *surface.BackCanvas();
    const Matrix4 projection = zytl::gl::PixelOrthoMatrix(w, h, static_cast<int32_t>(back.pixelWidth),
                                                          static_cast<int32_t>(back.pixelHeight), pixelAspect);
    const Canvas& active = *surface.ActiveCanvas();
    const RendererSettings& settings = renderer.Settings();
    MotionBlurRenderer& blur = *renderer.MotionBlur();
    // Only the first list in the range decides between per-canvas and quad emission for the whole
    // range.
    const bool perVertex = end >= begin && lists[begin] && lists[begin]->Options().motionBlur != 0;
    std::vector<float>& out = draw.Vertices();
    int count = 0;
    for (int32_t i = begin; i <= end; ++i) {
      // When cancelled mid-loop, the buffer is cleared and 0 is returned. Run then skips the draw
      // but still closes the bracket.
      if (renderer.IsCancelled()) {
        out.clear();
        return 0;
      }
      TriangleList* list = lists[i].get();
      // Null entries in the range are skipped without ending the loop.
      if (!list) continue;
      if (blur.IsEnabled() && perVertex) {
        // Lists without a texture mode would write a shorter vertex.
        if (!list->TextureMode()) continue;
        // Per-canvas emission uses the motion blur's sample count and adaptivity, plus the
        // projection built above.
        count += list->EmitTrianglesPerCanvas(settings.linearColor, blur.IsAdaptive(), renderer.IsMultiThreaded(),
                                              blur.samples, projection, w, h, active.uExtent, active.vExtent, out,
                                              LayerEdgeOutset(active, back, w, renderBuffer != nullptr));
      } else {
        // A list without a material is emitted with a 0×0 size.
        int32_t mw = 0, mh = 0;
        if (list->Material()) MaterialSize(*list->Material(), mw, mh);
        const std::shared_ptr<TextureEnvMode> mode =
            list->TextureMode() ? list->TextureMode() : TextureEnvMode::Create(0);
        count += list->Geometry().EmitQuadTriangles(settings.linearColor, renderer.IsMultiThreaded(),
                                                    static_cast<int32_t>(back.pixelWidth),
                                                    static_cast<int32_t>(back.pixelHeight), active.uExtent,
                                                    active.vExtent, out, mw, mh, mode.get(),
                                                    LayerEdgeOutset(active, back, w, renderBuffer != nullptr));
      }
    }
    // The sum over all lists that were drawn.
    return count;
  });
}

void DrawSamplesAveraged(const std::shared_ptr<Canvas>& destination, uint32_t blendMode, Renderer& renderer,
                         int32_t quality, const RenderBufferPtr& renderBuffer,
                         const std::function<void(const std::shared_ptr<Canvas>&, int32_t, const RenderBufferPtr&)>&
                             drawSamples) {
  // Cancellation returns before anything is made; the missing destination and renderer members
  // throw as they do in BlendedDraw.
  if (renderer.IsCancelled()) return;
  if (!destination || !destination->texture) throw std::invalid_argument("Layer draw: no destination canvas");
  const std::shared_ptr<CanvasSurface> surface = renderer.Surface();
  const std::shared_ptr<ShaderState> state = renderer.ShaderStateRef();
  ResourcePool* pool = renderer.GetResourcePool().get();
  if (!surface || !state || !pool) throw std::logic_error("Layer draw: the renderer has no GL members");

  // Added up in 8 bits, n samples at 1/n each would lose most of their
  // levels: the sum is kept in half float there.
  uint32_t format = InternalFormatForBitsPerChannel(surface->BitsPerChannel());
  // A 32-bit float surface keeps its format, and every other format becomes half float.
  if (format != GL_RGBA16F && format != GL_RGBA32F) format = GL_RGBA16F;
  const CanvasPtr picture = surface->ActiveCanvas();
  // The picture is unbound while the pooled canvas is made and bound again afterwards. It stays
  // the active canvas for drawSamples.
  picture->UnbindTexture();
  // The sum's pixel size is the destination's, at least 1×1. Its logical size follows from SetSize
  // at `quality`.
  const CanvasPtr sum =
      MakePooledCanvas(pool, static_cast<int32_t>(std::max(destination->pixelWidth, 1u)),
                       static_cast<int32_t>(std::max(destination->pixelHeight, 1u)), format, SizeMode_ExactAtLeastMinimum,
                       GL_RGBA, GL_UNSIGNED_BYTE);
  sum->SetSize(destination->width, destination->height, quality);
  picture->BindTexture();

  RenderBufferPtr sumBuffer;
  if (renderBuffer) {
    uint32_t bufferFormat = format;
    // Multisampling falls back to GL_RGBA storage when the renderer cannot multisample that float
    // format.
    if ((format == GL_RGBA16F && !renderer.SupportsHalfFloatMultisample()) ||
        (format == GL_RGBA32F && !renderer.SupportsFloatMultisample()))
      bufferFormat = GL_RGBA;
    sumBuffer = pool->GetRenderBuffer(renderBuffer->width, renderBuffer->height, bufferFormat,
                                      static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode),
                                      SizeMode_ExactAtLeastMinimum);
    // Without a multisample buffer the samples could not be added through it, so the call throws.
    if (!sumBuffer) throw std::runtime_error("Could not create a multisample render buffer");
    surface->BeginMultisample(sumBuffer);
    // Clears the multisample buffer to zero in every channel. Then the surface's own frame buffer
    // is bound again.
    DrawQuadWithProgram(0.0f, 0.0f, sumBuffer->width, sumBuffer->height, *state, 0.0f, 0.0f, 0.0f, 0.0f);
    surface->MultisampleFrameBuffer()->Unbind();
    surface->FrameBuffer()->Bind(GL_FRAMEBUFFER);
  }
  // The sum is attached and drawn over before the samples, so the samples start from a transparent
  // canvas.
  surface->AttachCanvas(sum);
  surface->DrawQuad(*state);
  surface->AttachCanvas(sum);
  GLCheckRuntimeErrors();

  // The samples are drawn with the accumulating blend mode. sumBuffer is null when no render
  // buffer was given.
  drawSamples(sum, kBlendAccumulateSamples, sumBuffer);
  // The draw's bracket leaves the sum in the back slot: back into `sum`.
  surface->AttachCanvas(sum);
  // Cancelled after the samples: the sum is not composited.
  if (renderer.IsCancelled()) return;

  // The average, composited as one picture.
  surface->SetOverrideCanvas(sum);
  DrawLayerQuad(destination, nullptr, TextureEnvMode::Create(0), blendMode, renderer, quality, 1.0f, renderBuffer,
                false);
}

}  // namespace kavo::lumo::lib
