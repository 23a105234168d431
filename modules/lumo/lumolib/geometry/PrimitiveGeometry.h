#pragma once
// The geometric part of a drawable primitive: a planar quad or convex
// polygon in world space, read as a triangle strip, with its texture
// coordinates, the matrices it was placed with and a texture-coordinate
// generator. Copies share the generator; setting corners replaces it, and
// Project changes it in place for every copy that shares it.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"

namespace kavo::lumo::lib {

struct TextureEnvMode;
struct MaterialProperties;

// True when all three components are +0 or -0.
bool IsZeroVector(const Vector3& v);

// The matrix that turns a primitive (centre, normal, tangent) toward the
// camera of `frustum`, then about its normal by `angle`. Kind 0: the identity.
Matrix4 MakeQuadOrientationMatrix(const ViewFrustum& frustum, int32_t upMode, int32_t kind, const Point3& centre,
                                  const Vector3& normal, const Vector3& tangent, float angle, int32_t passKind);

// Half a texel of the picture a primitive shows, in its texture
// coordinates (the whole picture spans 1). Filtered, the picture's border
// fades over one texel centred on the primitive's edge; the emitters move
// the vertices on that border out by this much so that the outer half of
// the fade is drawn too and a pixel is covered by the layer's area over it,
// on every side alike. Zero leaves the primitive as it is.
struct PictureEdgeOutset {
  float u = 0.0f;
  float v = 0.0f;
  // At least this many target pixels, `pixelsPerUnit` of them to a unit of
  // the primitive's positions: drawn multisampled, a pixel the quad reaches
  // only partly would lose the samples it misses on top of the fade.
  float pixels = 0.0f;
  float pixelsPerUnit = 0.0f;
};

// The outset for a picture of `pixelWidth` x `pixelHeight` texels; none for
// an empty side.
PictureEdgeOutset HalfTexelOutset(uint32_t pixelWidth, uint32_t pixelHeight);

// A primitive seen through a camera: its edges reach `pixels` window pixels
// past the picture's border, however the primitive is turned, so that every
// pixel its area touches is drawn; the 3D programs cover each pixel by that
// area. Inactive without a reach or a viewport.
struct ScreenEdgeOutset {
  Matrix4 clip;                 // world to clip space
  float halfWidth = 0.0f;       // the viewport's half sides in pixels
  float halfHeight = 0.0f;
  float pixels = 0.0f;
  // How the programs cover the pixels at each picture edge (SharedEdges.h):
  // 0, every edge on the outline.
  uint8_t edgeModes = 0;
  bool Active() const { return pixels > 0.0f && halfWidth > 0.0f && halfHeight > 0.0f; }
};

// The second word of the texture-mode pair that carries `edgeModes` to the
// lit programs (they read 256 and above as edge modes plus 256).
inline float EdgeModeWord(uint8_t edgeModes) { return 256.0f + static_cast<float>(edgeModes); }

// A sample quad's corners (0, 1, 2, 3 as a strip) and texture coordinates
// moved out by `outset` and by what `screen` asks, along the picture's axes.
void OutsetQuadEdges(const PictureEdgeOutset& outset, const ScreenEdgeOutset& screen, Point3 (&corners)[4],
                     Point2 (&texCoords)[4]);

class PrimitiveGeometry {
 public:
  using Matrices = std::vector<Matrix4>;

  PrimitiveGeometry() = default;
  // The corners are transformed by `placement` in place (see SetCorners).
  PrimitiveGeometry(int32_t orderNumber, Point3* corners, const Matrix4& layerMatrix, const Matrix4& placement,
                    const Matrices& samplePlacements, float rotationAngle);
  // The rectangle (0, 0)-(width, height) placed by `placement`, textured
  // from `lower` to `upper`.
  PrimitiveGeometry(int32_t orderNumber, int32_t width, int32_t height, const Point2& lower, const Point2& upper,
                    const Matrix4& layerMatrix, const Matrix4& placement, const Matrices& samplePlacements,
                    float rotationAngle);
  // A convex polygon given in the plane frame of `source` (shared, not
  // copied), stored in zigzag strip order. Without a generator it is empty.
  PrimitiveGeometry(int32_t orderNumber, const std::vector<Point2>& points, const Matrix4& layerMatrix,
                    const Matrix4& placement, const Matrices& samplePlacements,
                    std::shared_ptr<TextureCoordGenerator> source);
  PrimitiveGeometry(const PrimitiveGeometry&) = default;
  PrimitiveGeometry& operator=(const PrimitiveGeometry&) = default;
  ~PrimitiveGeometry();

  // Every field copied, the generator shared.
  static void CopyConstruct(PrimitiveGeometry& target, const PrimitiveGeometry& source);

  // Four corners; the caller's corners receive their placed positions.
  void SetCorners(Point3* corners);
  // Turns the source corners toward the camera of `frustum` into the placed
  // corners and re-frames the (shared) generator.
  void Project(const ViewFrustum& frustum, int32_t upMode, int32_t kind, int32_t passKind);
  // True when a strip triangle is not wholly outside one frustum plane.
  bool IntersectsFrustum(const ViewFrustum* frustum) const;
  // 0 when the generator's size is (quadWidth, quadHeight) and the placement
  // centres it in the target; else 1.
  int32_t NeedsQuadTransform(int32_t quadWidth, int32_t quadHeight, int32_t targetWidth, int32_t targetHeight) const;

  // The emitters write the strip triangles (p(j-2), p(j-1), p(j)) unsplit in
  // the clipper layout and return the number of vertices. Windings alternate
  // along the strip: these arrays are never drawn with face culling.
  int EmitStrip(bool linear, bool subdivide, int32_t listKind, float texScaleX, float texScaleY,
                std::vector<float>& out, bool writeNormals, const TextureEnvMode* mode,
                const MaterialProperties* material, bool lighting, bool shadow,
                const ScreenEdgeOutset& screen = {}) const;
  int EmitQuadTriangles(bool linear, bool subdivide, int32_t targetWidth, int32_t targetHeight, float texScaleX,
                        float texScaleY, std::vector<float>& out, int32_t quadWidth, int32_t quadHeight,
                        const TextureEnvMode* mode, const PictureEdgeOutset& outset = {}) const;
  // The primitive scaled by `scale` about its centroid within its plane, the
  // texture held still.
  int EmitColoredQuads(bool linear, bool subdivide, int32_t listKind, float scale, float texScaleX, float texScaleY,
                       std::vector<float>& out, const TextureEnvMode* mode, const MaterialProperties* material,
                       bool lighting, bool shadow) const;
  int EmitColoredPolygon(bool linear, bool subdivide, float scale, std::vector<float>& out, bool texCoords,
                         float texScaleX, float texScaleY) const;

  int32_t OrderNumber() const { return orderNumber_; }
  void SetOrderNumber(int32_t n) { orderNumber_ = n; }
  const Matrix4& LayerMatrix() const { return layerMatrix_; }
  const Matrix4& PlacementMatrix() const { return placementMatrix_; }
  const Matrices& SamplePlacementMatrices() const { return samplePlacements_; }
  const std::vector<Point3>& PlacedCorners() const { return placedCorners_; }
  const std::vector<Point3>& SourceCorners() const { return sourceCorners_; }
  float RotationAngle() const { return rotationAngle_; }
  const std::vector<Point2>& TextureCoords() const { return texCoords_; }
  const std::shared_ptr<TextureCoordGenerator>& Generator() const { return generator_; }
  uint8_t NeedsSubdivision() const { return needsSubdivision_; }
  void SetNeedsSubdivision(uint8_t flag) { needsSubdivision_ = flag; }

 private:
  // Corners and texture coordinates scaled about the centroid; false
  // without a generator.
  bool ScaledCorners(float scale, std::vector<Point3>& corners, std::vector<Point2>& texCoords) const;

  int32_t orderNumber_ = 0;
  Matrix4 layerMatrix_;
  Matrix4 placementMatrix_;
  Matrices samplePlacements_;
  std::vector<Point3> placedCorners_;
  std::vector<Point3> sourceCorners_;
  float rotationAngle_ = 0.0f;
  std::vector<Point2> texCoords_;
  std::shared_ptr<TextureCoordGenerator> generator_;
  uint8_t needsSubdivision_ = 0;
};

}  // namespace kavo::lumo::lib
