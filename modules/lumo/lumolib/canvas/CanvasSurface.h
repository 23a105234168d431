#pragma once
// The renderer's drawing surface: a framebuffer and three canvas slots. The
// current canvas is the picture being read (its texture on unit 0), the back
// canvas the picture being written (colour attachment 0 of the framebuffer),
// and an optional override canvas stands in for the current one as the read
// side. Passes read the active canvas, write the back canvas and swap.
//
// Bound state: the framebuffer bound, the back texture at colour attachment
// 0, the active texture on unit 0. Unbound: framebuffer 0 bound and colour
// attachment 0 empty. The surface does not record which state it is in;
// IsCanvasTextureBound asks GL.
//
// Every GL call is followed by the switchable GL error check; with the check
// on, an error throws out of the operation without rolling back.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace zytl::gl {
class ZyFrameBuffer;
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class BlendProgramSet;
class Renderer;
class ResourceManager;
class ShaderState;

// A framebuffer with every slot empty and target GL_FRAMEBUFFER, bound once
// and unbound again. The last reference deletes it.
std::shared_ptr<zytl::gl::ZyFrameBuffer> MakeFrameBuffer();

// Copies the depth texture `source` into `destination` (a depth-format
// texture) through `frameBuffer`, with a pool texture of `owner` as the
// colour attachment that makes the framebuffer complete. Ends with the
// framebuffer unbound and empty.
void AttachDepthTarget(const std::shared_ptr<zytl::gl::ZyTexture>& destination, Renderer& owner,
                       const std::shared_ptr<zytl::gl::ZyTexture>& source, zytl::gl::ZyFrameBuffer& frameBuffer);

class CanvasSurface {
 public:
  // Made by the renderer library. Both canvases and both framebuffers must
  // be given (std::invalid_argument); a bit-depth code other than 1000-1002
  // throws "Unsupported BPC". No GL call.
  CanvasSurface(std::shared_ptr<ResourceManager> resources, CanvasPtr current, CanvasPtr back,
                std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer,
                std::shared_ptr<zytl::gl::ZyFrameBuffer> multisampleFrameBuffer, int32_t bitsPerChannel);
  CanvasSurface(const CanvasSurface&) = delete;
  CanvasSurface& operator=(const CanvasSurface&) = delete;

  // Binds the framebuffer as GL_FRAMEBUFFER and attaches the canvases.
  void Bind();
  // Detach(rebind), then framebuffer 0 on the recorded target.
  void Unbind(bool rebind);
  // The active texture on unit 0, the back texture at colour attachment 0
  // (emptied and attached again unless it is there already).
  void AttachActiveCanvas();
  // Unbinds the active texture from unit 0 and empties colour attachment 0;
  // with `rebind` the surface framebuffer is bound first when another one is.
  void Detach(bool rebind);

  // Drops the override, exchanges current and back, re-attaches.
  void SwapCanvases();
  // Exchanges the contents of current and `canvas`; binds the new current
  // texture on the active unit.
  void SwapWithCanvas(CanvasPtr canvas);
  // Exchanges the contents of the active canvas and `canvas` (dropping the
  // override when there was one); binds the current texture.
  void SwapActiveCanvas(CanvasPtr canvas);
  // Attaches the canvas's texture at colour attachment 0 and exchanges its
  // contents with back's. Called twice with the same object, it restores.
  void AttachCanvas(CanvasPtr canvas);

  void SetOverrideCanvas(CanvasPtr canvas);
  // As SetOverrideCanvas without unbinding the current texture first.
  void SetOverrideCanvasAndBind(CanvasPtr canvas);
  // No GL call.
  void ClearOverrideCanvas();
  // Makes `saved` the override again; no GL call when the override already
  // holds its texture.
  void RestoreOverrideCanvas(CanvasPtr saved);
  // Material kinds 0 (3D effect layer), 9 (text box) and 12 (3D model):
  // copies `saved` into the current canvas at the renderer's quality; other
  // kinds restore it as the override.
  void CopyIntoCanvas(CanvasPtr saved, int32_t materialKind, uint32_t width, uint32_t height, Renderer& renderer);

  // Replace the active and back canvas textures that do not meet
  // textureWidth x textureHeight: PrepareBackCanvas those larger (new
  // textures exactly that size, in the surface's bit depth), PrepareCanvasLike
  // those smaller, PrepareExactCanvas those of another size (both in the back
  // texture's format, the pool may raise the size to its minimum). A new
  // canvas is sized width x height at `quality`. With `keepOld` a replaced
  // active picture stays readable as the override. Bad quality indices and
  // pool refusals throw before anything changes.
  void PrepareBackCanvas(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                         int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources, int32_t quality);
  void PrepareCanvasLike(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                         int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources, int32_t quality);
  void PrepareExactCanvas(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                          int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources, int32_t quality);

  // --- Clears: transparent-black quads through program 16, so a blend
  // state the caller left enabled applies (DrawQuadWithProgram turns them
  // into glClear only where that writes the same pixels). ---

  // The whole back texture, whatever part the back canvas occupies.
  void DrawQuad(ShaderState& state);
  // The whole current texture; the slots end as they were, except that the
  // override is dropped.
  void DrawSwapped(ShaderState& state);
  // The whole texture of `canvas`; the back canvas is restored.
  void DrawIntoCanvas(CanvasPtr canvas, ShaderState& state);

  // --- Blend bracket. Opening: CompositeCanvas or DrawBlended; with
  // antialiasing BeginMultisample; the draw of the blend program set; closing:
  // BlitAndDraw or ResolveIntoCanvas, with the same mode, set, destination
  // and mask. During the draw the source is the active canvas on unit 0, the
  // destination of a destination-reading mode on unit 1 and the mask on unit
  // 1 (in-place modes) or 2. An unknown blend mode is refused before any GL
  // call. ---

  // The surface must be bound. The draw then writes into the back canvas,
  // which starts as the destination picture: moved there for in-place modes,
  // copied there (program 3) for the others unless `skipCopy`.
  void CompositeCanvas(int32_t blendMode, const CanvasPtr& destination, uint32_t width, uint32_t height,
                       int32_t quality, ShaderState& state, const BlendProgramSet& set, bool skipCopy,
                       const CanvasPtr& mask);
  // Opens a bracket that draws into `target` (which takes the back slot).
  void DrawBlended(const CanvasPtr& destination, int32_t blendMode, const BlendProgramSet& set,
                   const CanvasPtr& mask, bool multisample,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, CanvasPtr target);
  // Redirects drawing into `renderBuffer` through the multisample
  // framebuffer.
  void BeginMultisample(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer);
  // Closes a bracket with the result in the back canvas (resolved from the
  // render buffer when `multisample`). Drops the override unless
  // `keepOverride`.
  void BlitAndDraw(int32_t blendMode, const BlendProgramSet& set, const CanvasPtr& destination, bool multisample,
                   const CanvasPtr& mask, bool keepOverride);
  // Closes a bracket and hands the result out in `output`, made from the pool
  // like the back canvas when empty; `output`'s old texture becomes the back
  // canvas. Makes no blit.
  void ResolveIntoCanvas(const CanvasPtr& destination, int32_t blendMode, const BlendProgramSet& set,
                         bool multisample, const CanvasPtr& mask, CanvasPtr& output);
  // Blits the multisample render buffer into the back canvas texture (first
  // giving the back canvas a texture of the buffer's format when they
  // differ), then binds the framebuffer again.
  void ResolveMultisample();
  // Binds the mask on unit 1 (in-place modes) or 2 with nearest filtering;
  // no GL call without a mask.
  void BindMaskTexture(const BlendProgramSet& set, int32_t blendMode, const CanvasPtr& mask);

  // Whether GL is in the surface's bound state. Leaves the active unit as it
  // was.
  bool IsCanvasTextureBound() const;

  // The override when set, else the current canvas.
  const CanvasPtr& ActiveCanvas() const { return override_ ? override_ : current_; }
  const CanvasPtr& CurrentCanvas() const { return current_; }
  const CanvasPtr& BackCanvas() const { return back_; }
  const CanvasPtr& OverrideCanvas() const { return override_; }
  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& FrameBuffer() const { return frameBuffer_; }
  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& MultisampleFrameBuffer() const { return multisampleFrameBuffer_; }
  const std::shared_ptr<ResourceManager>& Resources() const { return resources_; }
  int32_t BitsPerChannel() const { return bitsPerChannel_; }
  // Refuses a code other than 1000-1002 ("Unsupported BPC") and keeps the old.
  void SetBitsPerChannel(int32_t bitsPerChannel);

 private:
  // Whether the back texture is colour attachment 0 of this surface's
  // framebuffer, bound on its recorded target, by its record and by GL.
  bool IsBackCanvasAttached() const;

  enum class Replace { Larger, Smaller, OtherSize };
  void ResolveRenderBuffer();
  void UnbindBlendTextures(bool inPlace, const CanvasPtr& destination, const CanvasPtr& mask);
  void Prepare(Replace when, uint32_t internalFormat, int32_t sizePolicy, bool keepOld, uint32_t width,
               uint32_t height, int32_t textureWidth, int32_t textureHeight,
               const std::shared_ptr<ResourceManager>& resources, int32_t quality);

  std::shared_ptr<ResourceManager> resources_;
  CanvasPtr current_;
  CanvasPtr back_;
  CanvasPtr override_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> multisampleFrameBuffer_;
  int32_t bitsPerChannel_;
};

}  // namespace kavo::lumo::lib
