// Grade layers in a composition frame: their effects work on the picture
// beneath them, and the result lands inside the layer's quad and masks
// only, blended by the layer's blend mode.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/GradeLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using kavo::lumo::LumoBlendProgramSet;
using pendrel::test::RGBA8;

constexpr int kGradeSide = 64;

std::shared_ptr<lumo::Renderer> MakeGradeRenderer(int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = kGradeSide;
  options.surfaceHeight = kGradeSide;
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, named, pool);
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  auto renderer = std::make_shared<lumo::Renderer>(manager, pool, options.settings);
  auto canvases = std::make_shared<lumo::CanvasCache>();
  canvases->RegisterWith(manager);
  renderer->SetCanvasCache(std::move(canvases));
  auto frames = std::make_shared<lumo::CompositionFrameCache>();
  frames->RegisterWith(manager);
  renderer->SetFrameCache(std::move(frames));
  renderer->SetPixelDataCache(std::make_shared<lumo::PixelDataCache>(options.pixelCacheBytes));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

std::shared_ptr<lumo::TriangleList> GradeShowingList(const std::shared_ptr<lumo::AbstractMaterial>& material) {
  lumo::QuadCornerList corners = material->QuadCorners();
  lumo::TriangleListDescription description;
  lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
  lumo::TriangleListSharedRecords shared;
  shared.textureMode = lumo::TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = lumo::MaterialProperties::Create();
  return lumo::MakeSharedTriangleList(description, shared, {});
}

std::string GradeText(const RGBA8& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

bool GradeNear(const RGBA8& a, const RGBA8& b, int tolerance = 2) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

// Main, 64 x 64, top to bottom: a centred 32 x 32 grade layer whose effect
// the test sets, a centred blue solid 16 wide and 64 high, a red background.
// Inside the grade quad: columns and rows 16..47; blue in columns 24..39.
struct GradeFixture {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<project::CompositionAsset> main;
  std::shared_ptr<project::GradeLayer> grade;
  std::shared_ptr<pendrel::test::DrawingEffect> effect = std::make_shared<pendrel::test::DrawingEffect>();

  explicit GradeFixture(int32_t bits = 1000, bool withEffect = true) : renderer(MakeGradeRenderer(bits)) {
    renderer->SetProject(builder.Get());
    main = Scene(L"Main", 0);
    grade = std::static_pointer_cast<project::GradeLayer>(main->Layers().front());
    effect->colour = RGBA8{0, 255, 0, 255};
    if (withEffect) grade->AddEffect(pendrel::test::MakeEffect(effect));
  }
  ~GradeFixture() { pendrel::test::ResetGLState(); }

  std::shared_ptr<project::CompositionAsset> Scene(const std::wstring& name, int32_t gradeStart) {
    auto composition = builder.Composition(name, kGradeSide, kGradeSide, 25.0, 50);
    builder.Add(composition, project::GradeLayer::Create(L"grade", gradeStart, 50, 32, 32));
    auto blue = project::AssetLayer::Create(L"blue", builder.Solid(L"b", 16, 64, project::KavoColor(0, 0, 1, 1)), 0, 50);
    project::CreateLayerMaterialProperties(*blue->Properties());
    builder.Add(composition, blue);
    auto red = project::AssetLayer::Create(L"red", builder.Solid(L"r", 64, 64, project::KavoColor(1, 0, 0, 1)), 0, 50);
    project::CreateLayerMaterialProperties(*red->Properties());
    builder.Add(composition, red);
    return composition;
  }

  std::shared_ptr<lumo::CompositionLayerMaterial> Material(const std::shared_ptr<project::CompositionAsset>& c,
                                                           int32_t frame) {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), c, builder.Get(), frame, 0, 0, frame, frame, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
  std::vector<RGBA8> Render(int32_t quality = 2, int32_t frame = 3) {
    renderer->FrameCache()->Clear();
    auto material = Material(main, frame);
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    EXPECT_EQ(material->RenderContent(nullptr, GradeShowingList(material), nullptr, *renderer, quality, 1.0f, {},
                                      lookup),
              0);
    return Shown();
  }
  // The picture the surface shows, top row first.
  std::vector<RGBA8> Shown() const {
    const lumo::Canvas& canvas = *renderer->Surface()->ActiveCanvas();
    const int tw = canvas.Texture()->Width();
    const std::vector<RGBA8> all =
        pendrel::test::ReadTextureRGBA8(canvas.TextureName(), tw, canvas.Texture()->Height());
    std::vector<RGBA8> out;
    for (int y = 0; y < static_cast<int>(canvas.PixelHeight()); ++y)
      for (int x = 0; x < static_cast<int>(canvas.PixelWidth()); ++x)
        out.push_back(all[static_cast<size_t>(canvas.PixelHeight() - 1 - y) * tw + x]);
    return out;
  }
};

const RGBA8 kGradeRed{255, 0, 0, 255};
const RGBA8 kGradeBlue{0, 0, 255, 255};

// What the base shows at (x, y).
RGBA8 GradeBase(int x, int) { return x >= 24 && x < 40 ? kGradeBlue : kGradeRed; }

// Every pixel against `expected(x, y, base)`; reports the first few misses.
// `edges`: pixels next to the mask's soft outline (columns and rows 15, 16,
// 31, 32, 47, 48) are not compared.
template <class Expected>
int GradeMismatches(const std::vector<RGBA8>& shown, Expected expected, int tolerance = 2, bool edges = false) {
  const auto onEdge = [](int v) { return v == 15 || v == 16 || v == 31 || v == 32 || v == 47 || v == 48; };
  int wrong = 0;
  for (int y = 0; y < kGradeSide; ++y)
    for (int x = 0; x < kGradeSide; ++x) {
      if (edges && (onEdge(x) || onEdge(y))) continue;
      const RGBA8 want = expected(x, y, GradeBase(x, y));
      const RGBA8 got = shown[static_cast<size_t>(y) * kGradeSide + x];
      if (!GradeNear(got, want, tolerance) && ++wrong <= 4)
        ADD_FAILURE() << "at " << x << "," << y << ": " << GradeText(got) << " vs " << GradeText(want);
    }
  return wrong;
}

bool InsideGradeQuad(int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48; }

// The graded picture (a fill) blended over the base inside the quad, by
// mode, against values worked out by hand.
TEST(GradeLayerMaterial, BlendsTheGradedPictureInsideTheQuadOnly) {
  struct Case {
    int32_t mode;
    RGBA8 fill;
    RGBA8 overRed, overBlue;
  } cases[] = {
      {LumoBlendProgramSet::kNormal, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
      // Multiply by an opaque grey of 128: each channel times 128 / 255.
      {LumoBlendProgramSet::kMultiply, {128, 128, 128, 255}, {128, 0, 0, 255}, {0, 0, 128, 255}},
      {LumoBlendProgramSet::kScreen, {0, 128, 0, 255}, {255, 128, 0, 255}, {0, 128, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GradeFixture f;
    f.grade->SetBlendMode(c.mode);
    f.effect->colour = c.fill;
    const std::vector<RGBA8> shown = f.Render();
    ASSERT_EQ(shown.size(), static_cast<size_t>(kGradeSide * kGradeSide));
    EXPECT_EQ(GradeMismatches(shown,
                              [&](int x, int y, const RGBA8& base) {
                                if (!InsideGradeQuad(x, y)) return base;
                                return base == kGradeBlue ? c.overBlue : c.overRed;
                              }),
              0);
  }
}

// A rectangular mask: the grade shows only where the mask and the quad meet.
TEST(GradeLayerMaterial, MaskLimitsTheGradeInsideTheQuad) {
  GradeFixture f;
  auto path = std::make_shared<project::MotionPath>();
  // The left half of the layer, all its height (layer pixels about its
  // centre).
  for (const auto& p : {project::Point2D{-16, -16}, project::Point2D{0, -16}, project::Point2D{0, 16},
                        project::Point2D{-16, 16}})
    path->AddPoint(std::make_shared<project::PathPoint>(p));
  f.grade->AddMask(std::make_shared<project::Mask>(path));
  const std::vector<RGBA8> shown = f.Render();
  EXPECT_EQ(GradeMismatches(shown,
                            [&](int x, int y, const RGBA8& base) {
                              return InsideGradeQuad(x, y) && x < 32 ? RGBA8{0, 255, 0, 255} : base;
                            },
                            2, true),
            0);
}

// Quality 3 draws the coverage multisampled; the picture agrees with
// quality 2 except on the quad's edges, where coverage may be partial.
TEST(GradeLayerMaterial, MultisampledQualityAgrees) {
  GradeFixture f;
  const std::vector<RGBA8> plain = f.Render(2);
  const std::vector<RGBA8> multisampled = f.Render(3);
  ASSERT_EQ(plain.size(), multisampled.size());
  int differing = 0;
  for (size_t i = 0; i < plain.size(); ++i)
    if (!GradeNear(plain[i], multisampled[i], 3)) ++differing;
  // An axis-aligned quad on pixel edges: at most its outline may differ.
  EXPECT_LE(differing, 4 * 32);
}

// The picture beneath is copied once per frame; a composition nested twice
// at different frames gets one copy per frame, each of its own frame.
TEST(GradeLayerMaterial, CopiesTheBaseOncePerFrameOfItsOwn) {
  GradeFixture f;
  f.effect->draw = pendrel::test::DrawingEffect::Draw::Border;  // the source as it is, no growth
  // Inner: a grade over red before frame 10, blue from it.
  auto inner = f.builder.Composition(L"Inner", 32, 32, 25.0, 50);
  auto innerGrade = f.builder.Add(inner, project::GradeLayer::Create(L"g", 0, 50, 32, 32));
  auto border = std::make_shared<pendrel::test::DrawingEffect>();
  border->draw = pendrel::test::DrawingEffect::Draw::Border;
  innerGrade->AddEffect(pendrel::test::MakeEffect(border));
  for (auto [name, colour, start, end] :
       {std::tuple{L"early", project::KavoColor(1, 0, 0, 1), 0, 10}, {L"late", project::KavoColor(0, 0, 1, 1), 10, 50}}) {
    auto solid = project::AssetLayer::Create(name, f.builder.Solid(name, 32, 32, colour), start, end);
    project::CreateLayerMaterialProperties(*solid->Properties());
    f.builder.Add(inner, solid);
  }
  auto outer = f.builder.Composition(L"Outer", kGradeSide, kGradeSide, 25.0, 50);
  auto left = project::AssetLayer::Create(L"left", inner, 0, 50);
  auto right = project::AssetLayer::Create(L"right", inner, 20, 50);
  for (auto& layer : {left, right}) {
    project::CreateLayerMaterialProperties(*layer->Properties());
    f.builder.Add(outer, layer);
  }
  project::testing::Place(*left, project::Point3D(-16.0f, 0.0f, 0.0f), 1.0, 0.0f);
  project::testing::Place(*right, project::Point3D(16.0f, 0.0f, 0.0f), 1.0, 0.0f);
  f.renderer->Surface()->Bind();
  auto material = f.Material(outer, 25);
  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(nullptr, GradeShowingList(material), nullptr, *f.renderer, 2, 1.0f, {}, lookup),
            0);
  const std::vector<RGBA8> shown = f.Shown();
  // Outer frame 25: the left use shows inner frame 25 (blue), the right one
  // inner frame 5 (red), each through its own grade copy.
  EXPECT_TRUE(GradeNear(shown[32 * kGradeSide + 10], kGradeBlue)) << GradeText(shown[32 * kGradeSide + 10]);
  EXPECT_TRUE(GradeNear(shown[32 * kGradeSide + 54], kGradeRed)) << GradeText(shown[32 * kGradeSide + 54]);
  // The outer frame, two inner frames and two grade copies.
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 5u);
}

// Drives the grade material by hand over a base canvas.
struct GradeDirect {
  GradeFixture f;
  std::shared_ptr<lumo::GradeLayerMaterial> material;
  std::shared_ptr<lumo::TriangleList> list;
  std::shared_ptr<lumo::Canvas> base;

  explicit GradeDirect(int32_t bits = 1000, int32_t frame = 3, bool withEffect = true, int growLeft = 0,
                       int32_t blendMode = 0, const lumo::Point3 (*corners)[4] = nullptr,
                       int32_t type = lumo::TriangleListType_Flat)
      : f(bits, withEffect) {
    if (growLeft != 0) {
      f.effect->draw = pendrel::test::DrawingEffect::Draw::Border;
      f.effect->SetGrowth(growLeft, 0, 0, 0);
    }
    material = std::dynamic_pointer_cast<lumo::GradeLayerMaterial>(lumo::CreateLayerMaterial(
        f.main, f.grade, f.builder.Get(), 25.0, frame, frame, frame, blendMode, f.renderer.get(), nullptr, {}, 0));
    // The quad in the middle of the composition, as the scene places it.
    lumo::Point3 placed[4] = {{16, 16, 0}, {48, 16, 0}, {16, 48, 0}, {48, 48, 0}};
    if (corners)
      for (int i = 0; i < 4; ++i) placed[i] = (*corners)[i];
    lumo::TriangleListDescription description;
    description.type = type;
    description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
    description.layerID = f.grade->ID();
    lumo::TriangleListSharedRecords shared;
    shared.textureMode = lumo::TextureEnvMode::Create(3);
    shared.material = material;
    shared.materialProperties = lumo::MaterialProperties::Create();
    list = lumo::MakeSharedTriangleList(description, shared, {});
    lumo::CanvasSurface& surface = *f.renderer->Surface();
    surface.Bind();
    base = lumo::MakePooledCanvas(f.renderer->GetResourcePool().get(), kGradeSide, kGradeSide,
                                  lumo::InternalFormatForBitsPerChannel(bits), lumo::SizeMode_Exact, GL_RGBA,
                                  GL_UNSIGNED_BYTE);
    base->SetSize(kGradeSide, kGradeSide, 2);
    pendrel::test::FillTextureRect(base->TextureName(), 0, 0, kGradeSide, kGradeSide, kGradeRed);
  }
  int32_t Content() {
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    return material->RenderContent(base, list, nullptr, *f.renderer, 2, 1.0f, {}, lookup);
  }
  // The content through the effects: the graded picture.
  int32_t Graded() {
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    return material->RenderLayerTexture(base, 0, {list}, 0, 0, nullptr, *f.renderer, 2, kGradeSide, kGradeSide, 1.0f,
                                        {}, lookup, 15);
  }
  void Draw(const lumo::AbstractMaterial::RenderBufferPtr& renderBuffer = nullptr,
            const std::shared_ptr<lumo::Camera>& camera = nullptr) {
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    material->DrawIntoComposition(base, nullptr, 0, {list}, 0, 0, camera, camera, *f.renderer, 2, 1.0f, {}, lookup,
                                  renderBuffer, nullptr, false);
  }
};

// The frame's second request takes the cached copy as the override canvas
// and draws nothing.
TEST(GradeLayerMaterial, SecondRequestOfAFrameDrawsNoCopy) {
  GradeDirect d;
  ASSERT_EQ(d.Content(), 0);
  EXPECT_EQ(d.material->ContentCopies(), 1);
  EXPECT_FALSE(d.f.renderer->Surface()->OverrideCanvas());
  ASSERT_EQ(d.Content(), 0);
  EXPECT_EQ(d.material->ContentCopies(), 1);
  const auto cached = d.f.renderer->FrameCache()->Find(d.material->LayerFrame(), *d.f.renderer, d.list, 2);
  ASSERT_TRUE(cached);
  EXPECT_EQ(d.f.renderer->Surface()->OverrideCanvas(), cached);
  // The material takes the base's size for its effects.
  EXPECT_EQ(d.material->Width(), kGradeSide);
}

// An effect that takes 10 columns off the left: the graded picture goes
// back 10 to the right before the blend. Without effects nothing is moved.
TEST(GradeLayerMaterial, NegativeGrowthIsMovedBackIntoTheBase) {
  {
    GradeDirect d(1000, 3, false);
    ASSERT_EQ(d.Content(), 0);
    EXPECT_FALSE(lumo::CompensateNegativeGrowth(d.base, d.list, *d.f.renderer, 2));
  }
  GradeDirect d(1000, 3, true, -10);
  // Red left of column 32, blue from it.
  pendrel::test::FillTextureRect(d.base->TextureName(), 32, 0, 32, kGradeSide, kGradeBlue);
  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  ASSERT_EQ(d.material->RenderLayerTexture(d.base, 0, {d.list}, 0, 0, nullptr, *d.f.renderer, 2, kGradeSide,
                                           kGradeSide, 1.0f, {}, lookup, 15),
            0);
  ASSERT_EQ(d.material->PostFilterSizes().back()->GrowLeft, -10);
  ASSERT_TRUE(lumo::CompensateNegativeGrowth(d.base, d.list, *d.f.renderer, 2));
  const std::vector<RGBA8> shown = d.f.Shown();
  const struct {
    int x;
    RGBA8 want;
  } columns[] = {{5, {0, 0, 0, 0}}, {9, {0, 0, 0, 0}}, {10, kGradeRed}, {31, kGradeRed}, {32, kGradeBlue},
                 {63, kGradeBlue}};
  for (const auto& c : columns)
    EXPECT_TRUE(GradeNear(shown[20 * kGradeSide + c.x], c.want)) << c.x << ": " << GradeText(shown[20 * kGradeSide + c.x]);
}

RGBA8 GradeBackPixel(lumo::Renderer& renderer, int x, int y) {
  const lumo::Canvas& back = *renderer.Surface()->BackCanvas();
  const int tw = back.Texture()->Width();
  const std::vector<RGBA8> all = pendrel::test::ReadTextureRGBA8(back.TextureName(), tw, back.Texture()->Height());
  return all[static_cast<size_t>(y) * tw + x];
}

// After the pass: units 1 and 2 hold no texture and have GL_TEXTURE_2D off,
// the textures it read filter linearly again, unit 0 is selected.
TEST(GradeLayerMaterial, PassPutsTheTextureUnitsBack) {
  GradeDirect d;
  ASSERT_EQ(d.Graded(), 0);
  d.Draw();
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glActiveTexture(unit);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << unit - GL_TEXTURE0;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit - GL_TEXTURE0;
  }
  glActiveTexture(GL_TEXTURE0);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, d.base->TextureName());
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(GradeNear(GradeBackPixel(*d.f.renderer, 30, 30), (RGBA8{0, 255, 0, 255})));
  EXPECT_TRUE(GradeNear(GradeBackPixel(*d.f.renderer, 5, 5), kGradeRed));
}

// An 8-bit multisample buffer over a float surface: the back canvas takes
// the buffer's format before the resolve, without a GL error.
TEST(GradeLayerMaterial, EightBitBufferResolvesOverAFloatBackCanvas) {
  GradeDirect d(lumo::BitsPerChannel_Float);
  ASSERT_EQ(d.Graded(), 0);
  const auto buffer = d.f.renderer->GetResourcePool()->GetRenderBuffer(
      kGradeSide, kGradeSide, GL_RGBA, static_cast<uint32_t>(d.f.renderer->Settings().renderBufferSampleMode),
      lumo::SizeMode_ExactAtLeastMinimum);
  ASSERT_TRUE(buffer);
  d.Draw(buffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(d.f.renderer->Surface()->BackCanvas()->Texture()->InternalFormat(), static_cast<uint32_t>(GL_RGBA));
  EXPECT_TRUE(GradeNear(GradeBackPixel(*d.f.renderer, 30, 30), (RGBA8{0, 255, 0, 255})));
  EXPECT_TRUE(GradeNear(GradeBackPixel(*d.f.renderer, 5, 5), kGradeRed));
}

// A mode without a program is drawn with the normal one, and looking it up
// adds nothing to the table.
TEST(GradeLayerMaterial, BlendModeWithoutProgramFallsBackToNormal) {
  GradeDirect d(1000, 3, true, 0, 77);
  lumo::GradeBlendProgramTable& table = *d.f.renderer->GradeBlendPrograms();
  const size_t entries = table.size();
  EXPECT_EQ(lumo::FindGradeBlendProgram(table, 77), table.at(0).get());
  EXPECT_EQ(table.size(), entries);
  ASSERT_EQ(d.Graded(), 0);
  d.Draw();
  EXPECT_TRUE(GradeNear(GradeBackPixel(*d.f.renderer, 30, 30), (RGBA8{0, 255, 0, 255})));
  lumo::GradeBlendProgramTable empty;
  EXPECT_EQ(lumo::FindGradeBlendProgram(empty, 0), nullptr);
}

// A plug-in asks for a grade layer: with flags 1 it gets the composition
// beneath the layer (the grade's content), with the masks flag the grade is
// drawn onto that composition (graded with the effects flag). A flat grade
// is drawn only in the composition camera's view.
TEST(GradeLayerMaterial, PluginRequestsGetTheCompositionBeneathOrTheGradeDrawnOntoIt) {
  GradeFixture f;
  f.renderer->Surface()->Bind();
  auto request = [&](int32_t flags, int32_t& result) {
    tagKavoTexture record{};
    result = f.renderer->GetLayerTexture(f.grade->ID(), true, 3, 2, flags, zytl::ZyID(), &record);
    std::vector<RGBA8> shown;
    const auto all = pendrel::test::ReadTextureRGBA8(record.name, record.allocatedWidth, record.allocatedHeight);
    for (int y = record.contentHeight - 1; y >= 0; --y)
      for (int x = 0; x < record.contentWidth; ++x)
        shown.push_back(all[static_cast<size_t>(y) * record.allocatedWidth + x]);
    EXPECT_EQ(record.contentWidth, kGradeSide);
    EXPECT_EQ(record.contentHeight, kGradeSide);
    return shown;
  };
  struct Case {
    int32_t flags;
    bool graded;  // green inside the quad
  } cases[] = {{1, false}, {3, false}, {7, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    int32_t result = -1;
    const std::vector<RGBA8> shown = request(c.flags, result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kGradeSide * kGradeSide));
    EXPECT_EQ(GradeMismatches(shown,
                              [&](int x, int y, const RGBA8& base) {
                                return c.graded && InsideGradeQuad(x, y) ? RGBA8{0, 255, 0, 255} : base;
                              }),
              0);
  }
  for (uint32_t name : f.renderer->GetResourceManager()->ReservedTextureIDs())
    f.renderer->GetResourceManager()->ClearReservedTexture(name);

  f.renderer->Settings().viewMode = lumo::ViewMode_NoCamera;
  tagKavoTexture record{};
  EXPECT_EQ(f.renderer->GetLayerTexture(f.grade->ID(), true, 3, 2, 7, zytl::ZyID(), &record), -7);
  f.renderer->Settings().viewMode = lumo::ViewMode_CompositionCamera;
  for (uint32_t name : f.renderer->GetResourceManager()->ReservedTextureIDs())
    f.renderer->GetResourceManager()->ClearReservedTexture(name);
}

// A 3D grade quad right of and above the centre of the scene (world units,
// one pixel each at the default camera's distance): seen by a camera its
// coverage is the projected quad, the upper right quarter; without a camera
// it is drawn flat, its corners taken as pixels: the lower left quarter.
TEST(GradeLayerMaterial, ThreeDGradeCoversItsProjectedQuad) {
  const lumo::Point3 corners[4] = {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 32, 0}};
  for (const bool withCamera : {true, false}) {
    SCOPED_TRACE(withCamera);
    GradeDirect d(1000, 3, true, 0, 0, &corners, lumo::TriangleListType_3D);
    ASSERT_EQ(d.Graded(), 0);
    d.Draw(nullptr, withCamera ? lumo::Camera::CreateDefault(kGradeSide, kGradeSide, 1.0) : nullptr);
    const lumo::Canvas& back = *d.f.renderer->Surface()->BackCanvas();
    const int tw = back.Texture()->Width();
    const auto all = pendrel::test::ReadTextureRGBA8(back.TextureName(), tw, back.Texture()->Height());
    int wrong = 0;
    for (int y = 0; y < kGradeSide; ++y)
      for (int x = 0; x < kGradeSide; ++x) {
        // Bottom row first: GL's window coordinates.
        if (x == 31 || x == 32 || y == 31 || y == 32) continue;
        const bool inside = withCamera ? x >= 32 && y >= 32 : x < 32 && y < 32;
        const RGBA8 want = inside ? RGBA8{0, 255, 0, 255} : kGradeRed;
        const RGBA8 got = all[static_cast<size_t>(y) * tw + x];
        if (!GradeNear(got, want) && ++wrong <= 4)
          ADD_FAILURE() << x << "," << y << ": " << GradeText(got) << " vs " << GradeText(want);
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
