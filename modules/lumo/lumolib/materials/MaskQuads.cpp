// Where a material's mask quads lie: in layer space on the layer quad, and
// in the pixels of a target.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "foundation/gl/PixelOrthoMatrix.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/LayerPlaneGeometry.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/masks/MaskShapes.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"

namespace kavo::lumo::lib {

namespace {

// A layer whose list cannot be read has no place for its masks; drawing
// them unplaced would show them in the wrong spot.
[[noreturn]] void MasksCannotBePlaced() {
  throw std::invalid_argument("Mask quads: the layer's triangle list cannot be read");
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

void AbstractMaterial::UpdateMaskQuads(const std::vector<Matrix4>& matrices) {
  if (!masks_ || matrices.empty()) return;
  float dx = 0.0f;
  float dy = 0.0f;
  MaskQuadOrigin(dx, dy);
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  const std::array<Point3, 4> quad = {Point3{dx, dy, 0.0f}, Point3{w + dx, dy, 0.0f}, Point3{w + dx, h + dy, 0.0f},
                                      Point3{dx, h + dy, 0.0f}};
  for (const MaskDataList::Entry& entry : masks_->entries) {
    BezierPath& path = *entry.data->path;
    const Matrix4& matrix = matrices[std::min(entry.frame, matrices.size() - 1)];
    // Always from the outline as built: this runs every pass, and mapping
    // its own output again would compound the placement.
    const size_t n = std::min(path.sourceCurves.size(), path.curves.size());
    for (size_t k = 0; k < n; ++k) {
      const BezierCurve& from = *path.sourceCurves[k];
      const std::array<Point2, 4> points = {from.p0, from.p1, from.p2, from.p3};
      std::array<Point2, 4> out = points;
      TransformQuadCorners(points, matrix, quad, out);
      *path.curves[k] = BezierCurve{out[0], out[1], out[2], out[3]};
    }
    path.fanVertices.clear();
    path.outlineSegments.clear();
  }
}

void AbstractMaterial::TransformMasks(int32_t targetWidth, int32_t targetHeight, const Matrix4& matrix) {
  if (!masks_) return;
  float dx = 0.0f;
  float dy = 0.0f;
  MaskQuadOrigin(dx, dy);
  for (const MaskDataList::Entry& entry : masks_->entries)
    TransformQuadList(*entry.data->path, dx, dy, targetWidth, targetHeight, matrix);
}

void AbstractMaterial::RenderMasksAtOriginalSize(const std::shared_ptr<TriangleList>& list,
                                                 const std::shared_ptr<Camera>& camera, float pixelAspect,
                                                 Renderer& renderer, bool canvasFlag) {
  // Nothing to place without masks: the size round trip would only
  // recompute the effect sizes it started from.
  if (!masks_) return;
  LayerListFacts facts;
  if (!ListFacts(list, facts)) MasksCannotBePlaced();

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
