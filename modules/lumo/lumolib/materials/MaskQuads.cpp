// Where a material's mask quads lie: in layer space on the layer quad, and
// in the pixels of a target.
#include "foundation/gl/PixelOrthoMatrix.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"

namespace kavo::lumo::lib {

namespace {

// The mask records and their quad transforms come with the mask geometry;
// a material that has masks cannot place them before that.
[[noreturn]] void MasksNotSupported() {
  throw std::logic_error("Layer masks are not supported by this build: mask quads cannot be placed");
}

}  // namespace

void AbstractMaterial::MaskQuadOrigin(float& dx, float& dy) const {
  dx = 0.0f;
  dy = 0.0f;
  if (kind_ == MaterialKind_Grade || kind_ == MaterialKind_Model3D) return;
  const PostFilteredDimension* last = postFilterSizes_.empty() ? nullptr : postFilterSizes_.back().get();
  if (last) {
    dx = -static_cast<float>(last->GrowLeft);
    dy = -static_cast<float>(last->GrowBottom);
  }
  if (kind_ == MaterialKind_TextBox) {
    dx -= static_cast<float>(last ? last->Width : width_) * 0.5f;
    dy -= static_cast<float>(last ? last->Height : height_) * 0.5f;
  }
}

void AbstractMaterial::UpdateMaskQuads(const std::vector<Matrix4>&) {
  if (!masks_) return;
  MasksNotSupported();
}

void AbstractMaterial::TransformMasks(int32_t, int32_t, const Matrix4&) {
  if (!masks_) return;
  MasksNotSupported();
}

void AbstractMaterial::RenderMasksAtOriginalSize(const std::shared_ptr<TriangleList>& list,
                                                 const std::shared_ptr<Camera>& camera, float pixelAspect,
                                                 Renderer& renderer, bool canvasFlag) {
  // Nothing to place without masks: the size round trip would only
  // recompute the effect sizes it started from.
  if (!masks_) return;
  LayerListFacts facts;
  if (!ListFacts(list, facts)) MasksNotSupported();

  const int32_t w = width_;
  const int32_t h = height_;
  const double aspect = pixelAspect_;
  width_ = originalWidth_;
  height_ = originalHeight_;
  pixelAspect_ = originalPixelAspect_;
  struct PutBack {
    AbstractMaterial& material;
    Renderer& renderer;
    const Matrix4& local;
    int32_t w, h;
    double aspect;
    ~PutBack() {
      material.width_ = w;
      material.height_ = h;
      material.pixelAspect_ = aspect;
      try {
        material.UpdateEffectChainSizes(renderer, local);
      } catch (...) {
        // The first failure is the one reported.
      }
    }
  } putBack{*this, renderer, facts.localMatrix, w, h, aspect};
  UpdateEffectChainSizes(renderer, facts.localMatrix);

  Matrix4 maskMatrix;
  if (canvasFlag || !camera) {
    Canvas& back = *renderer.Surface()->BackCanvas();
    back.SetSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), renderer.Settings().qualityIndex);
    maskMatrix = zytl::gl::PixelOrthoMatrix(w, h, static_cast<int32_t>(back.PixelWidth()),
                                            static_cast<int32_t>(back.PixelHeight()), pixelAspect) *
                 facts.worldMatrix;
  } else {
    maskMatrix = camera->ProjectionMatrix() * camera->ViewMatrix() * facts.worldMatrix;
  }
  TransformMasks(w, h, maskMatrix);
}

}  // namespace kavo::lumo::lib
