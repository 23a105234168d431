#pragma once
// Writes triangles of primitives into a float vertex array with the
// attributes a draw needs, splitting those whose edges cover too many pixels
// and dropping the pieces that leave the view. New vertices take their
// texture coordinates and colours from the primitive's generator.
//
// The fields are public: the grade and world-grid drawers set colours,
// transformed positions and the limit themselves.
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

struct TextureEnvMode;
struct MaterialProperties;

class TriangleClipper {
 public:
  using Color = kavo::project::KavoColor;

  TriangleClipper() = default;
  // Limit 200, three-component positions, texture coordinates on; normals
  // when `normal` is not zero; the texture-mode and material blocks when given.
  TriangleClipper(bool linear, bool subdivide, int32_t listKind, const Vector3& normal, const TextureEnvMode* mode,
                  const MaterialProperties* material, bool lighting, bool shadow);

  // Everything else off, second word 1.0, identity position matrix.
  void Init(bool subdivide, int32_t limit, bool threeComponentPositions, bool texCoords);
  // Limit 200, two-component positions, texture coordinates on.
  void InitForQuad(bool linear, bool subdivide, const TextureEnvMode* mode, int32_t secondWord);

  // The words of one vertex in this clipper's layout (2 to 28).
  int WordsPerVertex() const;

  // Appends the three vertices; returns 3.
  int EmitTriangle(bool linear, const Point3 (&v)[3], const Point2 (&t)[3], const Color (&c)[3], float scaleX,
                   float scaleY, std::vector<float>& out) const;
  // Splits until every visible edge is at most the limit on screen or depth
  // 10 is passed; returns the number of vertices written. `c` is left as given.
  int Subdivide(bool linear, int depth, const Matrix4& projection, int32_t width, int32_t height,
                const ViewFrustum* frustum, const Point3 (&v)[3], const Point2 (&t)[3], const Color (&c)[3],
                float scaleX, float scaleY, const TextureCoordGenerator* generator, std::vector<float>& out) const;
  // Which edges (V0-V1, V1-V2, V2-V0) are longer than the limit in the window
  // after clipping to the frustum; slivers are never split.
  bool NeedsSubdivision(const Matrix4& projection, int32_t width, int32_t height, const ViewFrustum* frustum,
                        const Point3 (&v)[3], bool (&edges)[3]) const;
  // Texture coordinates and colours of world points from the generator.
  void InterpolateAtPoints(bool linear, const TextureCoordGenerator& generator, const Point3 (&points)[3],
                           Point2 (&texCoords)[3], Color (&colors)[3]) const;

 private:
  static bool IsZeroVectorOf(const Vector3& v);

 public:
  uint8_t subdivisionEnabled = 0;
  int32_t limit = 200;
  Vector3 normal;
  uint8_t writeNormal = 0;
  uint8_t writeTexCoords = 0;
  uint8_t writeTextureMode = 0;
  int32_t textureMode = 0;
  float textureModeSecondWord = 1.0f;
  float textureColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t writeMaterial = 0;
  float ambient = 0.0f;
  float diffuse = 0.0f;
  float specular = 0.0f;
  float shininess = 0.0f;
  float emissiveColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lightingWord = 0.0f;
  float shadowWord = 0.0f;
  uint8_t threeComponentPositions = 0;
  uint8_t transformPositions = 0;
  Matrix4 positionMatrix;
  uint8_t writeColors = 0;
  Color cornerColors[3];
};

// Moves the outside end(s) of a-b onto the frustum; true when an end moved.
bool ClipSegmentToFrustum(const ViewFrustum& frustum, bool aInside, bool bInside, Point3& a, Point3& b);
// Window coordinates (x, y in pixels, depth 0..1); a point behind the eye is
// thrown a million units away instead of mirrored into view.
Point3 ProjectToWindow(int32_t width, int32_t height, const Matrix4& projection, const Point3& p);
// Distance from p to the line through a and b; 0 for a = b.
float PointLineDistance(const Point3& p, const Point3& a, const Point3& b);

}  // namespace kavo::lumo::lib
