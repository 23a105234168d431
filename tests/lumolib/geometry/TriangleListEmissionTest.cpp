// Motion-blur quads of triangle lists: the per-sample fade, the repeated-
// sample marking, the vertex update with its camera correction, the mask
// matrices per sample and the three emitters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::Matrix4;
using lumo::Point2;
using lumo::Point3;
using lumo::TriangleList;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
using pendrel::test::MakeCamera;
using pendrel::test::MakePolygonList;
using pendrel::test::Mode;
using pendrel::test::PolygonArgs;
using pendrel::test::SamplesOf;
using pendrel::test::Translation;

// Words per vertex: position 3, texture 2, texture-mode block 6.
constexpr int kWords = 11;

// This returns the clip-space position of p, used to compare what two cameras see.
Point3 Project(const Matrix4& clip, const Point3& p) { return clip.TransformPoint(p); }

::testing::AssertionResult Near(const Point3& a, const Point3& b, float eps) {
  // The tolerance is absolute per component. Returning an AssertionResult lets a failure print
  // both points.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// --- Opacity per sample ------------------------------------------------------

TEST(TextureEnvModeWithOpacity, FadesPerSampleAndClampsExactly) {
  struct Row {
    int32_t mode;
    float alpha, value, n;
    int32_t outMode;
    float outAlpha;
  } rows[] = {
      {1, 0.5f, 0.0f, 1.0f, 1, 0.5f},       // one sample, no extra: unchanged
      {1, 0.5f, 0.0f, 5.0f, 1, 0.1f},       // five samples share it
      {2, 0.25f, 100.0f, 4.0f, 2, 0.3125f}, // (4 x 1 + 1) / 4
      {1, 0.5f, 100.0f, 1.0f, 1, 1.0f},     // product exactly 1
      {1, 0.9f, 100.0f, 4.0f, 1, 1.0f},     // 1.125: exactly 1
      {0, 1.0f, 0.0f, 4.0f, 3, 0.25f},      // plain texture: mode 3, white
      {0, 0.3f, 300.0f, 1.0f, 3, 1.0f},     // min(1, 4)
  };
  // For modes 1 and 2 the rows follow alpha × (n × value / 100 + 1) / n, capped at 1. The third
  // row gives 0.25 × 5 / 4 = 0.3125, and the fifth gives 0.9 × 5 / 4 = 1.125, which is capped.
  // Mode 0 becomes mode 3 in white.
  for (const Row& r : rows) {
    const auto source = Mode(r.mode, r.alpha, r.value);
    const auto faded = source->WithOpacity(r.n);
    // WithOpacity returns a new record, and the last three checks confirm the source is unchanged.
    ASSERT_NE(faded, source);
    EXPECT_EQ(faded->mode, r.outMode);
    EXPECT_FLOAT_EQ(faded->color.A(), r.outAlpha) << r.mode << " " << r.alpha << " " << r.value << " " << r.n;
    if (r.outAlpha == 1.0f) {
      // EXPECT_FLOAT_EQ allows a few ulps of slack, so the capped alpha is checked again for exact
      // equality.
      EXPECT_EQ(faded->color.A(), 1.0f) << "clamped exactly";
    }
    // The value feeds the alpha formula and is reset to 0 in the faded copy.
    EXPECT_EQ(faded->value, 0.0f);
    if (r.mode == 0) {
      EXPECT_EQ(faded->color.R(), 1.0f);
      EXPECT_FALSE(faded->color.IsLinear());
    } else {
      EXPECT_FLOAT_EQ(faded->color.G(), 0.4f);
    }
    // The source record is left as it was.
    EXPECT_EQ(source->mode, r.mode);
    EXPECT_EQ(source->color.A(), r.alpha);
    EXPECT_EQ(source->value, r.value);
  }
}

// --- Repeated samples -----------------------------------------------------------

std::shared_ptr<TriangleList> BlurredList(size_t samples, int32_t type = lumo::TriangleListType_3D) {
  // Every sample is an identity matrix; callers set the vertex positions themselves.
  PolygonArgs a;
  a.type = type;
  a.samples.assign(samples, Matrix4());
  return MakePolygonList(a);
}

TEST(TriangleList, RepeatedSamplesWithinHalfAUnitAreSkipped) {
  struct Row {
    const char* name;
    // Per slot: moves of corners 0, 1, 2, 3 along x.
    std::vector<std::array<float, 4>> moves;
    int kept;
    std::vector<int32_t> flags;
  } rows[] = {
      {"still", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, {0, 1, 1}},
      {"exactly 0.5 is repeated", {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}}, 1, {0, 1}},
      {"0.51 is kept", {{0, 0, 0, 0}, {0, 0.51f, 0, 0}}, 2, {0, 0}},
      {"the fourth corner is ignored", {{0, 0, 0, 0}, {0, 0, 0, 40}}, 1, {0, 1}},
      // Compared with the last kept slot, not with the previous one.
      {"creeping", {{0, 0, 0, 0}, {0.3f, 0.3f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.6f, 0.6f}}, 2, {0, 1, 0}},
  };
  for (const Row& r : rows) {
    const auto list = BlurredList(r.moves.size());
    auto& positions = list->VertexPositions();
    for (size_t k = 0; k < r.moves.size(); ++k)
      for (int i = 0; i < 4; ++i) positions[k * 4 + i] = {static_cast<float>(i) + r.moves[k][i], 0.0f, 0.0f};
    // The return value is the number of slots kept. SkipFlags holds 1 for each skipped slot, and
    // slot 0 is kept in every row.
    EXPECT_EQ(list->MarkDegenerateQuads(), r.kept) << r.name;
    EXPECT_EQ(list->SkipFlags(), r.flags) << r.name;
  }
}

// Without the motion-blur byte there are no slots: nothing is read or written.
TEST(TriangleList, ListsWithoutSlotsEmitNothing) {
  PolygonArgs a;
  a.samples.assign(3, Matrix4());
  a.motionBlur = false;
  const auto list = MakePolygonList(a);
  const auto camera = MakeCamera(Matrix4());
  const auto samples = SamplesOf({camera, camera, camera});
  // The 42 reveals any write, since the output must come back exactly as it went in.
  std::vector<float> out{42.0f};
  list->UpdateVertices(1, camera, samples);
  EXPECT_EQ(list->MarkDegenerateQuads(), 0);
  EXPECT_EQ(list->EmitTriangles(false, true, false, camera, 1, samples, camera->ProjectionMatrix(), true, false, false,
                                1.0f, 1.0f, out, false, false),
            0);
  EXPECT_EQ(list->EmitTrianglesPerCanvas(false, false, false, samples, Matrix4(), 64, 64, 1.0f, 1.0f, out), 0);
  EXPECT_EQ(out, std::vector<float>{42.0f});
  EXPECT_TRUE(list->VertexPositions().empty());

  // No sample matrices at all: nothing either.
  EXPECT_EQ(BlurredList(0)->EmitTriangles(false, false, false, camera, 1, samples, Matrix4(), true, false, false, 1.0f,
                                          1.0f, out, false, false),
            0);
}

// --- Emission ------------------------------------------------------------------

TEST(TriangleList, StaticSamplesEmitOneQuadOrAllFadedOnes) {
  PolygonArgs a;
  a.samples.assign(5, Translation(3, 4, 5));
  a.mode = Mode(1, 0.5f, 20.0f);
  const auto list = MakePolygonList(a);
  list->UpdateVertices(0, nullptr, {});
  std::vector<float> out;
  // With the second flag set only one quad is emitted, six vertices, faded as for a single sample.
  ASSERT_EQ(list->EmitTriangles(false, true, false, nullptr, 0, {}, Matrix4(), true, false, false, 1.0f, 1.0f, out,
                                false, false),
            6);
  // out[10] is the last word of vertex 0, the end of its texture-mode block, where the faded alpha
  // is read.
  ASSERT_EQ(out.size(), 6u * kWords);
  // alpha x (20 / 100 + 1)
  EXPECT_FLOAT_EQ(out[10], 0.6f);

  out.clear();
  // Without that flag all five identical slots are emitted, 30 vertices, each carrying one fifth
  // of the combined fade.
  ASSERT_EQ(list->EmitTriangles(false, false, false, nullptr, 0, {}, Matrix4(), true, false, false, 1.0f, 1.0f, out,
                                false, false),
            30);
  // alpha x (5 x 20 / 100 + 1) / 5
  for (int v = 0; v < 30; ++v) EXPECT_FLOAT_EQ(out[v * kWords + 10], 0.2f) << v;
  // The list's own record is untouched.
  EXPECT_EQ(list->TextureMode()->color.A(), 0.5f);
  EXPECT_EQ(list->TextureMode()->value, 20.0f);
}

TEST(TriangleList, EmitsSixVerticesPerSlotInSlotOrderWithGeneratorCornerTexCoords) {
  PolygonArgs a;
  a.width = 10;
  a.height = 20;
  a.lower = {0.1f, 0.2f};
  a.upper = {0.7f, 0.9f};
  a.samples = {Translation(0, 0, 0), Translation(100, 0, 0)};
  const auto list = MakePolygonList(a);
  list->UpdateVertices(0, nullptr, {});
  std::vector<float> out;
  // No texture mode is set, so each vertex is five words. The last two float arguments scale u by
  // 1 and v by 2.
  ASSERT_EQ(list->EmitTriangles(false, false, false, nullptr, 0, {}, Matrix4(), false, false, false, 1.0f, 2.0f, out,
                                false, false),
            12);
  constexpr int kPlain = 5;  // position 3, texture 2
  ASSERT_EQ(out.size(), 12u * kPlain);
  // Slot 0 is the last sample (x + 100); triangles (0, 1, 2) and (1, 2, 3).
  const Point3 corner[4] = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {10, 20, 0}};
  const Point2 tex[4] = {{0.1f, 0.2f}, {0.7f, 0.2f}, {0.1f, 0.9f}, {0.7f, 0.9f}};
  const int order[6] = {0, 1, 2, 1, 2, 3};
  for (int slot = 0; slot < 2; ++slot) {
    const float dx = slot == 0 ? 100.0f : 0.0f;
    for (int v = 0; v < 6; ++v) {
      // Vertex v of slot s starts at word (s × 6 + v) × 5. The order array gives the corners of
      // the two triangles in emission order.
      const float* w = &out[(slot * 6 + v) * kPlain];
      const int c = order[v];
      EXPECT_TRUE(Near({w[0], w[1], w[2]}, {corner[c].x + dx, corner[c].y, 0}, 1e-4f)) << slot << " " << v;
      EXPECT_FLOAT_EQ(w[3], tex[c].x);
      EXPECT_FLOAT_EQ(w[4], tex[c].y * 2.0f) << "texture scale";
    }
  }
}

TEST(TriangleList, PerCanvasEmissionWritesTwoComponentPositions) {
  PolygonArgs a;
  a.samples = {Translation(5, 6, 0)};
  const auto list = MakePolygonList(a);
  list->UpdateVertices(0, nullptr, {});
  std::vector<float> out;
  // There are no camera samples, so positions come from the single translation (5, 6, 0).
  ASSERT_EQ(list->EmitTrianglesPerCanvas(false, false, false, {}, Matrix4(), 64, 64, 1.0f, 1.0f, out), 6);
  constexpr int kCanvasWords = 10;  // position 2, texture 2, texture-mode block 6
  ASSERT_EQ(out.size(), 6u * kCanvasWords);
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_FLOAT_EQ(out[1], 6.0f);
  // Word 10 is the x of the second vertex, corner 1, which lies 100 to the right of corner 0.
  EXPECT_FLOAT_EQ(out[kCanvasWords], 105.0f);
  EXPECT_FLOAT_EQ(out[5], 1.0f) << "second texture-mode word";
}

TEST(TriangleList, PolygonEmissionIsTheStrip) {
  PolygonArgs a;
  const auto list = MakePolygonList(a);
  std::vector<float> out;
  EXPECT_EQ(list->EmitPolygon(false, false, false, false, false, 1.0f, 1.0f, out, true, true), 6);
  EXPECT_EQ(out.size(), 6u * 5u);
  out.clear();
  EXPECT_EQ(list->EmitPolygon(false, false, true, false, true, 1.0f, 1.0f, out, false, false), 6);
  EXPECT_EQ(out.size(), 6u * (5u + 3u + 6u)) << "normals and the texture-mode block";
}

// --- Vertex update -----------------------------------------------------------------

// Sample cameras on a short arc around the layer, sharing the main camera's
// projection.
struct CameraRig {
  // The main camera is 1000 in front of the origin, looking at it. Sample 1 uses the same pose,
  // while samples 0 and 2 sit off to either side, the last aimed at (5, 0, 0).
  std::shared_ptr<lumo::Camera> main = MakeCamera(InverseOf(LookAtEye({0, 0, 1000}, {0, 0, 0})));
  std::vector<std::shared_ptr<lumo::Camera>> cameras{MakeCamera(InverseOf(LookAtEye({-60, 10, 990}, {0, 0, 0}))),
                                                     MakeCamera(InverseOf(LookAtEye({0, 0, 1000}, {0, 0, 0}))),
                                                     MakeCamera(InverseOf(LookAtEye({80, -20, 970}, {5, 0, 0})))};
};

TEST(TriangleList, CameraCorrectionShowsWhatEachSampleCameraSaw) {
  const CameraRig rig;
  const auto samples = SamplesOf(rig.cameras);
  for (int32_t orientationKind : {0, 2}) {
    PolygonArgs a;
    a.width = 200;
    a.height = 100;
    a.orientationKind = orientationKind;
    a.samples = {Translation(-100, -50, 0), Translation(-90, -50, 10), Translation(-80, -45, 20)};
    const auto list = MakePolygonList(a);
    // Given the main camera and the sample list, the positions are corrected so the main camera
    // sees each quad as its sample camera did.
    list->UpdateVertices(1, rig.main, samples);
    const Point3 base[4] = {{0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {200, 100, 0}};
    for (size_t n = 0; n < 3; ++n) {
      const Matrix4 q = list->QuadTextureMatrix(1, samples, n, n, base);
      // Slots are stored in reverse sample order, so sample n lives in slot 2 - n.
      const size_t slot = 2 - n;
      for (int i = 0; i < 4; ++i) {
        // Through the main camera, each corner of the slot must land where sample camera n
        // projected the turned quad's corner, within 1e-4 in clip space.
        const Point3 seen = Project(rig.main->FrustumRef().ClipMatrix(), list->VertexPositions()[slot * 4 + i]);
        const Point3 expected = Project(rig.cameras[n]->FrustumRef().ClipMatrix(), q.TransformPoint(base[i]));
        EXPECT_TRUE(Near(seen, expected, 1e-4f)) << "kind " << orientationKind << " sample " << n << " corner " << i;
      }
    }
  }
}

TEST(TriangleList, FlatListsKeepTheirPlainPlacements) {
  const CameraRig rig;
  const auto samples = SamplesOf(rig.cameras);
  const std::vector<Matrix4> placements = {Translation(0, 0, 0), Translation(1, 2, 3), Translation(4, 5, 6)};
  for (int32_t type : {lumo::TriangleListType_Flat, lumo::TriangleListType_3D}) {
    PolygonArgs a;
    a.type = type;
    a.orientationKind = 2;
    a.samples = placements;
    const auto list = MakePolygonList(a);
    list->UpdateVertices(1, rig.main, samples);
    bool plain = true;
    for (size_t n = 0; n < 3; ++n)
      for (int i = 0; i < 4; ++i) {
        // i picks the corner: i % 2 gives x 0 or 100 and i / 2 gives y 0 or 50, matching the base
        // arrays in the other tests.
        const Point3 corner{i % 2 ? 100.0f : 0.0f, i / 2 ? 50.0f : 0.0f, 0.0f};
        plain = plain && Near(list->VertexPositions()[(2 - n) * 4 + i], placements[n].TransformPoint(corner), 1e-3f);
      }
    // Only the flat list keeps every corner at its plain placement; the 3D list's camera
    // correction moves at least one corner.
    EXPECT_EQ(plain, type == lumo::TriangleListType_Flat) << "type " << type;
  }
}

TEST(TriangleList, QuadTextureMatrixClampsIndicesAndNeedsACamera) {
  const CameraRig rig;
  const auto samples = SamplesOf(rig.cameras);
  PolygonArgs a;
  a.orientationKind = 2;
  a.samples = {Translation(1, 0, 0), Translation(2, 0, 0)};
  const auto list = MakePolygonList(a);
  const Point3 base[4] = {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {100, 50, 0}};
  // A sample past the list has no camera: the plain placement.
  EXPECT_EQ(list->QuadTextureMatrix(1, samples, 7, 0, base), a.samples[0]);
  EXPECT_EQ(list->QuadTextureMatrix(1, {}, 0, 1, base), a.samples[1]);
  // A quad past the matrices takes the last one.
  EXPECT_EQ(list->QuadTextureMatrix(1, samples, 9, 9, base), a.samples[1]);
  // With a camera the quad is turned toward it.
  EXPECT_NE(list->QuadTextureMatrix(1, samples, 0, 0, base), a.samples[0]);
  // The view of a sample camera, for 3D lists only.
  EXPECT_EQ(list->SampleViewMatrix(samples, 2), rig.cameras[2]->ViewMatrix());
  // Only three cameras exist, so index 3 yields the identity matrix.
  EXPECT_EQ(list->SampleViewMatrix(samples, 3), Matrix4());
  a.type = lumo::TriangleListType_Flat;
  EXPECT_EQ(MakePolygonList(a)->SampleViewMatrix(samples, 2), Matrix4());
}

TEST(TriangleList, MaskMatricesPerSample) {
  const CameraRig rig;
  const auto samples = SamplesOf(rig.cameras);
  PolygonArgs a;
  a.samples = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0)};
  const auto list = MakePolygonList(a);
  const Point3 base[4] = {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {100, 50, 0}};

  // Neither flag: every sample takes quad 0's placement.
  auto m = list->MaskQuadMatricesPerSample(1, rig.main, samples, false, false);
  // There is one matrix per sample camera.
  ASSERT_EQ(m.size(), 3u);
  for (const Matrix4& x : m) EXPECT_EQ(x, a.samples[0]);
  // Per-sample quads.
  m = list->MaskQuadMatricesPerSample(1, rig.main, samples, false, true);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m[i], a.samples[i]);
  // Per-sample cameras: brought back into the main camera's view.
  m = list->MaskQuadMatricesPerSample(1, rig.main, samples, true, true);
  for (size_t i = 0; i < 3; ++i) {
    // The expected matrix is inverse main view × sample view × turned quad matrix, compared entry
    // by entry to 1e-3.
    const Matrix4 expected = InverseOf(rig.main->ViewMatrix()) * rig.cameras[i]->ViewMatrix() *
                             list->QuadTextureMatrix(1, samples, i, i, base);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[i][k], expected[k], 1e-3f) << i << " " << k;
  }
  // No samples or no matrices: nothing to hand on.
  EXPECT_TRUE(list->MaskQuadMatricesPerSample(1, rig.main, {}, true, true).empty());
  EXPECT_TRUE(BlurredList(0)->MaskQuadMatricesPerSample(1, rig.main, samples, true, true).empty());
  // The material seam takes them without complaint.
  a.material = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 100, 50);
  // Nothing is asserted here: with an image material the call only has to complete.
  MakePolygonList(a)->UpdateMaskQuadsPerSample(1, rig.main, samples, true, true);
}

// --- Subdivision ------------------------------------------------------------------

float TriangleAreaSum(const std::vector<float>& out, int words) {
  float area = 0.0f;
  // Triangle areas are half the cross-product length, so winding does not affect the sum. A
  // trailing partial triangle is skipped.
  for (size_t v = 0; v + 3 * words <= out.size(); v += 3 * words) {
    const Point3 a{out[v], out[v + 1], out[v + 2]};
    const Point3 b{out[v + words], out[v + words + 1], out[v + words + 2]};
    const Point3 c{out[v + 2 * words], out[v + 2 * words + 1], out[v + 2 * words + 2]};
    const lumo::Vector3 n = lumo::vec::Cross(b - a, c - a);
    area += 0.5f * std::sqrt(lumo::vec::Dot(n, n));
  }
  return area;
}

TEST(TriangleList, SubdivisionSplitsAQuadInViewWithoutChangingItsArea) {
  // 800 x 800 at distance 1000 covers about 730 of 1000 pixels.
  const auto camera = MakeCamera(Matrix4());
  const auto samples = SamplesOf({camera});
  PolygonArgs a;
  a.width = 800;
  a.height = 800;
  // This places the 800 × 800 quad from -400 to 400 in x and y at z = -1000, centred on the axis.
  a.samples = {Translation(-400, -400, -1000)};
  const auto list = MakePolygonList(a);
  list->UpdateVertices(0, camera, samples);
  std::vector<float> plain;
  ASSERT_EQ(list->EmitTriangles(false, false, true, camera, 0, samples, camera->ProjectionMatrix(), false, false,
                                false, 1.0f, 1.0f, plain, false, false),
            6);
  // Only after this flag does the same emission split the quad; before it, the output is the two
  // triangles of six vertices.
  list->Geometry().SetNeedsSubdivision(1);
  std::vector<float> split;
  const int written = list->EmitTriangles(false, false, true, camera, 0, samples, camera->ProjectionMatrix(), false,
                                          false, false, 1.0f, 1.0f, split, false, false);
  EXPECT_GT(written, 6);
  EXPECT_EQ(split.size(), static_cast<size_t>(written) * 5u);
  // Splitting must keep the total area at 800 × 800 = 640000 within 0.01 percent, as the unsplit
  // output does.
  EXPECT_NEAR(TriangleAreaSum(split, 5), 640000.0f, 640000.0f * 1e-4f);
  EXPECT_NEAR(TriangleAreaSum(plain, 5), 640000.0f, 640000.0f * 1e-4f);

  std::vector<float> canvas;
  // The per-canvas emitter also splits the flagged quad into more than six vertices.
  EXPECT_GT(list->EmitTrianglesPerCanvas(false, false, true, samples, camera->ProjectionMatrix(), 1000, 1000, 1.0f,
                                         1.0f, canvas),
            6);
}

}  // namespace
