/*
 * Applies a layer's masks to its rendered content on the renderer's canvas surface.
 * RenderLayerMasks builds a one-shot MaskPass, and its Run composites each taking-part mask into
 * the back canvas once per motion-blur sample. With several samples, each sample's mask is folded
 * into a pooled accumulation canvas at weight 1/n. The summed mask then scales the active canvas
 * by its alpha, and the two canvases are swapped. With a stage record and one sample, Run can skip
 * ahead using the layer material cache's pictures and stores new ones. Cancellation is polled
 * between steps.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/LayerMaskPass.h"

#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

constexpr int32_t kCopyProgram = 3;

class MaskPass {
 public:
  // Throws std::logic_error when the renderer lacks a surface or shader state, and keeps shared
  // references to both for the pass's lifetime.
  MaskPass(const MaskDataList& masks, Renderer& renderer, int32_t width, int32_t height, int32_t quality,
           LayerStageRecord* stage)
      : masks_(masks),
        renderer_(renderer),
        width_(width),
        height_(height),
        quality_(quality),
        stage_(stage),
        samples_(masks.SampleCount()) {
    if (!renderer.Surface() || !renderer.ShaderStateRef()) {
      throw std::logic_error("Mask pass: the renderer has no GL members");
    }
    surface_ = renderer.Surface();
    state_ = renderer.ShaderStateRef();
    // A cached picture holds a single sample's mask, so resuming and storing are off whenever
    // samples are averaged.
    caching_ = stage_ && samples_ <= 1;
    // Without a canvas cache, cache_ stays null and nothing is stored; resuming from the record
    // still works.
    if (renderer.GetCanvasCache()) cache_ = renderer.GetCanvasCache()->GetLayerMaterialCache().get();
  }

  int32_t Run() {
    if (samples_ == 0) {
      // No mask: the back canvas keeps whatever it holds. Every pass that
      // writes it next (the effects, the run's composite) clears or wholly
      // overwrites it first, so a clear here would never be seen.
      surface_->BackCanvas()->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality_);
      return Finished();
    }
    size_t firstMask = 0;
    if (caching_) {
      // The stored partial mask already holds masks 0 to index, so compositing restarts at the
      // next mask. For example, index 2 gives firstMask 3. Index -1 gives 0, which also turns off
      // the copy-in below.
      if (stage_->resume.stage == LayerStage_PartialMasks && HasPartialMask()) {
        firstMask = stage_->resume.index < 0 ? 0 : static_cast<size_t>(stage_->resume.index) + 1;
      } else if (stage_->resume.stage == LayerStage_Masked) {
        const CanvasCacheItemPtr& item = LayerStageRecord::ResumeCanvas(*stage_);
        if (item && item->canvas) {
          surface_->Unbind(false);
          surface_->ActiveCanvas()->CopyFromCanvas(*item->canvas, *surface_->FrameBuffer(),
                                                   *surface_->MultisampleFrameBuffer(), 3);
          surface_->Bind();
          return Finished();
        }
      }
    }

    ClearBack();
    if (samples_ >= 2) {
      const Canvas& active = *surface_->ActiveCanvas();
      active.UnbindTexture();
      accumulation_ = MakePooledCanvas(renderer_.GetResourcePool().get(), width_, height_,
                                       InternalFormatForBitsPerChannel(surface_->BitsPerChannel()),
                                       SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE);
      accumulation_->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality_);
      // Attaching trades the given canvas with the back canvas, as AccumulateSample relies on. So
      // the fill clears the pooled canvas, and the second attach trades it back into
      // accumulation_, leaving the original back canvas as the sample target.
      surface_->AttachCanvas(accumulation_);
      FillBackTransparent();
      surface_->AttachCanvas(accumulation_);
      active.BindTexture();
      if (renderer_.IsCancelled()) return 2;
    }

    bool composited = false;
    for (size_t i = 0; i < samples_; ++i) {
      if (renderer_.IsCancelled()) return Aborted();
      // This is reached only with one sample: the back canvas starts as the stored partial mask
      // instead of cleared, and counts as composited.
      if (caching_ && firstMask > 0 && HasPartialMask()) {
        surface_->Unbind(false);
        surface_->BackCanvas()->CopyFromCanvas(*stage_->partialMaskCanvas->canvas, *surface_->FrameBuffer(),
                                               *surface_->MultisampleFrameBuffer(), quality_);
        surface_->Bind();
        surface_->BackCanvas()->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality_);
        composited = true;
      }
      for (size_t j = firstMask; j < masks_.maskEntryIndices.size(); ++j) {
        if (renderer_.IsCancelled()) return Aborted();
        const std::shared_ptr<MaskData> mask = EntryOf(j, i);
        // Missing entries are skipped, as are masks for which MaskTakesPart fails; if every mask
        // is skipped, composited stays false.
        if (!mask || !MaskTakesPart(*mask)) continue;
        if (!renderer_.GetResourcePool()) throw std::logic_error("Mask pass: the renderer has no resource pool");
        Compositor().Composite(mask, vertexBuffer_, *state_, *surface_, quality_, *renderer_.GetResourcePool());
        composited = true;
        // After mask j, the back canvas holds masks up to j. When that is the record's store
        // position, it is copied into the cache's partial-mask slot.
        if (caching_ && cache_ && stage_->store.stage == LayerStage_PartialMasks &&
            stage_->store.index == static_cast<int32_t>(j)) {
          cache_->StorePartialMask(renderer_.Settings(), renderer_);
        }
      }
      if (renderer_.IsCancelled()) return Aborted();
      // One sample needs no averaging, because the back canvas already is the mask.
      if (samples_ <= 1) break;
      AccumulateSample();
    }

    if (renderer_.IsCancelled()) return Aborted();
    // The last AccumulateSample cleared the back canvas with blending off, so this unblended copy
    // makes the back canvas exactly the averaged mask.
    if (samples_ >= 2) CopyAccumulationIntoBack();
    if (renderer_.IsCancelled()) return Aborted();
    // No mask drew anything: the content stays the current canvas unchanged and nothing is cached.
    if (!composited) return Finished();

    MultiplyContentByMask();
    if (caching_ && cache_) {
      // After the multiply, the active canvas holds the masked content. It is stored as the stage
      // picture only when the store position is Masked, and always as the masked content.
      if (stage_->store.stage == LayerStage_Masked) cache_->StoreStageCanvas(renderer_.Settings(), renderer_);
      cache_->StoreMaskedContent(renderer_.Settings(), renderer_);
    }
    return Finished();
  }

 private:
  // Returns 0 when done and 2 when the renderer was cancelled meanwhile, so a cancel that arrives
  // during the last step is still reported.
  int32_t Finished() const { return renderer_.IsCancelled() ? 2 : 0; }

  int32_t Aborted() const {
    glFlush();
    GLCheckRuntimeErrors();
    return 2;
  }

  bool HasPartialMask() const { return stage_->partialMaskCanvas && stage_->partialMaskCanvas->canvas; }

  MaskCompositor& Compositor() const {
    const std::shared_ptr<MaskCompositor>& compositor = renderer_.GetMaskCompositor();
    if (!compositor) throw std::logic_error("Mask pass: the renderer has no mask compositor");
    return *compositor;
  }

  // The entry of mask `mask` at sample `sample`; empty when the list does
  // not hold one.
  std::shared_ptr<MaskData> EntryOf(size_t mask, size_t sample) const {
    // maskEntryIndices[mask][sample] indexes entries. For example, a mask with indices {4, 7}
    // gives entries[7] at sample 1, and null at sample 2 or when 7 is past the end of entries.
    const std::vector<size_t>& indices = masks_.maskEntryIndices[mask];
    if (sample >= indices.size() || indices[sample] >= masks_.entries.size()) return nullptr;
    return masks_.entries[indices[sample]].data;
  }

  // The back texture whole, with whatever blending is on.
  void FillBackTransparent() {
    const zytl::gl::ZyTexture& texture = *surface_->BackCanvas()->texture;
    // Covers the texture's full size, not just width x height, so a pooled canvas larger than the
    // picture is covered too.
    DrawQuadWithProgram(0.0f, 0.0f, texture.width, texture.height, *state_, 0.0f, 0.0f, 0.0f, 0.0f);
  }

  void ClearBack() {
    FillBackTransparent();
    surface_->BackCanvas()->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality_);
  }

  // The projection of the back canvas and a strip over width x height
  // textured over `canvas`'s picture.
  Matrix BackMatrix(const Canvas& target, float (&strip)[16], const Canvas& textured) const {
    // Strip rows are (x, y, u, v) at (0,0), (w,0), (0,h) and (w,h), the order GL_TRIANGLE_STRIP
    // turns into two triangles. u and v stop at the textured canvas's used extent, so only the
    // part holding the picture is sampled.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const float u = textured.uExtent, v = textured.vExtent;
    const float quad[16] = {0.0f, 0.0f, 0.0f, 0.0f, w, 0.0f, u, 0.0f, 0.0f, h, 0.0f, v, w, h, u, v};
    std::copy(quad, quad + 16, strip);
    return zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(target.width), static_cast<int32_t>(target.height),
                                      static_cast<int32_t>(target.pixelWidth),
                                      static_cast<int32_t>(target.pixelHeight), 1.0f);
  }

  // Adds this sample's mask, weighted 1/n, into the accumulation canvas and
  // leaves the sample target cleared for the next one.
  void AccumulateSample() {
    const MaskCompositor::ScaleProgram& scale = Compositor().Scale();
    if (!scale.program) throw std::logic_error("Mask pass: the compositor has no weighted-copy program");
    surface_->AttachCanvas(accumulation_);  // accumulation_ now holds the sample's mask
    const Canvas& target = *surface_->BackCanvas();
    float strip[16];
    const Matrix matrix = BackMatrix(target, strip, target);
    glEnable(GL_BLEND);
    // Additive blending with weight 1/n averages the samples. With 4 samples each mask adds a
    // quarter, so a pixel masked in 3 of them ends at 0.75 alpha.
    glBlendFunc(GL_ONE, GL_ONE);
    GLCheckRuntimeErrors();
    accumulation_->BindTexture();
    state_->UseProgram(scale.program);
    glUniformMatrix4fv(scale.matrix, 1, GL_FALSE, matrix.Data());
    glUniform1i(scale.textureMap, 0);
    glUniform1f(scale.scalar, 1.0f / static_cast<float>(samples_));
    GLCheckRuntimeErrors();
    zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
    state_->Release();
    glDisable(GL_BLEND);
    // Leaves blending off with the ONE, ONE function, the same state the multiply below restores.
    glBlendFunc(GL_ONE, GL_ONE);
    GLCheckRuntimeErrors();
    surface_->ActiveCanvas()->BindTexture();
    surface_->AttachCanvas(accumulation_);
    // Transparent black whatever clear colour the caller left.
    FillBackTransparent();
  }

  void CopyAccumulationIntoBack() {
    const Canvas& target = *surface_->BackCanvas();
    float strip[16];
    const Matrix matrix = BackMatrix(target, strip, target);
    accumulation_->BindTexture();
    state_->UseTableProgram(kCopyProgram, matrix, 0, 0);
    zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
    state_->Release();
    surface_->ActiveCanvas()->BindTexture();
  }

  // The back canvas (the mask) becomes the content times the mask's alpha,
  // and then the current canvas.
  void MultiplyContentByMask() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const Canvas& back = *surface_->BackCanvas();
    float strip[16];
    // The geometry spans width x height in the back canvas but samples the active canvas's extent,
    // since that is the content being drawn.
    const Matrix matrix = BackMatrix(back, strip, *surface_->ActiveCanvas());
    state_->UseTableProgram(kCopyProgram, matrix, 0, 0);
    glEnable(GL_BLEND);
    // The result is content times mask alpha. For example, content (0.8, 0.4, 0.2, 1) over mask
    // alpha 0.25 gives (0.2, 0.1, 0.05, 0.25); the mask's own colour is discarded.
    glBlendFunc(GL_DST_ALPHA, GL_ZERO);
    GLCheckRuntimeErrors();
    zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    GLCheckRuntimeErrors();
    state_->Release();
    // The back canvas now holds the masked content and becomes the active canvas.
    surface_->SwapCanvases();
    glFlush();
    GLCheckRuntimeErrors();
  }

  const MaskDataList& masks_;
  Renderer& renderer_;
  int32_t width_;
  int32_t height_;
  int32_t quality_;
  LayerStageRecord* stage_;
  size_t samples_;
  bool caching_ = false;
  LayerMaterialCache* cache_ = nullptr;
  std::shared_ptr<CanvasSurface> surface_;
  std::shared_ptr<ShaderState> state_;
  CanvasPtr accumulation_;
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> vertexBuffer_;
};

}  // namespace

int32_t RenderLayerMasks(const std::shared_ptr<MaskDataList>& masks, Renderer& renderer, int32_t width,
                         int32_t height, int32_t quality, LayerStageRecord* stage) {
  // With no mask list there is nothing to do: no GL state is touched and the pass reports done.
  if (!masks) return 0;
  return MaskPass(*masks, renderer, width, height, quality, stage).Run();
}

}  // namespace kavo::lumo::lib
