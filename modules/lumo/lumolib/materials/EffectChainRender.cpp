// The layer's effect chain over the surface's active canvas: each effect
// reads the active canvas, writes the back canvas, and the two swap.
#include <GL/glew.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::lumo::lib {

namespace {

tagKavoTexture Describe(const Canvas& canvas) {
  tagKavoTexture record{};
  const zytl::gl::ZyTexture& texture = *canvas.texture;
  record.name = texture.name;
  // The pixel type travels in this slot, as effects have always been told.
  record.target = texture.type;
  record.internalFormat = static_cast<int32_t>(texture.internalFormat);
  record.allocatedWidth = texture.width;
  record.allocatedHeight = texture.height;
  record.contentWidth = static_cast<int32_t>(canvas.PixelWidth());
  record.contentHeight = static_cast<int32_t>(canvas.PixelHeight());
  record.contentOffsetX = canvas.offsetX;
  record.contentOffsetY = canvas.offsetY;
  record.extentU = canvas.uExtent;
  record.extentV = canvas.vExtent;
  record.renderScaleX = canvas.scale;
  record.renderScaleY = canvas.scale;
  return record;
}

LayerMaterialCache* StageCacheOf(Renderer& renderer) {
  const auto& cache = renderer.GetCanvasCache();
  return cache ? cache->GetLayerMaterialCache().get() : nullptr;
}

bool OnStopList(const Renderer& renderer, const zytl::ZyID& id) {
  const auto& stops = renderer.EffectStopList();
  return std::find(stops.begin(), stops.end(), id) != stops.end();
}

// A failed effect must not take the layer with it: the picture it was given
// goes into the (cleared) back canvas where the effect would have put it,
// offset by the growth this effect added at the origin sides.
void PassThrough(CanvasSurface& surface, const PostFilteredDimension& before, const PostFilteredDimension& after) {
  const Canvas& source = *surface.ActiveCanvas();
  const Canvas& target = *surface.BackCanvas();
  if (target.width == 0 || target.height == 0) return;
  const float sx = static_cast<float>(target.pixelWidth) / static_cast<float>(target.width);
  const float sy = static_cast<float>(target.pixelHeight) / static_cast<float>(target.height);
  const float x0 = static_cast<float>(after.GrowLeft - before.GrowLeft) * sx;
  const float y0 = static_cast<float>(after.GrowBottom - before.GrowBottom) * sy;
  const float x1 = x0 + static_cast<float>(before.Width) * sx;
  const float y1 = y0 + static_cast<float>(before.Height) * sy;

  // The effect had the surface's framebuffer name: put its attachments back.
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  GLuint read = 0;
  glGenFramebuffers(1, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.texture->name, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.FrameBuffer()->Name());
  glBlitFramebuffer(0, 0, static_cast<GLint>(source.pixelWidth), static_cast<GLint>(source.pixelHeight),
                    static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(x1), static_cast<GLint>(y1),
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, surface.FrameBuffer()->Name());
  glDeleteFramebuffers(1, &read);
  zytl::gl::GLCheckRuntimeErrors();
}

// The back canvas to transparent black, whatever blend, scissor or write
// mask a plug-in left behind (a drawn quad would blend over the old
// picture). Clearing the texture itself touches no framebuffer or state:
// on the software rasteriser a framebuffer clear is a pass of its own
// that costs about a tenth of the effect's draw, a texture clear about
// half of that.
void ClearBackCanvas(CanvasSurface& surface) {
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  if (GLEW_VERSION_4_4 || GLEW_ARB_clear_texture) {
    glClearTexImage(surface.BackCanvas()->texture->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    zytl::gl::GLCheckRuntimeErrors();
    return;
  }
  zytl::gl::ClearColourToTransparent();
  zytl::gl::GLCheckRuntimeErrors();
}

// Native plug-ins draw in the renderer's own context: what one leaves on
// (blending, a scissor box, a write mask, its program) would cut the
// pass-through and turn the clears and copies that follow into blends.
// This is the state the renderer's own draws leave.
void PutBackHostState() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Most of the renderer's blended draws never set the equation: they
  // rely on addition.
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  zytl::gl::GLCheckRuntimeErrors();
}

// The effect instances rendering on this thread, innermost last. An effect
// that asks for a picture whose drawing needs that same effect again (a
// layer picker pointing back at its own layer through a grade layer, say)
// would render inside its own render without end.
thread_local std::vector<const kavo::project::EffectInstance*> t_rendering;

class RenderingScope {
 public:
  explicit RenderingScope(const kavo::project::EffectInstance* instance) { t_rendering.push_back(instance); }
  ~RenderingScope() { t_rendering.pop_back(); }
  RenderingScope(const RenderingScope&) = delete;
  RenderingScope& operator=(const RenderingScope&) = delete;
};

bool IsRendering(const kavo::project::EffectInstance* instance) {
  return std::find(t_rendering.begin(), t_rendering.end(), instance) != t_rendering.end();
}

}  // namespace

int32_t AbstractMaterial::RenderEffectChain(LayerStageRecord* stage, const Matrix4& layerMatrix,
                                            const std::shared_ptr<Camera>& camera, Renderer& renderer,
                                            int32_t quality, int32_t compositionWidth, int32_t compositionHeight,
                                            const zytl::ZyID& stopID) {
  const bool generated = IsGeneratedContentKind(kind_);
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to run effects on");
  renderer.ShaderStateRef()->Release();
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& shaderState = *renderer.ShaderStateRef();
  // Callers reach here from passes that leave the surface unbound.
  surface.Bind();

  // The size records end at the first effect on the renderer's stop list
  // (and are missing altogether before the sizes were computed): the chain
  // never runs an effect it has no size for.
  const size_t count = std::min(effects_.size(), postFilterSizes_.size());

  size_t start = 0;
  if (stage && stage->resume.stage == LayerStage_Effect && stage->resume.index >= 0) {
    const size_t k = static_cast<size_t>(stage->resume.index);
    // A resume point past the records renders the whole chain.
    if (k < count && stage->stageCanvas && stage->stageCanvas->canvas) {
      start = k + 1;
      surface.CopyIntoCanvas(stage->stageCanvas->canvas, kind_, static_cast<uint32_t>(postFilterSizes_[k]->Width),
                             static_cast<uint32_t>(postFilterSizes_[k]->Height), renderer);
    }
  }

  const float factor = QualityFactor(quality);
  int32_t limitWidth = 0;
  int32_t limitHeight = 0;
  GetSize(renderer.Settings(), limitWidth, limitHeight);
  Matrix4 identity;
  const PostFilteredDimension noGrowth{width_, height_, 0, 0, 0, 0};
  std::shared_ptr<Camera> defaultCamera;
  uint32_t defaultWidth = 0;
  uint32_t defaultHeight = 0;

  for (size_t i = start; i < effects_.size(); ++i) {
    const std::shared_ptr<kavo::project::EffectInstance> instance = effects_[i].lock();
    const bool stops = i >= count || (instance && (instance->ID() == stopID || OnStopList(renderer, instance->ID())));
    if (stops) {
      if (renderer.IsCancelled()) {
        glFlush();
        return 2;
      }
      return 0;
    }

    std::shared_ptr<kavo::project::AbstractPlugin> plugin = instance ? instance->Plugin() : nullptr;
    kavo::project::AbstractPlugin2D* effect = nullptr;
    if (instance && instance->IsEnabled() && plugin && plugin->Type() == kavo::project::AbstractPlugin::Type2D)
      effect = dynamic_cast<kavo::project::AbstractPlugin2D*>(plugin.get());

    if (effect) {
      const PostFilteredDimension& size = *postFilterSizes_[i];
      const CanvasPtr& back = surface.BackCanvas();
      back->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality);
      const float needWidth = std::min(static_cast<float>(limitWidth), static_cast<float>(size.Width) * factor);
      const float needHeight = std::min(static_cast<float>(limitHeight), static_cast<float>(size.Height) * factor);
      if (static_cast<float>(back->texture->width) < needWidth ||
          static_cast<float>(back->texture->height) < needHeight) {
        surface.Detach(false);
        const auto& resources = renderer.GetResourceManager();
        CanvasPtr made = MakePooledCanvas(resources ? resources->Pool().get() : nullptr,
                                          static_cast<int32_t>(needWidth), static_cast<int32_t>(needHeight),
                                          InternalFormatForBitsPerChannel(surface.BitsPerChannel()), SizeMode_AtLeast,
                                          GL_RGBA, GL_UNSIGNED_BYTE);
        surface.AttachActiveCanvas();
        surface.DrawIntoCanvas(made, shaderState);
        made->SetSize(static_cast<uint32_t>(size.Width), static_cast<uint32_t>(size.Height), quality);
        surface.AttachCanvas(made);
      } else {
        back->SetSize(static_cast<uint32_t>(size.Width), static_cast<uint32_t>(size.Height), quality);
        ClearBackCanvas(surface);
      }

      const Canvas& target = *surface.BackCanvas();
      tagKavoTexture destination = Describe(target);
      tagKavoTexture source = Describe(*surface.ActiveCanvas());

      int32_t outWidth = static_cast<int32_t>(target.width);
      int32_t outHeight = static_cast<int32_t>(target.height);
      double aspect = 1.0;
      if (generated) {
        const PostFilteredDimension& last = postFilterSizes_.empty() ? noGrowth : *postFilterSizes_.back();
        const PostFilteredDimension growth = postFilterSizes_.empty() ? PostFilteredDimension{} : last;
        outWidth = compositionWidth + growth.GrowLeft + growth.GrowRight;
        outHeight = compositionHeight + growth.GrowBottom + growth.GrowTop;
        if (target.height != 0 && outHeight != 0 && outWidth != 0) {
          aspect = static_cast<double>(static_cast<float>(target.width) / static_cast<float>(target.height) /
                                       (static_cast<float>(outWidth) / static_cast<float>(outHeight)));
        }
      }
      Matrix4 ortho = zytl::gl::PixelOrthoMatrix(outWidth, outHeight, static_cast<int32_t>(target.pixelWidth),
                                                 static_cast<int32_t>(target.pixelHeight), 1.0f);
      std::shared_ptr<Camera> view = camera;
      if (!view) {
        // Effects of one size share the default camera of that size.
        const uint32_t viewWidth = static_cast<uint32_t>(std::max(outWidth, 1));
        const uint32_t viewHeight = static_cast<uint32_t>(std::max(outHeight, 1));
        if (!defaultCamera || defaultWidth != viewWidth || defaultHeight != viewHeight) {
          defaultCamera = Camera::CreateDefault(viewWidth, viewHeight, pixelAspect_);
          defaultWidth = viewWidth;
          defaultHeight = viewHeight;
        }
        view = defaultCamera;
      }
      Matrix4 local = layerMatrix;
      Matrix4 projection = view->ProjectionMatrix();
      Matrix4 viewMatrix = view->ViewMatrix();
      Matrix4 eye = identity;

      if (IsRendering(instance.get())) {
        std::cerr << "Effect render refused: '" << kavo::platform::WideToUtf8(plugin->Name())
                  << "' is already rendering (it asked for a picture that needs itself); its input is passed "
                     "through\n";
        PassThrough(surface, i == 0 ? noGrowth : *postFilterSizes_[i - 1], size);
      } else {
        int result = 0;
        {
          const RenderingScope rendering(instance.get());
          result = effect->Render(instance.get(), nestingChain_, &renderer, surface.FrameBuffer()->Name(), source,
                                  destination, outWidth, outHeight, target.scale, quality == 3 ? 1 : 0,
                                  static_cast<float>(aspect * pixelAspect_), generated, local.Data(), ortho.Data(),
                                  eye.Data(), projection.Data(), viewMatrix.Data(), compositionTime_, layerTime_,
                                  compositionFrame_, layerFrame_, layerFrameCount_, size.GrowLeft, size.GrowRight,
                                  size.GrowTop, size.GrowBottom);
        }
        PutBackHostState();
        if (renderer.IsCancelled()) {
          glFlush();
          return 2;
        }
        if (result != 0) {
          std::cerr << "Effect render failed with code " << result << "; its input is passed through\n";
          PassThrough(surface, i == 0 ? noGrowth : *postFilterSizes_[i - 1], size);
        }
      }
      // An effect may leave its own framebuffer bound; the swap attaches to
      // the bound one.
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      surface.SwapCanvases();
      glFlush();
      if (renderer.IsCancelled()) return 2;
    }

    if (stage && stage->store.stage == LayerStage_Effect && stage->store.index == static_cast<int32_t>(i)) {
      if (LayerMaterialCache* cache = StageCacheOf(renderer)) cache->StoreStageCanvas(renderer.Settings(), renderer);
    }
  }
  return renderer.IsCancelled() ? 2 : 0;
}

}  // namespace kavo::lumo::lib
