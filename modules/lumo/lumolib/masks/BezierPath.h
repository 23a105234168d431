#pragma once
// The outline of one mask at one time: a closed loop of cubic curves in
// layer pixels, with the geometry caches the mask draws rebuild from it.
// Curve k runs from path point k to point k + 1, the last back to point 0,
// whether or not the project path is closed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/masks/BezierCurve.h"

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace kavo::project {
class MotionPath;
}

namespace kavo::lumo::lib {

class ShaderState;

class BezierPath {
 public:
  using Point2 = zytl::matl::ZyPoint<2, float>;
  using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

  // Deepest halving of one curve: a curve still not flat after 2^20 pieces
  // is not a drawable outline (non-finite, or thrown far off by a
  // projection), and each level doubles the work.
  static constexpr int32_t kMaxFlattenDepth = 20;
  // Flat pieces one flattening of a path may produce; once spent, every
  // curve left is taken as flat, so the work per path stays bounded.
  static constexpr size_t kFlattenPieceBudget = size_t{1} << 16;

  // Curves of `path` at `time` placed by `matrix` (which divides by w
  // unless w is 0) and shifted by half the layer size. Runs Round when
  // `roundness` > 0. Property reads of another type throw boost::bad_get.
  BezierPath(const Matrix4& matrix, const kavo::project::MotionPath& path, int32_t time, int32_t width,
             int32_t height, float bandHalfWidth, float roundness, float flatness);
  // A path over given curves (tests, text outlines); no roundness.
  BezierPath(std::vector<BezierCurvePtr> curves, float bandHalfWidth, float flatness, bool closed);
  BezierPath(const BezierPath&) = delete;
  BezierPath& operator=(const BezierPath&) = delete;

  // Relaxes the outline into a smoother closed loop: `roundness` passes
  // (truncated; NaN and negative counts are 0, and no more passes than the
  // outline's bounding-box diagonal in pixels plus one, past which every
  // point has reached the centroid).
  void Round();

  // Flattens `curves` into `polygon` (start point of every flat piece) and
  // `segments` (x0, y0, x1, y1 of every piece). Curves with a non-finite
  // point are left out.
  void BuildPolygon(const std::vector<BezierCurvePtr>& curves, float tolerance, std::vector<Point2>& polygon,
                    std::vector<float>& segments);
  // fanVertices from polygon (empty below 3 points).
  void BuildFan();
  // Appends the flat pieces of `curve` to `out`; non-finite curves add
  // nothing. Spends the piece budget.
  void FlattenCurve(const BezierCurvePtr& curve, float tolerance, int32_t depth, std::vector<BezierCurvePtr>& out);
  // The same recursion, appending both end points of every piece to
  // flatPoints.
  void FlattenToPoints(const BezierCurve& curve, float tolerance, int32_t depth);

  // Feather band geometry (joins and edges) from polygon.
  void BuildFeatherBand();
  // Rebuilds polygon, segments, fan and band from workingCurves.
  void RebuildGeometry();

  // Stencil fill of the inside (even-odd) into the bound target through the
  // current program; width x height is the target's logical size. Rebuilds
  // the geometry first when the fan is stale.
  void DrawInterior(int32_t width, int32_t height, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer);
  // The distance band by minimum blending through program 3 of the table.
  void DrawFeatherBand(const Matrix4& matrix, uint32_t joinTexture, uint32_t edgeTexture,
                       const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, ShaderState& state);

  // --- Caches, in the renderer's field order. ---
  std::vector<float> fanVertices;
  std::vector<float> outlineSegments;
  std::vector<Point2> polygon;
  float bandHalfWidth = 0.0f;
  float flatness = 0.5f;
  // The outline on the layer quad (after roundness; re-placed by the
  // material's mask quads).
  std::vector<BezierCurvePtr> curves;
  // The outline in target pixels.
  std::vector<BezierCurvePtr> workingCurves;
  std::vector<Point2> flatPoints;
  std::vector<float> joinVertices;
  std::vector<float> edgeVertices;
  bool closed = true;
  float roundness = 0.0f;
  // The outline as built (after roundness), kept so that re-placing the
  // mask quads always starts from it and never from its own output.
  std::vector<BezierCurvePtr> sourceCurves;

 private:
  void FlattenPoints(const BezierCurve& curve, float tolerance, int32_t depth);
  size_t piecesLeft_ = kFlattenPieceBudget;
};

// Copies of each curve (new objects).
std::vector<BezierCurvePtr> CopyCurves(const std::vector<BezierCurvePtr>& curves);

}  // namespace kavo::lumo::lib
