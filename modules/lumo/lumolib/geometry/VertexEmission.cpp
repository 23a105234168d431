// Writing a list's quads (one per kept motion-blur sample) or its polygon
// into a vertex array through the triangle clipper.
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace kavo::lumo::lib {

namespace {

// Texture coordinates of a sample quad: the generator's corners 0 and 3
// span the rectangle.
void QuadTexCoords(const TextureCoordGenerator* generator, Point2 (&t)[4]) {
  // Without a generator the quad spans the unit square. With corners 0 = (0.1, 0.2) and 3 = (0.9,
  // 0.8), the four corners come out as (0.1, 0.2), (0.9, 0.2), (0.1, 0.8) and (0.9, 0.8).
  Point2 a{0.0f, 0.0f};
  Point2 b{1.0f, 1.0f};
  if (generator) {
    a = generator->CornerTexCoords()[0];
    b = generator->CornerTexCoords()[3];
  }
  // The corner order is: 0 at the origin, 1 along x, 2 along y and 3 at both. This matches the
  // order of the slot positions, so the triangles (0, 1, 2) and (1, 2, 3) share the diagonal from
  // 1 to 2.
  t[0] = {a.x, a.y};
  t[1] = {b.x, a.y};
  t[2] = {a.x, b.y};
  t[3] = {b.x, b.y};
}

// The two triangles (0, 1, 2) and (1, 2, 3) of a slot, split against
// `projection` when `split` is given.
struct SlotWriter {
  // Holds references to a clipper and an output array that are locals or parameters of the
  // emitting methods, so a writer must not outlive the call that builds it.
  const TriangleClipper& clipper;
  bool linear;
  float texScaleX;
  float texScaleY;
  std::vector<float>& out;

  // Returns the sum of the clipper's results for both triangles. When `split` is null,
  // `projection`, `width`, `height` and `frustum` go unused, which is why callers pass zeros and
  // null there.
  int Write(const Point3* p, const Point2 (&t)[4], const TextureCoordGenerator* split, const Matrix4& projection,
            int32_t width, int32_t height, const ViewFrustum* frustum) const {
    // One set of three colours, initialised once, goes with every triangle written.
    static const TriangleClipper::Color kColors[3];
    int written = 0;
    // first = 0 takes positions and coordinates 0, 1, 2, and first = 1 takes 1, 2, 3.
    for (int first = 0; first < 2; ++first) {
      const Point3 v[3] = {p[first], p[first + 1], p[first + 2]};
      const Point2 tc[3] = {t[first], t[first + 1], t[first + 2]};
      // Subdivision starts at level 0 and uses the affine generator passed as `split` to derive
      // the texture coordinates of the pieces.
      if (split)
        written += clipper.Subdivide(linear, 0, projection, width, height, frustum, v, tc, kColors, texScaleX,
                                     texScaleY, split, out);
      else
        written += clipper.EmitTriangle(linear, v, tc, kColors, texScaleX, texScaleY, out);
    }
    return written;
  }
};

}  // namespace

// Writes two triangles per kept slot into `out` and returns the clipper's summed count. Slots are
// read in order k, and k maps back to sample n = count - 1 - k, because UpdateVertices stores
// sample n in slot count - 1 - n. Lighting and shadow take effect only when material properties
// are used.
int TriangleList::EmitTriangles(bool linear, bool skipRepeated, bool subdivide, const std::shared_ptr<Camera>& camera,
                                int32_t passKind, const MotionBlurSampleList& samples, const Matrix4& projection,
                                bool useTextureMode, bool useMaterialProperties, bool writeNormals, float texScaleX,
                                float texScaleY, std::vector<float>& out, bool lighting, bool shadow,
                                const ScreenEdgeOutset& screen) {
  const size_t count = SlotCount();
  // Without the motion-blur byte there are no slots to read.
  if (geometry_.SamplePlacementMatrices().empty() || count == 0) return 0;
  // MarkDegenerateQuads rewrites skipFlags_, which the loop below reads, so it must run first. For
  // example, 5 samples of which 3 moved give drawn = 3 and WithOpacity(3.0f).
  const int drawn = skipRepeated ? MarkDegenerateQuads() : static_cast<int>(geometry_.SamplePlacementMatrices().size());
  // The shared pointer keeps the derived mode alive while the clipper holds only its raw pointer.
  const std::shared_ptr<TextureEnvMode> mode =
      useTextureMode && textureMode_ ? textureMode_->WithOpacity(static_cast<float>(drawn)) : nullptr;
  const MaterialProperties* properties = useMaterialProperties ? materialProperties_.get() : nullptr;
  const TextureCoordGenerator* generator = geometry_.Generator().get();

  TriangleClipper clipper(linear, subdivide, kind_, generator ? generator->Normal() : Vector3(), mode.get(),
                          properties, properties && lighting, properties && shadow);
  clipper.writeNormal = writeNormals ? 1 : 0;
  // Edge modes reach the clipper only while the screen outset is active.
  if (screen.Active()) clipper.textureModeSecondWord = EdgeModeWord(screen.edgeModes);
  Point2 picture[4];
  QuadTexCoords(generator, picture);
  const SlotWriter writer{clipper, linear, texScaleX, texScaleY, out};
  const ViewFrustum* frustum = camera ? camera->Frustum().get() : nullptr;

  int written = 0;
  for (size_t k = 0; k < count; ++k) {
    if (skipRepeated && skipFlags_[k] == 1) continue;
    const size_t n = count - 1 - k;
    Point3 p[4] = {vertexPositions_[k * 4], vertexPositions_[k * 4 + 1], vertexPositions_[k * 4 + 2],
                   vertexPositions_[k * 4 + 3]};
    // Every slot starts from the same texture rectangle. OutsetQuadEdges may then move the
    // positions and coordinates of this copy together.
    Point2 t[4] = {picture[0], picture[1], picture[2], picture[3]};
    OutsetQuadEdges({}, screen, p, t);
    // With no need to subdivide, or with no camera frustum, the slot is written as two plain
    // triangles under `projection` alone.
    if (!geometry_.NeedsSubdivision() || !frustum) {
      written += writer.Write(p, t, nullptr, projection, 0, 0, nullptr);
      continue;
    }
    Matrix4 view;
    // The view comes from this slot's sample camera on pass kind 1, otherwise from sample 0's
    // camera, and otherwise from the frustum. SampleViewMatrix gives a default matrix for a list
    // that is not 3D, even when a camera exists.
    if (passKind == 1 && SampleCamera(samples, n))
      view = SampleViewMatrix(samples, n);
    else if (SampleCamera(samples, 0))
      view = SampleViewMatrix(samples, 0);
    else
      view = frustum->ViewMatrix();
    // Maps the slot's outset corners onto their texture coordinates. It lives only for this
    // iteration, and Write finishes within it.
    const AffineCoordGenerator slotGenerator(generator ? generator->Width() : 0.0f,
                                             generator ? generator->Height() : 0.0f, {p[0], p[1], p[2], p[3]},
                                             {t[0], t[1], t[2], t[3]});
    // `camera` is non-null here, because a non-null frustum was read from it.
    written += writer.Write(p, t, &slotGenerator, projection * view, static_cast<int32_t>(camera->Width()),
                            static_cast<int32_t>(camera->Height()), frustum);
  }
  return written;
}

// Follows EmitTriangles for a render target of the given size. Any texture mode is always applied,
// and no material properties are used. Only the picture outset is applied, and subdivision always
// uses sample n's view without a frustum.
int TriangleList::EmitTrianglesPerCanvas(bool linear, bool skipRepeated, bool subdivide,
                                         const MotionBlurSampleList& samples, const Matrix4& projection,
                                         int32_t targetWidth, int32_t targetHeight, float texScaleX, float texScaleY,
                                         std::vector<float>& out, const PictureEdgeOutset& outset) {
  const size_t count = SlotCount();
  if (geometry_.SamplePlacementMatrices().empty() || count == 0) return 0;
  const int drawn = skipRepeated ? MarkDegenerateQuads() : static_cast<int>(geometry_.SamplePlacementMatrices().size());
  const std::shared_ptr<TextureEnvMode> mode =
      textureMode_ ? textureMode_->WithOpacity(static_cast<float>(drawn)) : nullptr;
  const TextureCoordGenerator* generator = geometry_.Generator().get();

  TriangleClipper clipper;
  clipper.InitForQuad(linear, subdivide, mode.get(), 1);
  Point2 picture[4];
  QuadTexCoords(generator, picture);
  const SlotWriter writer{clipper, linear, texScaleX, texScaleY, out};

  int written = 0;
  for (size_t k = 0; k < count; ++k) {
    if (skipRepeated && skipFlags_[k] == 1) continue;
    const size_t n = count - 1 - k;
    Point3 p[4] = {vertexPositions_[k * 4], vertexPositions_[k * 4 + 1], vertexPositions_[k * 4 + 2],
                   vertexPositions_[k * 4 + 3]};
    Point2 t[4] = {picture[0], picture[1], picture[2], picture[3]};
    // The picture outset is applied with an empty screen outset, the reverse of EmitTriangles.
    OutsetQuadEdges(outset, {}, p, t);
    if (!geometry_.NeedsSubdivision()) {
      written += writer.Write(p, t, nullptr, projection, 0, 0, nullptr);
      continue;
    }
    const AffineCoordGenerator slotGenerator(generator ? generator->Width() : 0.0f,
                                             generator ? generator->Height() : 0.0f, {p[0], p[1], p[2], p[3]},
                                             {t[0], t[1], t[2], t[3]});
    written += writer.Write(p, t, &slotGenerator, projection * SampleViewMatrix(samples, n), targetWidth,
                            targetHeight, nullptr);
  }
  return written;
}

// Has no slots and no motion-blur samples, so nothing is skipped. The whole geometry goes to
// EmitStrip, with lighting and shadow again tied to material properties being used.
int TriangleList::EmitPolygon(bool linear, bool subdivide, bool useTextureMode, bool useMaterialProperties,
                              bool writeNormals, float texScaleX, float texScaleY, std::vector<float>& out,
                              bool lighting, bool shadow, const ScreenEdgeOutset& screen) const {
  const MaterialProperties* properties = useMaterialProperties ? materialProperties_.get() : nullptr;
  return geometry_.EmitStrip(linear, subdivide, kind_, texScaleX, texScaleY, out, writeNormals,
                             useTextureMode ? textureMode_.get() : nullptr, properties, properties && lighting,
                             properties && shadow, screen);
}

}  // namespace kavo::lumo::lib
