/*
 * Helpers a 3D layer material uses on its rendered picture. They draw it shifted into a target,
 * restore the composition size during reflection passes, and cut the picture to a set of
 * half-planes seen through the camera. The drawing helpers take the surface's active canvas as the
 * picture.
 */
#include "modules/lumo/lumolib/materials/LayerPlanePicture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

void DrawLayerPictureShifted(CanvasSurface& surface, ShaderState& state, int32_t width, int32_t height,
                             int32_t shiftLeft, int32_t shiftBottom, int32_t quality) {
  // Quad rows are (x, y, u, v), and the shift moves the quad's origin left and down. For example,
  // width 100 with shiftLeft 10 spans x from -10 to 90.
  const auto extent = surface.BackCanvas()->TextureExtent();
  const float x0 = -static_cast<float>(shiftLeft);
  const float y0 = -static_cast<float>(shiftBottom);
  const float x1 = static_cast<float>(width) + x0;
  const float y1 = static_cast<float>(height) + y0;
  const float vertices[16] = {x0, y0, 0, 0, x1, y0, extent[0], 0, x0, y1, 0, extent[1], x1, y1, extent[0], extent[1]};
  ShaderPass::DrawCanvas(*surface.ActiveCanvas(), vertices, 16, static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height), quality, state, 3, false);
}

void ResizeToCompositionInReflectionPass(AbstractMaterial& material, Renderer& renderer,
                                         const std::weak_ptr<project::CompositionAsset>& composition,
                                         const TriangleListVector& lists, int32_t first) {
  const int32_t pass = renderer.Settings().RenderPass();
  // Any other pass leaves the material's size as it is.
  if (pass != RenderPass_CubeFace && pass != RenderPass_PlanarReflection) return;
  // Nothing changes when first is out of range, names a null list, or the composition is gone.
  if (first < 0 || static_cast<size_t>(first) >= lists.size() || !lists[static_cast<size_t>(first)]) return;
  const auto locked = composition.lock();
  if (!locked) return;
  material.SetSize(locked->Width(), locked->Height());
  material.SetPixelAspect(locked->Settings().PixelAspectRatioValue());
  material.UpdateEffectChainSizes(renderer, lists[static_cast<size_t>(first)]->Geometry().LayerMatrix());
}

void ClipPictureToHalfPlanes(Renderer& renderer, CanvasSurface& surface, const std::shared_ptr<Camera>& camera,
                             const TriangleListVector& lists, int32_t first, int32_t last,
                             const std::vector<std::shared_ptr<HalfPlane>>& planes, int32_t quality) {
  // The picture stays the pass's source: swapping first would copy the other
  // canvas over the kept side and leave the part beyond the planes standing.
  surface.DrawQuad(*renderer.ShaderStateRef());
  // Texture unit 0 carries the picture the screen pass samples.
  glActiveTexture(GL_TEXTURE0);
  surface.ActiveCanvas()->BindTexture();
  // Indices are clamped to the list vector; an empty range leaves count at 0 and the centre at the
  // origin.
  const int32_t lo = std::max(first, 0);
  const int32_t hi = std::min(last, static_cast<int32_t>(lists.size()) - 1);
  Point3 centre{0.0f, 0.0f, 0.0f};
  int count = 0;
  for (int32_t i = lo; i <= hi; ++i) {
    const auto& list = lists[static_cast<size_t>(i)];
    if (!list) continue;
    for (const Point3& p : list->Geometry().PlacedCorners()) {
      centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
      ++count;
    }
  }
  if (count > 0) centre = {centre.x / count, centre.y / count, centre.z / count};
  // Without a camera frustum, the points pass through a default-constructed matrix.
  const Matrix4 m = camera && camera->Frustum() ? camera->Frustum()->ClipMatrix() : Matrix4();
  const Point3 c = m.TransformPoint(centre);
  TriangleListHalfPlanes turned;
  for (const auto& plane : planes) {
    if (!plane) continue;
    auto oriented = std::make_shared<HalfPlane>(*plane);
    const Point3 a = m.TransformPoint(oriented->chordStart);
    const Point3 b = m.TransformPoint(oriented->chordEnd);
    if (a.x == b.x && a.y == b.y) continue;  // seen edge-on: no side to keep
    // This is twice the signed area of (a, b, c). For example, a=(0,0), b=(1,0), c=(0,-1) gives -1
    // and the plane is kept as is, while c=(0,1) gives 1 and its points are swapped. An area of
    // magnitude up to 1e-5 also swaps.
    const double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                        (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
    if (!(area < 0.0 && std::abs(area) > static_cast<double>(1e-5f)))
      std::swap(oriented->chordStart, oriented->chordEnd);
    turned.push_back(oriented);
  }
  // Without a depth-of-field renderer or a camera, nothing is drawn through the planes.
  if (renderer.DepthOfField() && camera)
    renderer.DepthOfField()->DrawScreenPass(*renderer.ShaderStateRef(), *surface.BackCanvas(), *camera, turned);
  // Reapplies the back canvas's own size at the requested quality.
  surface.BackCanvas()->SetSize(surface.BackCanvas()->Width(), surface.BackCanvas()->Height(), quality);
}

}  // namespace kavo::lumo::lib
