/*
 * Tests the position-normal pass that ambient occlusion is built on. Targets are made with
 * MakePositionNormalCanvases, bound with BeginPositionNormalTargets, filled by
 * DrawPositionNormalLists, and ended, or paused and resumed, with EndPositionNormalTargets and
 * ResumePositionNormalTargets. The PositionNormalPassDraw fixture runs that order for a receiver
 * key, checks GL state after the end and reads both targets back as floats, while Expected traces
 * a ray through each pixel to a tilted plane for the values the targets must hold. Other tests
 * cover run splitting and the pass set's shader text.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/PositionNormalSources.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalDraw.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPassSet.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalTargets.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/PositionNormalPrograms.h"
#include "tests/lumolib/occlusion/OcclusionFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::RGBAF;

// Side in pixels of the surface, of the camera image and of each target read back.
constexpr int kPnSide = 32;

// A 200 x 200 plane centred on the origin, tilted about x, seen from +z.
lumo::Matrix4 PnPlacement() {
  // The last translation acts on the quad first: it moves the quad's centre (100, 100) to the
  // origin, so the 0.4-radian turn about x tilts the quad about its centre, and the first
  // translation then moves that centre to z = -50.
  lumo::Matrix4 m;
  m.Translate(0, 0, -50);
  m.RotateX(0.4f);
  m.Translate(-100, -100, 0);
  return m;
}

// A model layer that draws nothing; it notes how many child lists it held
// when drawn, and fails when asked to.
class PnModelMaterial : public pendrel::test::TestMaterial, public lumo::ModelPositionNormalSource {
 public:
  explicit PnModelMaterial(bool fails) : TestMaterial(lumo::MaterialKind_Model3D, 10, 10), fails_(fails) {}
  // Returns the member itself, so drawing code can add to it and the test can see whether it was
  // put back.
  std::vector<std::shared_ptr<lumo::TriangleList>>& ChildLists() override { return children; }
  void DrawPositionNormalGroups(lumo::PositionNormalPass&, lumo::Renderer&, const std::shared_ptr<lumo::Camera>&,
                                const lumo::MotionBlurSampleList&) override {
    // Records the child count at the moment of drawing, before any throw.
    drawnWith.push_back(children.size());
    if (fails_) throw std::runtime_error("model draw failed");
  }
  std::vector<std::shared_ptr<lumo::TriangleList>> children;
  std::vector<size_t> drawnWith;

 private:
  bool fails_;
};

// An effect layer in 3D offering its own lists.
class PnEffectMaterial : public pendrel::test::TestMaterial, public lumo::EffectTriangleListSource {
 public:
  PnEffectMaterial() : TestMaterial(lumo::MaterialKind_Effect3DLayer, 200, 200) {}
  std::vector<std::shared_ptr<lumo::TriangleList>>& OwnTriangleLists() override { return own; }
  std::vector<std::shared_ptr<lumo::TriangleList>>& OutputTriangleLists() override { return output; }
  std::shared_ptr<lumo::Camera> OwnCamera() const override { return nullptr; }
  std::vector<std::shared_ptr<lumo::TriangleList>> own, output;
};

class PositionNormalPassDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL(1000, kPnSide);
    // Eye at (0, 0, 300) looking at the origin, so the tilted plane fills the middle of the view.
    camera_ = pendrel::test::MakeCamera(pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 300}, {0, 0, 0})),
                                        kPnSide, kPnSide);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Draws `lists` for `receiverKey`; the targets read back.
  void Draw(lumo::PositionNormalPassSet& passes, const std::vector<std::shared_ptr<lumo::TriangleList>>& lists,
            const std::wstring& receiverKey) {
    // Follows the order the targets need, with the surface bound throughout: make, begin, draw,
    // then end with true, after which colour attachment 1 must be detached, draw buffer 1 off, and
    // depth and alpha tests off.
    lumo::CanvasSurface& surface = *renderer_->Surface();
    surface.Bind();
    lumo::PositionNormalTargets targets;
    targets.quality = 2;
    lumo::MakePositionNormalCanvases(*renderer_, targets);
    lumo::BeginPositionNormalTargets(*renderer_, targets);
    // receiverKey picks which list is drawn as the receiver, and the plane test reads a different
    // alpha in each case.
    lumo::DrawPositionNormalLists(passes, *renderer_, camera_, nullptr, lists, targets, false, receiverKey);
    lumo::EndPositionNormalTargets(*renderer_, targets, true);
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_COLOR_ATTACHMENT1), 0u);
    surface.Unbind(false);
    // Read after Unbind as RGBA floats, row 0 at the bottom.
    positions_ = pendrel::test::OcclusionReadFloat(*targets.position->Texture());
    normals_ = pendrel::test::OcclusionReadFloat(*targets.normal->Texture());
  }

  // Column i and row j in the row-major read-back.
  const RGBAF& PositionAt(int i, int j) const { return positions_[static_cast<size_t>(j * kPnSide + i)]; }
  const RGBAF& NormalAt(int i, int j) const { return normals_[static_cast<size_t>(j * kPnSide + i)]; }

  // The eye-space point of the plane under pixel (i, j), and whether it
  // lies inside the quad by `margin` layer units.
  bool Expected(int i, int j, double margin, double (&pos)[3], double (&normal)[3], int clearColumns = 0) const {
    // View times placement takes layer points to eye space; its columns give the layer axes and
    // the layer origin in eye space.
    lumo::Matrix4 eye = camera_->ViewMatrix();
    eye *= PnPlacement();
    const float* e = eye.Data();
    // q is the quad's centre, layer point (100, 100, 0), in eye space.
    const double q[3] = {e[12] + 100 * e[0] + 100 * e[4], e[13] + 100 * e[1] + 100 * e[5],
                         e[14] + 100 * e[2] + 100 * e[6]};
    double n[3] = {e[8], e[9], e[10]};  // the image of layer +z (no scale)
    const float* p = camera_->ProjectionMatrix().Data();
    // Pixel centre in normalised device coordinates: pixel 0 of 32 gives 0.5 / 32 * 2 - 1 =
    // -0.96875.
    const double x = (i + 0.5) / kPnSide * 2 - 1, y = (j + 0.5) / kPnSide * 2 - 1;
    // Eye-space direction of the ray through that pixel: undoes the projection's x and y scales
    // and looks down -z.
    const double d[3] = {x / p[0], y / p[5], -1};
    // The ray from the eye at the origin meets the plane n · x = n · q at t = (n · q) / (n · d).
    const double t = (n[0] * q[0] + n[1] * q[1] + n[2] * q[2]) / (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
    for (int k = 0; k < 3; ++k) pos[k] = t * d[k];
    // Turns the normal to face the eye: a positive n · pos means it points away from the camera at
    // the origin.
    if (n[0] * pos[0] + n[1] * pos[1] + n[2] * pos[2] > 0)
      for (double& c : n) c = -c;
    for (int k = 0; k < 3; ++k) normal[k] = n[k];
    // Layer coordinates: the rotation's transpose applied to pos - origin.
    const double o[3] = {pos[0] - e[12], pos[1] - e[13], pos[2] - e[14]};
    const double u = o[0] * e[0] + o[1] * e[1] + o[2] * e[2];
    const double v = o[0] * e[4] + o[1] * e[5] + o[2] * e[6];
    // Each of the 16 picture columns covers 200 / 16 = 12.5 layer units, so 8 clear columns put
    // the opaque part at u > 100.
    const double left = clearColumns * 200.0 / 16.0;
    // A positive margin keeps only pixels surely on the quad; a negative one widens the quad, so a
    // false result means surely off it, and the pixels in between are left unchecked.
    return u > left + margin && u < 200 - margin && v > margin && v < 200 - margin;
  }

  std::shared_ptr<lumo::Renderer> renderer_;
  std::shared_ptr<lumo::Camera> camera_;
  std::vector<RGBAF> positions_;
  std::vector<RGBAF> normals_;
};

// A layer picture rendered while the targets are paused leaves the surface's
// canvases at its own size; drawing goes on at the targets' size.
TEST_F(PositionNormalPassDraw, ResumedTargetsDrawAtTheirOwnSizeAtEveryQuality) {
  for (const int32_t quality : {0, 1, 2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    lumo::CanvasSurface& surface = *renderer_->Surface();
    surface.Bind();
    surface.BackCanvas()->SetSize(kPnSide, kPnSide, quality);
    lumo::PositionNormalTargets targets;
    targets.quality = quality;
    lumo::MakePositionNormalCanvases(*renderer_, targets);
    // Read from the targets, so the viewport checks do not depend on how quality scales the size.
    const GLint w = static_cast<GLint>(targets.position->PixelWidth());
    const GLint h = static_cast<GLint>(targets.position->PixelHeight());
    ASSERT_GT(w, 0);
    auto viewport = [] {
      GLint v[4] = {-1, -1, -1, -1};
      glGetIntegerv(GL_VIEWPORT, v);
      return std::vector<GLint>(v, v + 4);
    };
    lumo::BeginPositionNormalTargets(*renderer_, targets);
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, w, h}));
    // Ending with false pauses the targets; the back canvas is then resized to 16 x 8, as a layer
    // picture rendered in between would leave it.
    lumo::EndPositionNormalTargets(*renderer_, targets, false);
    surface.BackCanvas()->SetSize(kPnSide / 2, kPnSide / 4, quality);
    // Resuming must bring back the targets' viewport, not the back canvas's 16 x 8.
    lumo::ResumePositionNormalTargets(*renderer_, targets);
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, w, h}));
    lumo::EndPositionNormalTargets(*renderer_, targets, true);
    // Ending with true leaves the targets' size unchanged.
    EXPECT_EQ(static_cast<GLint>(targets.position->PixelWidth()), w);
    EXPECT_EQ(static_cast<GLint>(targets.position->PixelHeight()), h);
    surface.Unbind(false);
  }
}

TEST_F(PositionNormalPassDraw, PlaneWritesItsEyeSpacePositionNormalAndAlpha) {
  auto material = pendrel::test::OcclusionMaterial(lumo::MaterialKind_Solid, 200, 200);
  auto list = pendrel::test::OcclusionList(material, PnPlacement(), 200, 200, false, true, L"plane");
  auto& passes = *renderer_->PositionNormalPasses();
  for (const bool receiver : {true, false}) {
    SCOPED_TRACE(receiver ? "receiver" : "caster");
    // As a receiver the plane is drawn under its own key; as a caster it casts and is drawn under
    // a key no list has.
    list->ExtraData()->ambientOcclusion.cast = !receiver;
    Draw(passes, {list}, receiver ? lumo::DepthMapKey(*list) : L"other");
    const float alpha = receiver ? kavo::lumo::kReceiverAlpha : kavo::lumo::kCasterAlpha;
    int inside = 0, outside = 0;
    for (int j = 0; j < kPnSide; ++j) {
      for (int i = 0; i < kPnSide; ++i) {
        double pos[3], normal[3];
        const RGBAF& got = PositionAt(i, j);
        const RGBAF& n = NormalAt(i, j);
        // At least 12 layer units inside the quad, the position must lie within 0.05 plus 1e-4 of
        // the depth, which loosens the check for farther points, and the normal within 2e-3.
        if (Expected(i, j, 12.0, pos, normal)) {
          ++inside;
          for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], pos[k], 0.05 + 1e-4 * std::fabs(pos[2])) << i << "," << j << " axis " << k;
            EXPECT_NEAR(n[k], normal[k], 2e-3) << i << "," << j << " axis " << k;
          }
          EXPECT_EQ(got[3], alpha);
          EXPECT_NEAR(n[3], alpha, 1e-3);
        } else if (!Expected(i, j, -12.0, pos, normal)) {
          ++outside;
          EXPECT_EQ(got, (RGBAF{0, 0, 0, 0})) << i << "," << j;
        }
      }
    }
    // Guards against a view where almost no pixel falls in either set and the loops check nothing.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 50);
  }
}

// The alpha test cuts fragments of alpha 0.7 or less: a caster alpha of 0.7
// writes nothing, 0.72 writes; transparent parts of the picture never write.
TEST_F(PositionNormalPassDraw, AlphaTestCutsAtSevenTenths) {
  auto material = pendrel::test::OcclusionMaterial(lumo::MaterialKind_Solid, 200, 200, 8);
  auto list = pendrel::test::OcclusionList(material, PnPlacement(), 200, 200, true, false, L"plane");
  struct Case {
    float casterAlpha;
    bool writes;
  };
  for (const Case& c : {Case{0.7f, false}, Case{0.72f, true}}) {
    // A pass set with this caster alpha; the key L"none" belongs to no list, so the plane is drawn
    // as a caster.
    auto passes = kavo::lumo::MakePositionNormalPassSet(1.0f, c.casterAlpha);
    Draw(*passes, {list}, L"none");
    int written = 0, clearSide = 0;
    for (int j = 0; j < kPnSide; ++j) {
      for (int i = 0; i < kPnSide; ++i) {
        double pos[3], normal[3];
        if (PositionAt(i, j)[3] != 0.0f) ++written;
        const bool onPlane = Expected(i, j, 12.0, pos, normal);
        const bool onOpaque = Expected(i, j, 12.0, pos, normal, 8);
        // Keeps pixels on the plane but off its opaque part, with eye x below -40, which keeps
        // them clear of the boundary at u = 100 (about eye x = 0).
        if (onPlane && !onOpaque && Expected(i, j, -12.0, pos, normal) && pos[0] < -40) {
          ++clearSide;
          EXPECT_EQ(PositionAt(i, j)[3], 0.0f) << "transparent picture at " << i << "," << j;
        }
        // When fragments pass, opaque pixels carry exactly the caster alpha.
        if (c.writes && onOpaque) {
          EXPECT_EQ(PositionAt(i, j)[3], c.casterAlpha) << i << "," << j;
        }
      }
    }
    // `written` counts every pixel with nonzero alpha, so 0 means no fragment got through.
    if (c.writes) {
      EXPECT_GT(written, 50);
    } else {
      EXPECT_EQ(written, 0);
    }
    // Both cases must have checked some pixels of the transparent side.
    EXPECT_GT(clearSide, 5);
  }
}

// An effect layer's model lists go in one draw of the first model, with
// the other models' child lists appended for it; the first model's own
// child lists are back afterwards, also when its draw throws.
TEST_F(PositionNormalPassDraw, EffectModelsDrawOnceAndKeepTheirChildLists) {
  auto plain = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Solid, 10, 10);
  const auto listOf = [](const std::shared_ptr<lumo::AbstractMaterial>& m, const wchar_t* name) {
    return pendrel::test::OcclusionList(m, PnPlacement(), 10, 10, true, false, name);
  };
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "model draw throws" : "model draw ends");
    auto first = std::make_shared<PnModelMaterial>(fails);
    auto second = std::make_shared<PnModelMaterial>(false);
    first->children = {listOf(plain, L"first child")};
    second->children = {listOf(plain, L"second child a"), listOf(plain, L"second child b")};
    const auto firstChildren = first->children;
    const auto secondChildren = second->children;
    auto effect = std::make_shared<PnEffectMaterial>();
    // `first` appears twice and `second` once among the effect's own lists.
    effect->own = {listOf(first, L"model a"), listOf(second, L"model b"), listOf(first, L"model a again")};
    auto effectList = pendrel::test::OcclusionList(effect, PnPlacement(), 200, 200, true, false, L"effect");

    lumo::CanvasSurface& surface = *renderer_->Surface();
    surface.Bind();
    lumo::PositionNormalTargets targets;
    targets.quality = 2;
    lumo::MakePositionNormalCanvases(*renderer_, targets);
    lumo::BeginPositionNormalTargets(*renderer_, targets);
    auto& passes = *renderer_->PositionNormalPasses();
    const auto draw = [&] {
      lumo::DrawPositionNormalLists(passes, *renderer_, camera_, nullptr, {effectList}, targets, false, L"none");
    };
    if (fails) {
      EXPECT_THROW(draw(), std::runtime_error);
    } else {
      draw();
    }
    // Ended after a throw as well, so the program check covers the failing case.
    lumo::EndPositionNormalTargets(*renderer_, targets, true);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    surface.Unbind(false);
    // A single draw of `first` holding 3 lists, its own child plus the 2 of `second`; `second` and
    // the repeat of `first` are not drawn on their own.
    EXPECT_EQ(first->drawnWith, std::vector<size_t>{3});
    EXPECT_TRUE(second->drawnWith.empty());
    // Both models' child lists are back as they were, also after the throw.
    EXPECT_EQ(first->children, firstChildren);
    EXPECT_EQ(second->children, secondChildren);
  }
}

TEST(PositionNormalRuns, EndAtAMaterialChangeAndAfterTheFlushInterval) {
  // A renderer built with nulls, used here for its settings.
  auto renderer = std::make_shared<lumo::Renderer>(nullptr, nullptr);
  auto a = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Solid, 10, 10);
  auto b = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Solid, 10, 10);
  std::vector<std::shared_ptr<lumo::TriangleList>> lists;
  // Materials by index: 0-3 are a, 4-5 are b, 6 is a.
  for (const auto& m : {a, a, a, a, b, b, a})
    lists.push_back(pendrel::test::OcclusionList(m, lumo::Matrix4(), 10, 10, true, false, L"l"));
  struct Case {
    int64_t interval, first, last;
  };
  // A run from `first` ends before a material change or after interval + 1 lists, whichever comes
  // first: interval 1 from 0 ends at 1, interval 2 from 1 ends at 3, interval 8 from 0 stops at 3
  // before b, and 0 or -5 gives a run of one list.
  for (const Case& c : {Case{8, 0, 3}, Case{1, 0, 1}, Case{2, 1, 3}, Case{0, 2, 2}, Case{8, 4, 5}, Case{8, 6, 6},
                        Case{-5, 0, 0}}) {
    renderer->Settings().flushInterval = c.interval;
    EXPECT_EQ(lumo::LastListOfPositionNormalRun(*renderer, lists, c.first), c.last)
        << "interval " << c.interval << " from " << c.first;
  }
}

TEST(PositionNormalPassSource, FixedPiecesFrameTheVariantsText) {
  auto passes = kavo::lumo::MakePositionNormalPassSet();
  // Text box and model kinds get their own passes; the other kinds tried here get the default
  // pass.
  EXPECT_EQ(passes->PassForKind(lumo::MaterialKind_TextBox), passes->TextBoxPass());
  EXPECT_EQ(passes->PassForKind(lumo::MaterialKind_Model3D), passes->Model3DPass());
  for (int32_t kind : {0, 1, 6, 8, 10}) EXPECT_EQ(passes->PassForKind(kind), passes->DefaultPass());
  const std::string vertex = passes->DefaultPass()->VertexSource();
  // rfind starting at position 0 matches only a prefix, so the vertex text must begin with the two
  // attribute lines.
  EXPECT_EQ(vertex.rfind("attribute vec4 in_Position;\nattribute vec2 in_TexCoord;\n", 0), 0u);
  // The position goes to eye space first, and clip space is then made from that eye-space value.
  EXPECT_NE(vertex.find("ex_Position = eyeMatrix * in_Position;\ngl_Position = clipMatrix * ex_Position;\n"),
            std::string::npos);
  const std::string fragment = passes->DefaultPass()->FragmentSource();
  EXPECT_NE(fragment.find("float alpha = alphaValue;\n"), std::string::npos);
  // The second target gets the normalised normal with the pass's alpha value, and the fragment
  // text ends there.
  EXPECT_NE(fragment.find("gl_FragData[1] = vec4(normalize(ex_Normal), alpha);\n}\n"), std::string::npos);
}

}  // namespace
