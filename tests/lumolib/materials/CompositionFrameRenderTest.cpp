#include <GL/glew.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "tests/lumolib/support/ScriptedMediaReader.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using kavo::lumo::LumoBlendProgramSet;
using pendrel::test::RGBA8;

constexpr int kFrameW = 160;
constexpr int kFrameH = 90;

// Red climbs along x, green along y; opaque. Availability is switchable.
class FrameRampImage : public project::ImageAsset {
 public:
  FrameRampImage() : ImageAsset(project::NewObjectID(), L"ramp", kFrameW, kFrameH, L"/memory/frame-ramp.png") {}
  bool IsAvailable() const override { return available; }
  PixelBuffer GetPixels(int32_t, int32_t, int32_t, bool) const override {
    PixelBuffer buffer;
    buffer.status = project::ImagePixels_Read;
    buffer.width = Width();
    buffer.height = Height();
    buffer.rowBytes = Width() * 4;
    buffer.byteSize = int64_t{buffer.rowBytes} * Height();
    buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        const RGBA8 texel = Texel(x, y);
        std::copy(texel.begin(), texel.end(), buffer.pixels.get() + y * buffer.rowBytes + x * 4);
      }
    return buffer;
  }
  static RGBA8 Texel(int x, int y) {
    return {static_cast<uint8_t>(x * 255 / (kFrameW - 1)), static_cast<uint8_t>(y * 255 / (kFrameH - 1)), 64, 255};
  }
  bool available = true;
};

// Cancels from its `abortFrom`-th cancel test on.
class FrameRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  bool IsRenderAborted() const override {
    const int call = calls++;
    return abortFrom >= 0 && call >= abortFrom;
  }
  mutable int calls = 0;
  int abortFrom = -1;
};

// As the renderer library makes it, with a cancel test the test steers.
std::shared_ptr<FrameRenderer> MakeFrameRenderer(int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = 64;
  options.surfaceHeight = 64;
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, named, pool);
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  auto renderer = std::make_shared<FrameRenderer>(manager, pool, options.settings);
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

template <class L>
std::shared_ptr<L> Drawable(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// The list that shows `material` in a parent: a flat quad over its corners.
std::shared_ptr<lumo::TriangleList> ShowingList(const std::shared_ptr<lumo::AbstractMaterial>& material) {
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

uint8_t FrameByte(double v) { return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

struct FrameFixture {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<FrameRenderer> renderer = MakeFrameRenderer();
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", kFrameW, kFrameH, 25.0, 50);
  std::shared_ptr<FrameRampImage> image = std::make_shared<FrameRampImage>();
  std::shared_ptr<project::AssetLayer> background, picture, multiply;

  FrameFixture() {
    renderer->SetProject(builder.Get());
    builder.Get()->Assets().Add(image);
    // Top to bottom: a multiply solid over the middle half (layers are
    // centred), the ramp at 50 %, the background.
    multiply = builder.Add(main, Drawable(project::AssetLayer::Create(
                                     L"multiply", builder.Solid(L"tint", 80, 90, project::KavoColor(1.0f, 0.5f, 0.25f, 1.0f)),
                                     0, 50)));
    multiply->SetBlendMode(LumoBlendProgramSet::kMultiply);
    picture = builder.Add(main, Drawable(project::AssetLayer::Create(L"ramp", image, 0, 50)));
    picture->Properties()->SetStaticValue("opacity", 50.0f);
    background = builder.Add(main, Drawable(project::AssetLayer::Create(
                                       L"background", builder.Solid(L"bg", kFrameW, kFrameH,
                                                                    project::KavoColor(0.2f, 0.4f, 0.6f, 1.0f)),
                                       0, 50)));
  }
  ~FrameFixture() { pendrel::test::ResetGLState(); }

  std::shared_ptr<lumo::CompositionLayerMaterial> Material(const std::shared_ptr<project::CompositionAsset>& c,
                                                           int32_t frame) {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), c, builder.Get(), frame, 0, 0, frame, frame, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
  int32_t Render(const std::shared_ptr<lumo::CompositionLayerMaterial>& material,
                 const std::shared_ptr<lumo::TriangleList>& list, int32_t quality = 2) {
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    return material->RenderContent(nullptr, list, nullptr, *renderer, quality, 1.0f, {}, lookup);
  }
  // The picture the surface shows, top row first.
  std::vector<RGBA8> Shown() const {
    const lumo::Canvas& canvas = *renderer->Surface()->ActiveCanvas();
    const int tw = canvas.Texture()->Width();
    const std::vector<RGBA8> all = pendrel::test::ReadTextureRGBA8(canvas.TextureName(), tw, canvas.Texture()->Height());
    std::vector<RGBA8> out;
    for (int y = 0; y < static_cast<int>(canvas.PixelHeight()); ++y)
      for (int x = 0; x < static_cast<int>(canvas.PixelWidth()); ++x)
        out.push_back(all[static_cast<size_t>(canvas.PixelHeight() - 1 - y) * tw + x]);
    return out;
  }
};

void KeepArtefact(const std::vector<RGBA8>& pixels, int width, int height, const char* name) {
  const char* dir = std::getenv("PENDREL_TEST_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(dir ? dir : ".") / "test-artefacts";
  std::filesystem::create_directories(folder);
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    std::copy(pixels.begin() + y * width, pixels.begin() + (y + 1) * width,
              reinterpret_cast<RGBA8*>(image.scanLine(y)));
  image.save(QString::fromStdString((folder / name).string()));
}

bool FrameNear(const RGBA8& a, const RGBA8& b) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
  return true;
}

std::string FrameText(const RGBA8& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// The headline frame, against premultiplied blends computed by hand: the
// ramp at half opacity over the background, and in the middle half that
// result multiplied by the tint.
TEST(CompositionFrameRenderTest, LayersBlendAsComputedByHand) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> shown = f.Shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kFrameW * kFrameH));
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-headline.png");

  // Multisampled runs give the same picture.
  const std::vector<RGBA8> plain = shown;
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(material, ShowingList(material), 3), 0);
  const std::vector<RGBA8> multisampled = f.Shown();
  ASSERT_EQ(multisampled.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i)
    ASSERT_TRUE(FrameNear(multisampled[i], plain[i])) << i << ": " << FrameText(multisampled[i]);

  const double bg[3] = {0.2, 0.4, 0.6};
  const double tint[3] = {1.0, 0.5, 0.25};
  struct Point {
    int x, y;
  } points[] = {{0, 0}, {10, 80}, {39, 45}, {40, 45}, {80, 0}, {119, 89}, {120, 10}, {159, 89}};
  for (const Point& p : points) {
    const RGBA8 ramp = FrameRampImage::Texel(p.x, p.y);
    RGBA8 expected;
    for (int c = 0; c < 3; ++c) {
      double v = ramp[c] / 255.0 * 0.5 + FrameByte(bg[c]) / 255.0 * 0.5;
      v = FrameByte(v) / 255.0;
      if (p.x >= 40 && p.x < 120) v *= tint[c];
      expected[c] = FrameByte(v);
    }
    expected[3] = 255;
    const RGBA8 got = shown[static_cast<size_t>(p.y) * kFrameW + p.x];
    EXPECT_TRUE(FrameNear(got, expected)) << p.x << "," << p.y << ": " << FrameText(got) << " vs "
                                          << FrameText(expected);
  }
}

// Straight colour of a picture with alpha, as its file holds it: a fully
// transparent pixel that still carries colour (as a crop of a photo does),
// a half and a quarter transparent one, and an opaque one.
const RGBA8 kTranslucentKinds[4] = {
    {255, 249, 200, 0}, {40, 200, 120, 128}, {230, 30, 90, 255}, {250, 120, 10, 64}};

// The separable blend modes as the compositing model defines them on
// straight colour: backdrop d (opaque), source colour c, source coverage a.
double BlendOverOpaque(int32_t mode, double d, double c, double a) {
  double b = c;
  switch (mode) {
    case LumoBlendProgramSet::kAdd: return std::min(1.0, d + a * c);
    case LumoBlendProgramSet::kScreen: b = c + d - c * d; break;
    case LumoBlendProgramSet::kMultiply: b = c * d; break;
    case LumoBlendProgramSet::kOverlay: b = d <= 0.5 ? 2.0 * c * d : 1.0 - 2.0 * (1.0 - c) * (1.0 - d); break;
    default: break;
  }
  return (1.0 - a) * d + a * b;
}

// An image layer read from a PNG with alpha over an opaque solid, in every
// blend mode at three opacities, against the compositing model computed by
// hand: the colour of transparent pixels never shows, and translucent ones
// weigh by their alpha once.
TEST(CompositionFrameRenderTest, TranslucentImageLayersBlendAsComputedByHand) {
  pendrel::test::TempDir dir;
  constexpr int kW = 16, kH = 8;
  QImage file(kW, kH, QImage::Format_ARGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const RGBA8& p = kTranslucentKinds[x % 4];
      file.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
  const std::string path = dir.File("translucent.png");
  ASSERT_TRUE(file.save(QString::fromStdString(path)));
  // Qt keeps the colour of transparent pixels in the file.
  ASSERT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32).pixel(0, 0),
            qRgba(255, 249, 200, 0));

  FrameFixture f;
  auto image = project::ImageAsset::Create(QString::fromStdString(path).toStdWString());
  ASSERT_TRUE(image->IsAvailable());
  f.builder.Get()->Assets().Add(image);
  const double beneath[3] = {0.8, 0.4, 0.2};  // both sides of overlay's turn
  const auto solid = f.builder.Solid(L"beneath", kW, kH, project::KavoColor(0.8f, 0.4f, 0.2f, 1.0f));
  struct Mode {
    int32_t mode;
    const char* name;
    int tolerance;  // overlay and add double a quantised source
  } modes[] = {{LumoBlendProgramSet::kNormal, "normal", 1},
               {LumoBlendProgramSet::kScreen, "screen", 1},
               {LumoBlendProgramSet::kMultiply, "multiply", 1},
               {LumoBlendProgramSet::kAdd, "add", 2},
               {LumoBlendProgramSet::kOverlay, "overlay", 2}};
  int n = 0;
  for (const Mode& m : modes) {
    for (double opacity : {1.0, 0.5, 0.25}) {
      SCOPED_TRACE(testing::Message() << m.name << " at " << opacity * 100 << " %");
      auto comp = f.builder.Composition(L"Translucent" + std::to_wstring(n++), kW, kH, 25.0, 50);
      auto source = f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"src", image, 0, 50)));
      source->SetBlendMode(m.mode);
      source->Properties()->SetStaticValue("opacity", static_cast<float>(opacity * 100.0));
      f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"dst", solid, 0, 50)));
      auto material = f.Material(comp, 0);
      ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
      const std::vector<RGBA8> shown = f.Shown();
      ASSERT_EQ(shown.size(), static_cast<size_t>(kW * kH));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const RGBA8& p = kTranslucentKinds[x % 4];
          const double a = p[3] / 255.0 * opacity;
          RGBA8 expected;
          for (int c = 0; c < 3; ++c) expected[c] = FrameByte(BlendOverOpaque(m.mode, FrameByte(beneath[c]) / 255.0, p[c] / 255.0, a));
          expected[3] = 255;
          const RGBA8 got = shown[static_cast<size_t>(y) * kW + x];
          for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(got[c]) - int(expected[c])), m.tolerance)
                << x << "," << y << ": " << FrameText(got) << " vs " << FrameText(expected);
        }
      }
    }
  }
}

// The application's draw of a composition on its own gives the frame as the
// current canvas, turned upside down (its top row first in memory, as
// pictures are written out), the surface unbound afterwards.
TEST(CompositionFrameRenderTest, CompositionDrawnAloneShowsItsFrame) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> expected = f.Shown();
  f.renderer->FrameCache()->Clear();
  f.renderer->Surface()->Unbind(false);
  ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 0);
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
  EXPECT_FALSE(f.renderer->Surface()->OverrideCanvas());
  const std::vector<RGBA8> shown = f.Shown();
  ASSERT_EQ(shown.size(), expected.size());
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-alone.png");
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      ASSERT_TRUE(FrameNear(shown[static_cast<size_t>(y) * kFrameW + x],
                            expected[static_cast<size_t>(kFrameH - 1 - y) * kFrameW + x]))
          << x << "," << y;
  // Cancelled: 2, nothing stored.
  f.renderer->FrameCache()->Clear();
  f.renderer->calls = 0;
  f.renderer->abortFrom = 3;
  EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 2);
  f.renderer->abortFrom = -1;
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 0u);
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
}

// The frame again: served from the frame cache without a draw, as the
// override canvas. After the application clears the cache an edit shows.
TEST(CompositionFrameRenderTest, SameFrameAgainComesFromTheFrameCache) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 before = f.Shown()[0];
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 1u);
  const auto cached = f.renderer->FrameCache()->Find(3, *f.renderer, list, 2);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->Texture()->InternalFormat(), static_cast<uint32_t>(GL_RGBA));

  const uint64_t draws = pendrel::test::ThreadFlushCounts().draws;
  ASSERT_EQ(f.Render(material, list), 0);
  EXPECT_EQ(pendrel::test::ThreadFlushCounts().draws, draws);
  EXPECT_EQ(f.renderer->Surface()->OverrideCanvas(), cached);
  EXPECT_TRUE(FrameNear(f.Shown()[0], before));
  // Another quality is another frame.
  EXPECT_FALSE(f.renderer->FrameCache()->Find(3, *f.renderer, list, 1));

  // The background changes colour: the cached frame stays until the
  // application clears the caches.
  std::static_pointer_cast<project::SolidAsset>(f.background->LinkedAsset())->SetColor(project::KavoColor(1, 1, 1, 1));
  f.renderer->GetCanvasCache()->Clear();
  auto edited = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(edited, ShowingList(edited)), 0);
  EXPECT_TRUE(FrameNear(f.Shown()[0], before));
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(edited, ShowingList(edited)), 0);
  const RGBA8 white = {FrameByte((0 + 255) / 2 / 255.0), FrameByte((0 + 255) / 2 / 255.0), FrameByte((64 + 255) / 2 / 255.0), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], white)) << FrameText(f.Shown()[0]);
}

// One composition nested twice at different times within a frame: each use
// shows its own frame of it.
TEST(CompositionFrameRenderTest, CompositionNestedTwiceShowsTwoFrames) {
  FrameFixture f;
  auto inner = f.builder.Composition(L"Inner", 80, 90, 25.0, 50);
  f.builder.Add(inner, Drawable(project::AssetLayer::Create(
                           L"early", f.builder.Solid(L"red", 80, 90, project::KavoColor(1, 0, 0, 1)), 0, 10)));
  f.builder.Add(inner, Drawable(project::AssetLayer::Create(
                           L"late", f.builder.Solid(L"blue", 80, 90, project::KavoColor(0, 0, 1, 1)), 10, 50)));
  auto outer = f.builder.Composition(L"Outer", kFrameW, kFrameH, 25.0, 50);
  auto left = f.builder.Add(outer, Drawable(project::AssetLayer::Create(L"left", inner, 0, 50)));
  auto right = f.builder.Add(outer, Drawable(project::AssetLayer::Create(L"right", inner, 20, 50)));
  project::testing::Place(*left, project::Point3D(-40.0f, 0.0f, 0.0f), 1.0, 0.0f);
  project::testing::Place(*right, project::Point3D(40.0f, 0.0f, 0.0f), 1.0, 0.0f);
  // Outer frame 25: the left use shows inner frame 25 (blue), the right one
  // inner frame 5 (red).
  auto material = f.Material(outer, 25);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> shown = f.Shown();
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-nested.png");
  EXPECT_TRUE(FrameNear(shown[45 * kFrameW + 20], (RGBA8{0, 0, 255, 255}))) << FrameText(shown[45 * kFrameW + 20]);
  EXPECT_TRUE(FrameNear(shown[45 * kFrameW + 140], (RGBA8{255, 0, 0, 255}))) << FrameText(shown[45 * kFrameW + 140]);
  // The outer frame and both inner frames are kept.
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 3u);
}

// A layer whose picture fails is drawn as the (transparent) placeholder for
// that frame only: once its image is back, the same lists show it again.
TEST(CompositionFrameRenderTest, FailedLayerPictureShowsThePlaceholderForThatDrawOnly) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  f.image->available = false;
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 backgroundOnly = {FrameByte(0.2), FrameByte(0.4), FrameByte(0.6), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], backgroundOnly)) << FrameText(f.Shown()[0]);

  f.image->available = true;
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 ramp = FrameRampImage::Texel(0, 0);
  const RGBA8 blended = {FrameByte((ramp[0] / 255.0 + backgroundOnly[0] / 255.0) / 2),
                         FrameByte((ramp[1] / 255.0 + backgroundOnly[1] / 255.0) / 2),
                         FrameByte((ramp[2] / 255.0 + backgroundOnly[2] / 255.0) / 2), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], blended)) << FrameText(f.Shown()[0]);
}

// A cancel test that fires anywhere in the frame answers 2 and stores
// nothing; the first render that gets through stores the frame.
TEST(CompositionFrameRenderTest, CancelBetweenPassesStoresNothing) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  int cancelled = 0;
  for (int from = 0; from < 400; ++from) {
    f.renderer->calls = 0;
    f.renderer->abortFrom = from;
    const int32_t result = f.Render(material, list);
    if (result == 0) break;
    ASSERT_EQ(result, 2) << from;
    ASSERT_EQ(f.renderer->FrameCache()->MapCount(), 0u) << from;
    ++cancelled;
  }
  f.renderer->abortFrom = -1;
  EXPECT_GT(cancelled, 5);
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 1u);
}

// glFlush after every (interval + 1)-th run; a negative interval counts as
// 0. Counted against a frame with an interval no run reaches.
TEST(CompositionFrameRenderTest, FlushFollowsTheInterval) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  ASSERT_EQ(f.Render(material, list), 0);  // pictures uploaded once
  auto flushesOfFrame = [&](int64_t interval) {
    f.renderer->Settings().flushInterval = interval;
    f.renderer->FrameCache()->Clear();
    const uint64_t before = pendrel::test::ThreadFlushCounts().flushes;
    EXPECT_EQ(f.Render(material, list), 0);
    return pendrel::test::ThreadFlushCounts().flushes - before;
  };
  const uint64_t base = flushesOfFrame(100);
  struct Row {
    int64_t interval;
    uint64_t runFlushes;  // of the frame's three runs
  } rows[] = {{3, 0}, {2, 1}, {1, 1}, {0, 3}, {-1, 3}, {INT64_MIN, 3}};
  for (const Row& row : rows) EXPECT_EQ(flushesOfFrame(row.interval), base + row.runFlushes) << row.interval;
}

TEST(CompositionFrameRenderTest, LightClasses) {
  const std::pair<int64_t, int32_t> rows[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4},
                                              {8, 4},  {9, 5}, {12, 5}, {13, 6}, {1000, 6}};
  for (const auto& [lights, expected] : rows) EXPECT_EQ(lumo::LayerRunLightClass(lights), expected) << lights;
}

// A quad list of `material`, of layer `layer`, optionally a 3D shadow
// receiver and motion blurred.
std::shared_ptr<lumo::TriangleList> RunList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                            const zytl::ZyID& layer, int32_t type = lumo::TriangleListType_Flat,
                                            bool receiver = false, bool blurred = false) {
  auto properties = lumo::MaterialProperties::Create();
  properties->receiveShadows = receiver;
  lumo::TriangleListOptionBytes options;
  options.motionBlur = blurred ? 1 : 0;
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
                                      lumo::TextureEnvMode::Create(0), material, layer, L"", L"", properties, type,
                                      options, zytl::ZyID(), 0, 0, 0, nullptr);
}

// Where runs end, walking a group from its start the way the loop does.
TEST(CompositionFrameRenderTest, RunsEndWhereTheListsStopMatching) {
  using pendrel::test::layerdraw::BlendMaterial;
  auto renderer = kavo::lumo::CreateLumoRenderer();
  const LumoBlendProgramSet set;
  auto normal = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kNormal);
  auto other = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kNormal);
  auto multiply = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kMultiply);
  auto model = std::make_shared<BlendMaterial>(lumo::MaterialKind_Model3D, 8, 8, LumoBlendProgramSet::kNormal);
  const zytl::ZyID a = project::NewObjectID(), b = project::NewObjectID();
  auto repeat = [](int n, auto make) {
    lumo::TriangleListVector group;
    for (int i = 0; i < n; ++i) group.push_back(make(i));
    return group;
  };
  auto polygon = [&](const std::shared_ptr<lumo::AbstractMaterial>& m) {
    pendrel::test::PolygonArgs args;
    args.material = m;
    args.motionBlur = false;
    return pendrel::test::MakePolygonList(args);
  };
  struct Row {
    const char* name;
    int64_t interval;
    lumo::TriangleListVector group;
    std::vector<int32_t> ends;  // last index of each run
    bool hasModel;
  } rows[] = {
      {"eight in-place lists, interval 3", 3, repeat(8, [&](int) { return RunList(normal, a); }), {3, 7}, false},
      {"interval 0: runs of one", 0, repeat(3, [&](int) { return RunList(normal, a); }), {0, 1, 2}, false},
      {"negative interval: runs of one", -7, repeat(3, [&](int) { return RunList(normal, a); }), {0, 1, 2}, false},
      {"material changes", 32, repeat(4, [&](int i) { return RunList(i < 2 ? normal : other, a); }), {1, 3}, false},
      {"no in-place entry: runs of one", 32, repeat(3, [&](int) { return RunList(multiply, a); }), {0, 1, 2}, false},
      {"motion-blur flag changes", 32, repeat(3, [&](int i) { return RunList(normal, a, 0, false, i == 2); }), {1, 2},
       false},
      {"receivers of two layers", 32,
       repeat(4, [&](int i) { return RunList(normal, i < 2 ? a : b, lumo::TriangleListType_3D, true); }), {1, 3},
       false},
      {"model polygon list runs to the group end", 2,
       repeat(5, [&](int) { return polygon(model); }), {4}, true},
      {"model polygon list before a quad", 2,
       repeat(3, [&](int i) { return i == 0 ? polygon(model) : RunList(normal, a); }), {0, 2}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    renderer->Settings().flushInterval = row.interval;
    std::vector<int32_t> ends;
    bool anyModel = false;
    for (int32_t first = 0; first < static_cast<int32_t>(row.group.size());) {
      bool hasModel = false;
      const int32_t last = lumo::FindLayerRunEnd(*renderer, 0, set, row.group, first, hasModel);
      ASSERT_GE(last, first);
      ends.push_back(last);
      anyModel = anyModel || hasModel;
      first = last + 1;
    }
    EXPECT_EQ(ends, row.ends);
    EXPECT_EQ(anyModel, row.hasModel);
  }
}

// Keys: owner, the frame as a wide stream writes it, "Source", quality and
// settings identifier.
TEST(CompositionFrameRenderTest, FrameCacheKeys) {
  FrameFixture f;
  auto material = f.Material(f.main, 0);
  const auto list = ShowingList(material);
  const std::wstring id = f.main->ID().ToWString();
  const zytl::ZyID settings = f.renderer->Settings().settingsId;
  const std::wstring tail = L"#" + settings.ToWString();
  using lumo::CompositionFrameCache;
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 42, list, 2, settings), id + L"42Source#2" + tail);
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), -1, list, 0, settings), id + L"-1Source#0" + tail);
  auto grade = std::make_shared<pendrel::test::layerdraw::BlendMaterial>(lumo::MaterialKind_Grade, 8, 8, 0);
  const zytl::ZyID gradeLayer = project::NewObjectID();
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 7, RunList(grade, gradeLayer), 3, settings),
            gradeLayer.ToWString() + L"7Source#3" + tail);
  auto solid = std::make_shared<pendrel::test::layerdraw::BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, 0);
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 7, RunList(solid, gradeLayer), 3, settings),
            L"7Source#3" + tail);
  EXPECT_NE(CompositionFrameCache::MakeKey(f.builder.Get(), 7, list, 3, settings),
            CompositionFrameCache::MakeKey(f.builder.Get(), 7, list, 3, project::NewObjectID()));
}

// Stores copy the back canvas into an 8-bit canvas of its own, once per key,
// whatever the surface's depth.
TEST(CompositionFrameRenderTest, FrameCacheStoresAnIndependentEightBitCopyOnce) {
  for (const int32_t bits : {lumo::BitsPerChannel_8, lumo::BitsPerChannel_HalfFloat}) {
    SCOPED_TRACE(bits);
    auto renderer = MakeFrameRenderer(bits);
    project::testing::ProjectBuilder builder;
    renderer->SetProject(builder.Get());
    auto composition = builder.Composition(L"C", 32, 16, 25.0, 10);
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 0, 0, 0, 0, 0, 10, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    const auto list = ShowingList(material);
    lumo::CanvasSurface& surface = *renderer->Surface();
    surface.Bind();
    lumo::DrawQuadWithProgram(0.0f, 0.0f, surface.BackCanvas()->Texture()->Width(),
                        surface.BackCanvas()->Texture()->Height(), *renderer->ShaderStateRef(), 1.0f, 0.0f, 0.0f, 1.0f);
    auto& cache = *renderer->FrameCache();
    cache.Store(5, *renderer, list, 2);
    int64_t used = 0, limit = 0;
    cache.Usage(used, limit);
    const auto stored = cache.Find(5, *renderer, list, 2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Texture()->InternalFormat(), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(used, static_cast<int64_t>(stored->Texture()->ByteSize()));
    // Later draws leave the stored frame alone; a second store keeps it.
    lumo::DrawQuadWithProgram(0.0f, 0.0f, surface.BackCanvas()->Texture()->Width(),
                        surface.BackCanvas()->Texture()->Height(), *renderer->ShaderStateRef(), 0.0f, 1.0f, 0.0f, 1.0f);
    cache.Store(5, *renderer, list, 2);
    EXPECT_EQ(cache.Find(5, *renderer, list, 2), stored);
    int64_t usedAgain = 0;
    cache.Usage(usedAgain, limit);
    EXPECT_EQ(usedAgain, used);
    const auto pixels = pendrel::test::ReadTextureRGBA8(stored->TextureName(), stored->Texture()->Width(),
                                                        stored->Texture()->Height());
    EXPECT_TRUE(FrameNear(pixels[0], (RGBA8{255, 0, 0, 255}))) << FrameText(pixels[0]);
    surface.Unbind(false);
    pendrel::test::ResetGLState();
  }
}

// Records what the layer-group loop hands a layer: the render pass of its
// picture render and its draw, the lookup tables' environment map, and at
// the draw the multisample buffer, the back canvas's format and the depth
// test. Without a multisample buffer the draw paints the whole back canvas
// in the layer's opaque colour.
struct LoopDrawRecord {
  bool multisampled;
  uint32_t destinationFormat;
  uint32_t backFormat;
  int32_t pass;
  uint32_t depthFunction;
};

class LoopRecorder : public pendrel::test::layerdraw::BlendMaterial {
 public:
  LoopRecorder(int32_t kind, RGBA8 colour)
      : BlendMaterial(kind, 32, 16, LumoBlendProgramSet::kNormal), colour_(colour) {}
  int32_t RenderLayerTexture(const std::shared_ptr<lumo::Canvas>&, int32_t, const lumo::TriangleListVector&, int32_t,
                             int32_t, const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t,
                             int32_t, int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables& tables,
                             int32_t) override {
    picturePasses.push_back(renderer.Settings().RenderPass());
    environment = tables.environmentMap;
    return 0;
  }
  void DrawIntoComposition(const std::shared_ptr<lumo::Canvas>& destination, const std::shared_ptr<lumo::DepthMap>&, int32_t,
                           const lumo::TriangleListVector&, int32_t, int32_t, const std::shared_ptr<lumo::Camera>&,
                           const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t, float,
                           const lumo::LayerGroupRecords&, lumo::RenderLookupTables&, const RenderBufferPtr& buffer,
                           const std::shared_ptr<lumo::DepthTest>& depthTest, bool) override {
    const lumo::Canvas& back = *renderer.Surface()->BackCanvas();
    draws.push_back({buffer != nullptr, destination->Texture()->InternalFormat(), back.Texture()->InternalFormat(),
                     renderer.Settings().RenderPass(),
                     depthTest ? depthTest->DepthFunction() : 0u});
    if (buffer) return;
    lumo::DrawQuadWithProgram(0.0f, 0.0f, back.Texture()->Width(), back.Texture()->Height(),
                              *renderer.ShaderStateRef(), colour_[0] / 255.0f, colour_[1] / 255.0f,
                              colour_[2] / 255.0f, 1.0f);
  }
  std::vector<int32_t> picturePasses;
  std::vector<LoopDrawRecord> draws;
  std::shared_ptr<lumo::EnvironmentMapRenderData> environment;

 private:
  RGBA8 colour_;
};

struct LoopListOptions {
  int32_t type = lumo::TriangleListType_Flat;
  bool blurred = false;
  bool castReflections = false;
  int32_t environmentMapType = lumo::kDefaultEnvironmentMapType;
};

std::shared_ptr<lumo::TriangleList> LoopList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                             const LoopListOptions& o = {}) {
  auto properties = lumo::MaterialProperties::Create();
  properties->castReflections = o.castReflections;
  properties->environmentMapType = o.environmentMapType;
  lumo::TriangleListOptionBytes options;
  options.motionBlur = o.blurred ? 1 : 0;
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
                                      lumo::TextureEnvMode::Create(0), material, project::NewObjectID(), L"", L"",
                                      properties, o.type, options, zytl::ZyID(), 0, 0, 0, nullptr);
}

// The loop of an empty 32 x 16 composition over hand-made groups.
struct LoopFixture {
  explicit LoopFixture(int32_t bits = lumo::BitsPerChannel_8) : bits(bits), renderer(MakeFrameRenderer(bits)) {
    renderer->SetProject(builder.Get());
    material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 0, 0, 0, 0, 0, 10, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
  ~LoopFixture() { pendrel::test::ResetGLState(); }
  void Draw(const lumo::CompositionLayerMaterial::LayerGroups& groups, int32_t quality = 2,
            const std::shared_ptr<lumo::Camera>& camera = nullptr) {
    // As the frame set-up does before the loop.
    renderer->ApplyCompositionRenderSettings(composition->RenderSettings(), composition->Settings().FrameRate());
    renderer->Surface()->Bind();
    lumo::CanvasPtr frame =
        lumo::MakePooledCanvas(renderer->GetResourcePool().get(), 32, 16, lumo::InternalFormatForBitsPerChannel(bits),
                               lumo::SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
    frame->SetSize(32, 16, quality);
    material->RenderLayerGroups(groups, *renderer, quality, frame, camera, camera);
  }
  RGBA8 BackPixel() const {
    const lumo::Canvas& back = *renderer->Surface()->BackCanvas();
    return pendrel::test::ReadTextureRGBA8(back.TextureName(), back.Texture()->Width(), back.Texture()->Height())[0];
  }

  int32_t bits;
  std::shared_ptr<FrameRenderer> renderer;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> composition = builder.Composition(L"Loop", 32, 16, 25.0, 10);
  std::shared_ptr<lumo::CompositionLayerMaterial> material;
};

// Multisampled runs at quality 3 only, and on float surfaces only when the
// application says render buffers of that depth may be multisampled.
TEST(CompositionFrameRenderTest, MultisampledRunsFollowQualityAndSurfaceDepth) {
  struct Row {
    int32_t bits, quality;
    bool halfFloatMultisample, floatMultisample, multisampled;
  } rows[] = {
      {lumo::BitsPerChannel_8, 3, false, false, true},
      {lumo::BitsPerChannel_8, 2, true, true, false},
      {lumo::BitsPerChannel_HalfFloat, 3, false, true, false},
      {lumo::BitsPerChannel_HalfFloat, 3, true, false, true},
      {lumo::BitsPerChannel_Float, 3, true, false, false},
      {lumo::BitsPerChannel_Float, 3, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bits) + " at quality " + std::to_string(row.quality));
    LoopFixture f(row.bits);
    f.renderer->SetSupportsHalfFloatMultisample(row.halfFloatMultisample);
    f.renderer->SetSupportsFloatMultisample(row.floatMultisample);
    auto layer = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{255, 0, 0, 255});
    f.Draw({{LoopList(layer)}}, row.quality);
    ASSERT_EQ(layer->draws.size(), 1u);
    EXPECT_EQ(layer->draws[0].multisampled, row.multisampled);
  }
}

// Seen through a lens, the polygon layers of a group are drawn as one
// picture through the lens pass (here a plain colour, which the lens keeps),
// and a model in the group is drawn with the polygons depth-tested around
// it; both reach the frame.
TEST(CompositionFrameRenderTest, ALensCameraDrawsPolygonGroupsThroughTheLensPass) {
  for (const bool withModel : {false, true}) {
    SCOPED_TRACE(withModel);
    LoopFixture f;
    f.renderer->Settings().depthOfField = true;
    auto camera = lumo::Camera::Construct(
        32, 16, 1.0f, lumo::PerspectiveViewFrustum::Construct(lumo::Matrix4(), 1.0f, 10000.0f, 2.0f, 1.0f));
    camera->SetLens(true, 50.0f, 2.0f, 1000.0f, 1.0f, 1.0f);
    ASSERT_TRUE(camera->HasDepthOfField());
    auto shapes = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{0, 0, 255, 255});
    pendrel::test::PolygonArgs args;
    args.material = shapes;
    args.motionBlur = false;
    args.width = 100000;
    args.height = 100000;
    args.placement = pendrel::test::Translation(-50000.0f, -50000.0f, -1000.0f);
    lumo::TriangleListVector group;
    if (withModel) {
      pendrel::test::PolygonArgs modelArgs = args;
      modelArgs.material = std::make_shared<LoopRecorder>(lumo::MaterialKind_Model3D, RGBA8{0, 0, 0, 255});
      modelArgs.type = lumo::TriangleListType_Model3D;
      group.push_back(pendrel::test::MakePolygonList(modelArgs));
    }
    group.push_back(pendrel::test::MakePolygonList(args));
    ASSERT_NO_THROW(f.Draw({group}, 2, camera));
    ASSERT_FALSE(shapes->draws.empty());
    EXPECT_TRUE(f.renderer->ScratchCanvases().canvases.empty());
    if (!withModel) {
      EXPECT_EQ(shapes->draws.size(), 1u);
      const RGBA8 shown = f.BackPixel();
      EXPECT_TRUE(pendrel::test::layerdraw::NearPixel(shown, RGBA8{0, 0, 255, 255}, 2))
          << int(shown[0]) << "," << int(shown[1]) << "," << int(shown[2]) << "," << int(shown[3]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Motion-blurred runs seen through the composition camera accumulate in
// half float on an 8-bit surface (flat and 3D layers alike): from the first
// such run on, the composition so far and the run's target include a
// half-float canvas. The frame ends 8-bit again, holding what the last run
// drew.
TEST(CompositionFrameRenderTest, MotionBlurAccumulatesInHalfFloatOnEightBitSurfaces) {
  struct Row {
    const char* name;
    int32_t bits;
    bool blur;
    int32_t viewMode;
    int32_t type;
    std::vector<bool> halfFloat;  // at each run's draw
    uint32_t endFormat;
  } rows[] = {
      {"flat layer", lumo::BitsPerChannel_8, true, lumo::ViewMode_CompositionCamera, lumo::TriangleListType_Flat,
       {false, true, true}, GL_RGBA},
      {"3D layer", lumo::BitsPerChannel_8, true, lumo::ViewMode_CompositionCamera, lumo::TriangleListType_3D,
       {false, true, true}, GL_RGBA},
      {"other view", lumo::BitsPerChannel_8, true, lumo::ViewMode_CompositionCamera + 1, lumo::TriangleListType_Flat,
       {false, false, false}, GL_RGBA},
      {"motion blur off", lumo::BitsPerChannel_8, false, lumo::ViewMode_CompositionCamera,
       lumo::TriangleListType_Flat, {false, false, false}, GL_RGBA},
      {"half-float surface", lumo::BitsPerChannel_HalfFloat, true, lumo::ViewMode_CompositionCamera,
       lumo::TriangleListType_Flat, {true, true, true}, GL_RGBA16F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopFixture f(row.bits);
    f.composition->RenderSettings().SetMotionBlurEnabled(row.blur);
    f.renderer->Settings().viewMode = row.viewMode;
    auto red = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{255, 0, 0, 255});
    auto green = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{0, 255, 0, 255});
    auto blue = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{0, 0, 255, 255});
    LoopListOptions blurred;
    blurred.type = row.type;
    blurred.blurred = true;
    f.Draw({{LoopList(red), LoopList(green, blurred), LoopList(blue)}});
    std::vector<bool> halfFloat;
    for (const auto& layer : {red, green, blue})
      for (const LoopDrawRecord& draw : layer->draws)
        halfFloat.push_back(draw.destinationFormat == GL_RGBA16F || draw.backFormat == GL_RGBA16F);
    EXPECT_EQ(halfFloat, row.halfFloat);
    EXPECT_EQ(f.renderer->Surface()->BackCanvas()->Texture()->InternalFormat(), row.endFormat);
    EXPECT_TRUE(FrameNear(f.BackPixel(), (RGBA8{0, 0, 255, 255}))) << FrameText(f.BackPixel());
  }
}

// Motion blur shows the average of the layer's samples, at quality 2 and
// multisampled: a layer keyed but still looks as without motion blur
// (adaptive sampling on or off); a moving opaque bar keeps its full strength
// where every sample covers it and its area over the frame; a multiply bar
// gives the average of its sample composites, which (multiply being linear
// in its source) is the background put through the multiply by the white
// bar's coverage at each pixel.
TEST(CompositionFrameRenderTest, MotionBlurShowsTheAverageOfItsSamples) {
  constexpr int kBarW = 40;
  constexpr int kBarH = 20;
  const project::KavoColor tint(1.0f, 0.5f, 0.25f, 1.0f);
  const double ground[3] = {0.2, 0.4, 0.6};
  struct Shot {
    bool blur = true;
    bool adaptive = false;
    bool moving = true;
    bool multiply = false;
  };
  auto render = [&](FrameFixture& f, int32_t quality, int samples, const Shot& shot) {
    auto comp = f.builder.Composition(L"Blur", kFrameW, kFrameH, 25.0, 50);
    auto bar = f.builder.Add(comp, Drawable(project::AssetLayer::Create(
                                       L"bar", f.builder.Solid(L"w", kBarW, kBarH,
                                                               shot.multiply ? tint : project::KavoColor(1, 1, 1, 1)),
                                       0, 50)));
    bar->SetMotionBlurEnabled(true);
    if (shot.multiply) bar->SetBlendMode(LumoBlendProgramSet::kMultiply);
    const double from = shot.moving ? -400.0 : 0.0;
    bar->Properties()->KeyFrames("position")->Set(0, project::PropertyValue(project::Point3D(from, 0, 0)));
    bar->Properties()->KeyFrames("position")->Set(1000, project::PropertyValue(project::Point3D(-from, 0, 0)));
    const project::KavoColor back = shot.multiply
                                        ? project::KavoColor(float(ground[0]), float(ground[1]), float(ground[2]), 1.0f)
                                        : project::KavoColor(0, 0, 0, 1);
    f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"ground", f.builder.Solid(L"g", kFrameW, kFrameH, back),
                                                             0, 50)));
    comp->RenderSettings().SetMotionBlurEnabled(shot.blur);
    comp->RenderSettings().SetShutterAngle(180.0f);
    comp->RenderSettings().SetMaxNumOfSamples(samples);
    comp->RenderSettings().SetUseAdaptiveSamples(shot.adaptive);
    f.renderer->FrameCache()->Clear();
    auto material = f.Material(comp, 12);
    EXPECT_EQ(f.Render(material, ShowingList(material), quality), 0);
    return f.Shown();
  };
  for (const int32_t quality : {2, 3}) {
    for (const int samples : {4, 16, 64}) {
      SCOPED_TRACE("quality " + std::to_string(quality) + ", " + std::to_string(samples) + " samples");
      FrameFixture f;
      Shot still;
      still.moving = false;
      still.blur = false;
      const std::vector<RGBA8> sharp = render(f, quality, samples, still);
      still.blur = true;
      for (const bool adaptive : {false, true}) {
        still.adaptive = adaptive;
        const std::vector<RGBA8> blurred = render(f, quality, samples, still);
        ASSERT_EQ(blurred.size(), sharp.size());
        for (size_t i = 0; i < sharp.size(); ++i)
          ASSERT_TRUE(FrameNear(blurred[i], sharp[i]))
              << "still, adaptive " << adaptive << ", pixel " << i << ": " << FrameText(blurred[i]) << " vs "
              << FrameText(sharp[i]);
      }

      const std::vector<RGBA8> moving = render(f, quality, samples, Shot{});
      ASSERT_EQ(moving.size(), static_cast<size_t>(kFrameW * kFrameH));
      double coverage = 0.0;
      for (const RGBA8& p : moving) coverage += p[0] / 255.0;
      EXPECT_NEAR(coverage, kBarW * kBarH, 0.01 * kBarW * kBarH);
      // The bar's middle row: full strength where every sample covers it,
      // which is the bar's width less the sweep of the shutter.
      int full = 0, touched = 0;
      for (int x = 0; x < kFrameW; ++x) {
        const RGBA8& p = moving[static_cast<size_t>(kFrameH / 2) * kFrameW + x];
        full += p[0] >= 254 ? 1 : 0;
        touched += p[0] > 0 ? 1 : 0;
      }
      EXPECT_GT(touched, kBarW + 4);  // it did move
      EXPECT_GE(full, kBarW - (touched - kBarW) - 2);
      EXPECT_GE(full, kBarW / 2);

      Shot multiply;
      multiply.multiply = true;
      const std::vector<RGBA8> multiplied = render(f, quality, samples, multiply);
      ASSERT_EQ(multiplied.size(), moving.size());
      const double tinted[3] = {1.0, 0.5, 0.25};
      for (size_t i = 0; i < moving.size(); ++i) {
        const double c = moving[i][0] / 255.0;
        RGBA8 expected;
        for (int k = 0; k < 3; ++k) {
          const double g = FrameByte(ground[k]) / 255.0;
          expected[k] = FrameByte(g * (1.0 - c) + g * tinted[k] * c);
        }
        expected[3] = 255;
        ASSERT_TRUE(FrameNear(multiplied[i], expected))
            << "multiply, pixel " << i << ": " << FrameText(multiplied[i]) << " vs " << FrameText(expected);
      }
    }
  }
}

// In a planar-reflection render a nested composition placed in 3D renders
// its picture as a normal render; the pass goes back to the reflection only
// when the layer casts reflections.
TEST(CompositionFrameRenderTest, PlanarReflectionDrawsNestedCompositionsAsNormalRenders) {
  struct Row {
    const char* name;
    int32_t kind, type;
    bool castReflections;
    int32_t picturePass, nextPass;
  } rows[] = {
      {"nested 3D composition casting reflections", lumo::MaterialKind_Composition, lumo::TriangleListType_3D, true,
       lumo::RenderPass_Normal, lumo::RenderPass_PlanarReflection},
      {"nested 3D composition", lumo::MaterialKind_Composition, lumo::TriangleListType_3D, false,
       lumo::RenderPass_Normal, lumo::RenderPass_Normal},
      {"flat nested composition", lumo::MaterialKind_Composition, lumo::TriangleListType_Flat, true,
       lumo::RenderPass_PlanarReflection, lumo::RenderPass_PlanarReflection},
      {"3D solid", lumo::MaterialKind_Solid, lumo::TriangleListType_3D, true, lumo::RenderPass_PlanarReflection,
       lumo::RenderPass_PlanarReflection},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopFixture f;
    f.renderer->Settings().SetRenderPass(lumo::RenderPass_PlanarReflection);
    auto nested = std::make_shared<LoopRecorder>(row.kind, RGBA8{255, 0, 0, 255});
    auto next = std::make_shared<LoopRecorder>(lumo::MaterialKind_Image, RGBA8{0, 255, 0, 255});
    LoopListOptions options;
    options.type = row.type;
    options.castReflections = row.castReflections;
    f.Draw({{LoopList(nested, options), LoopList(next)}});
    EXPECT_EQ(nested->picturePasses, std::vector<int32_t>{row.picturePass});
    EXPECT_EQ(next->picturePasses, std::vector<int32_t>{row.nextPass});
  }
}

// During a reflection render the receiver is left out of its own reflection,
// and the layers drawn into a model's reflection get a GL_GREATER depth test.
TEST(CompositionFrameRenderTest, ReflectionRendersLeaveTheReceiverOutAndDepthTestModels) {
  auto model = std::make_shared<LoopRecorder>(lumo::MaterialKind_Model3D, RGBA8{0, 0, 0, 255});
  pendrel::test::PolygonArgs args;
  args.material = model;
  const auto modelReceiver = pendrel::test::MakePolygonList(args);
  for (const int32_t pass : {lumo::RenderPass_CubeFace, lumo::RenderPass_PlanarReflection}) {
    SCOPED_TRACE(pass);
    LoopFixture f;
    f.renderer->Settings().SetRenderPass(pass);
    auto receiver = std::make_shared<LoopRecorder>(lumo::MaterialKind_Solid, RGBA8{255, 0, 0, 255});
    auto other = std::make_shared<LoopRecorder>(lumo::MaterialKind_Image, RGBA8{0, 255, 0, 255});
    const auto receiverList = LoopList(receiver);
    f.renderer->ReferenceLists() = {receiverList};
    f.Draw({{receiverList, LoopList(other)}});
    EXPECT_TRUE(receiver->draws.empty());
    ASSERT_EQ(other->draws.size(), 1u);
    EXPECT_EQ(other->draws[0].depthFunction, 0u);

    f.renderer->ReferenceLists() = {modelReceiver};
    f.Draw({{LoopList(other)}});
    ASSERT_EQ(other->draws.size(), 2u);
    EXPECT_EQ(other->draws[1].depthFunction, static_cast<uint32_t>(GL_GREATER));
  }
}

// A text layer with an environment map gets it in its tables in normal
// renders only.
TEST(CompositionFrameRenderTest, TextLayersGetTheirEnvironmentMapInNormalRenders) {
  for (const int32_t pass : {lumo::RenderPass_Normal, lumo::RenderPass_PlanarReflection}) {
    SCOPED_TRACE(pass);
    LoopFixture f;
    f.renderer->Settings().SetRenderPass(pass);
    auto text = std::make_shared<LoopRecorder>(lumo::MaterialKind_TextBox, RGBA8{255, 0, 0, 255});
    LoopListOptions options;
    options.environmentMapType = lumo::EnvironmentMap_Canvas;
    f.Draw({{LoopList(text, options)}});
    if (pass == lumo::RenderPass_Normal) {
      ASSERT_TRUE(text->environment);
      EXPECT_EQ(text->environment->mapType, lumo::EnvironmentMap_Canvas);
      EXPECT_TRUE(text->environment->sphericalCanvas);
    } else {
      EXPECT_FALSE(text->environment);
    }
  }
}

// A composition drawn from its proxy video shows the proxy's single quad and
// runs no shadow maps, though its layers hold a lit shadow receiver.
TEST(CompositionFrameRenderTest, ProxyCompositionDrawsOneQuadAndNoShadowMaps) {
  FrameFixture f;
  auto light = f.builder.Add(f.main, project::LightLayer::Create(L"light", 0, 50));
  light->Properties()->SetStaticValue("castShadows", true);
  f.picture->SetDimensionMode(project::DimensionPlane3D);
  f.picture->Properties()->SetStaticValue("receiveShadows", true);
  auto proxyVideo = f.builder.Media(L"proxy", 80, 45, 25.0, 50);
  auto reader = std::make_shared<pendrel::test::ScriptedMediaReader>(80, 45);
  reader->pixel = [](int32_t, int32_t, int32_t) { return std::array<uint8_t, 4>{0, 200, 0, 255}; };
  proxyVideo->SetReader(reader);
  f.main->SetProxy(std::make_shared<project::AssetProxy>(proxyVideo));
  f.renderer->Settings().useProxies = true;
  f.renderer->Settings().shadows = true;
  auto material = f.Material(f.main, 3);
  ASSERT_TRUE(material->ProxyList());
  const uint64_t draws = pendrel::test::ThreadFlushCounts().draws;
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const uint64_t proxyDraws = pendrel::test::ThreadFlushCounts().draws - draws;
  const std::vector<RGBA8> shown = f.Shown();
  EXPECT_TRUE(FrameNear(shown[45 * kFrameW + 80], (RGBA8{0, 200, 0, 255}))) << FrameText(shown[45 * kFrameW + 80]);
  EXPECT_EQ(reader->softwareCalls, 1);
  int64_t used = -1, limit = 0;
  material->AlphaShadowMaps()->Usage(used, limit);
  EXPECT_EQ(used, 0);
  // The layers drawn themselves take more draws than the proxy's quad.
  f.renderer->Settings().useProxies = false;
  f.picture->SetDimensionMode(project::DimensionFlat);
  f.renderer->FrameCache()->Clear();
  auto layers = f.Material(f.main, 3);
  ASSERT_FALSE(layers->ProxyList());
  const uint64_t before = pendrel::test::ThreadFlushCounts().draws;
  ASSERT_EQ(f.Render(layers, ShowingList(layers)), 0);
  EXPECT_LT(proxyDraws, pendrel::test::ThreadFlushCounts().draws - before);
}

// With motion blur in the composition camera's view, the frame is seen
// through the camera at the shutter phase.
TEST(CompositionFrameRenderTest, MotionBlurredViewUsesTheCameraAtTheShutterPhase) {
  struct Row {
    bool blur;
    int32_t viewMode;
    bool atPhase;
  } rows[] = {{true, lumo::ViewMode_CompositionCamera, true},
              {false, lumo::ViewMode_CompositionCamera, false},
              {true, lumo::ViewMode_CompositionCamera + 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.blur) + " " + std::to_string(row.viewMode));
    FrameFixture f;
    auto camera = f.builder.Add(f.main, project::CameraLayer::Create(L"camera", 0, 50));
    camera->Properties()->KeyFrames("position")->Set(0, project::PropertyValue(project::Point3D(0, 0, -1000)));
    camera->Properties()->KeyFrames("position")->Set(2000, project::PropertyValue(project::Point3D(400, 0, -1000)));
    f.main->RenderSettings().SetMotionBlurEnabled(row.blur);
    f.main->RenderSettings().SetShutterPhase(180.0f);
    f.renderer->Settings().viewMode = row.viewMode;
    auto material = f.Material(f.main, 10);
    f.renderer->ApplyCompositionRenderSettings(f.main->RenderSettings(), f.main->Settings().FrameRate());
    lumo::MotionBlurSampleList samples;
    material->MotionBlurSamples(*f.renderer, samples);
    ASSERT_TRUE(material->GetCamera());
    const int32_t phase = f.renderer->MotionBlur()->shutterPhase;
    const auto atPhase = material->CameraAtFrame(phase);
    const auto atFrame = material->CameraAtFrame(0);
    ASSERT_FALSE(atPhase->ViewMatrix() == atFrame->ViewMatrix());
    EXPECT_EQ(material->GetCamera()->ViewMatrix() == atPhase->ViewMatrix(), row.atPhase);
    EXPECT_EQ(material->GetCamera()->ViewMatrix() == atFrame->ViewMatrix(), !row.atPhase);
    EXPECT_EQ(material->SceneCamera(), material->GetCamera());
  }
}

// A composition larger than the renderer's maximum size draws into canvases
// of the maximum size that keep the composition's logical size.
TEST(CompositionFrameRenderTest, CompositionLargerThanTheMaximumKeepsItsLogicalSize) {
  FrameFixture f;
  f.renderer->Settings().maxWidth = 100;
  f.renderer->Settings().maxHeight = 60;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const lumo::Canvas& shown = *f.renderer->Surface()->ActiveCanvas();
  EXPECT_EQ(shown.Width(), static_cast<uint32_t>(kFrameW));
  EXPECT_EQ(shown.Height(), static_cast<uint32_t>(kFrameH));
  EXPECT_LE(shown.Texture()->Width(), 100);
  EXPECT_LE(shown.Texture()->Height(), 60);
  EXPECT_LE(shown.PixelWidth(), 100u);
  EXPECT_LE(shown.PixelHeight(), 60u);
  const auto stored = f.renderer->FrameCache()->Find(3, *f.renderer, ShowingList(material), 2);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Width(), static_cast<uint32_t>(kFrameW));
  EXPECT_LE(stored->Texture()->Width(), 100);
}

void SceneCameraAt(FrameFixture& f, float z) {
  auto camera = f.builder.Add(f.main, project::CameraLayer::Create(L"camera", 0, 50));
  camera->Properties()->SetStaticValue("position", project::Point3D(0.0f, 0.0f, z));
}

// The layers' occlusion maps: made for a receiver in normal and planar
// reflection renders with the shadow option set; the loop then gets the
// render pass's lists.
TEST(CompositionFrameRenderTest, LayerDepthPassMakesOcclusionMapsInNormalAndPlanarRenders) {
  struct Row {
    int32_t pass;
    bool shadows;
    size_t maps;
  } rows[] = {{lumo::RenderPass_Normal, true, 1},
              {lumo::RenderPass_PlanarReflection, true, 1},
              {lumo::RenderPass_CubeFace, true, 0},
              {lumo::RenderPass_Normal, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pass) + (row.shadows ? " shadows" : ""));
    FrameFixture f;
    auto receiver = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                              L"receiver", f.builder.Solid(L"r", 80, 60, project::KavoColor(1, 1, 1, 1)),
                                              0, 50)));
    receiver->SetDimensionMode(project::DimensionPlane3D);
    receiver->Properties()->SetStaticValue("receiveAmbientOcclusion", true);
    SceneCameraAt(f, 400.0f);
    f.renderer->Settings().shadows = row.shadows;
    auto material = f.Material(f.main, 3);
    ASSERT_TRUE(material->GetCamera());
    f.renderer->Surface()->Bind();
    lumo::CompositionLayerMaterial::LayerGroups groups;
    material->PrepareView(*f.renderer, zytl::ZyID(), false, row.pass, groups);
    const size_t lists = groups.size();
    ASSERT_GT(lists, 0u);

    material->RenderLayerDepthPass(zytl::ZyID(), false, *f.renderer, 2, row.pass, groups);
    EXPECT_EQ(material->OcclusionMaps()->MapCount(), row.maps);
    EXPECT_EQ(groups.size(), lists);
    f.renderer->Surface()->Unbind(false);
  }
}

// Shadow maps of a lit group: drawn once per light and found by every
// receiver of the frame under its own key.
TEST(CompositionFrameRenderTest, ShadowMapsServeEveryReceiver) {
  FrameFixture f;
  auto light = f.builder.Add(f.main, project::LightLayer::Create(L"light", 0, 50));
  light->Properties()->SetStaticValue("castShadows", true);
  project::testing::Place(*light, project::Point3D(0.0f, 0.0f, 300.0f), 1.0, 0.0f);
  auto caster = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                          L"caster", f.builder.Solid(L"c", 40, 40, project::KavoColor(1, 0, 0, 1)),
                                          0, 50)));
  caster->SetDimensionMode(project::DimensionPlane3D);
  caster->Properties()->SetStaticValue("castShadows", true);
  caster->Properties()->SetStaticValue("receiveShadows", false);
  project::testing::Place(*caster, project::Point3D(0.0f, 0.0f, 100.0f), 1.0, 0.0f);
  std::vector<std::shared_ptr<project::AssetLayer>> receivers;
  for (const float x : {-40.0f, 40.0f}) {
    auto receiver = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                              L"receiver", f.builder.Solid(L"r", 80, 90, project::KavoColor(1, 1, 1, 1)),
                                              0, 50)));
    receiver->SetDimensionMode(project::DimensionPlane3D);
    receiver->Properties()->SetStaticValue("receiveShadows", true);
    project::testing::Place(*receiver, project::Point3D(x, 0.0f, 0.0f), 1.0, 0.0f);
    receivers.push_back(receiver);
  }
  SceneCameraAt(f, 600.0f);
  auto material = f.Material(f.main, 3);
  f.renderer->Surface()->Bind();
  lumo::CompositionLayerMaterial::LayerGroups groups;
  material->PrepareView(*f.renderer, zytl::ZyID(), false, lumo::RenderPass_Normal, groups);
  std::vector<std::wstring> keys;
  for (const auto& group : groups)
    for (const auto& list : group)
      if (list && list->Type() == lumo::TriangleListType_3D && list->ExtraData() && list->ExtraData()->receiveShadows)
        keys.push_back(list->SecondName());
  ASSERT_EQ(keys.size(), 2u);
  material->RenderShadowMaps(zytl::ZyID(), false, *f.renderer, 2, lumo::RenderPass_Normal, groups);
  EXPECT_FALSE(groups.empty());
  const std::wstring lightID = light->ID().ToWString();
  const auto first = material->AlphaShadowMaps()->Maps(keys[0], lightID);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(material->AlphaShadowMaps()->Maps(keys[1], lightID), first);
  f.renderer->Surface()->Unbind(false);
}

// Where the shadow of a 3D layer's corner falls on the plane z = 0, seen
// from a light at `light`, and where that point shows in the frame of a
// camera at (0, 0, `cameraZ`) whose lens zoom equals its distance (one pixel
// per unit at z = 0).
struct ShadowProbePoint {
  double x, y;
};
ShadowProbePoint ProjectThroughLight(const double light[3], const double corner[3]) {
  const double t = light[2] / (light[2] - corner[2]);
  return {light[0] + t * (corner[0] - light[0]), light[1] + t * (corner[1] - light[1])};
}

// A whole frame of a lit 3D scene with a caster between a shadow-casting
// spot light and a receiving floor: the shadow pass runs inside the frame
// (its maps made only when something casts) and the floor darkens where the
// caster's corners project through the light, the rest of the frame as
// drawn with the caster not casting. A floor that takes no shadows stays as
// it was although the frame has maps (a small receiver keeps them made).
TEST(CompositionFrameRenderTest, LitFrameRunsTheShadowPassOfItsCaster) {
  const double lightAt[3] = {200.0, 0.0, 600.0};
  const double casterZ = 100.0, casterHalf = 15.0;
  auto frameWithCaster = [&](bool casts, bool floorReceives, int64_t& mapBytes) {
    FrameFixture f;
    for (const auto& layer : {f.multiply, f.picture, f.background}) layer->SetVisible(false);
    SceneCameraAt(f, 1500.0f);
    auto light = f.builder.Add(f.main, project::LightLayer::Create(L"light", 0, 50, project::LightSpot));
    light->Properties()->SetStaticValue("castShadows", true);
    light->Properties()->SetStaticValue("shadowOpacity", 100.0f);
    // A hard-edged cone under 60 degrees: one frustum along the light's axis.
    light->Properties()->SetStaticValue("spotlightAngle", 58.0f);
    light->Properties()->SetStaticValue("spotlightFeather", 0.0f);
    project::testing::Place(*light, project::Point3D(float(lightAt[0]), float(lightAt[1]), float(lightAt[2])), 1.0,
                            0.0f);
    auto caster = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                            L"caster", f.builder.Solid(L"c", 30, 30, project::KavoColor(1, 0, 0, 1)),
                                            0, 50)));
    caster->SetDimensionMode(project::DimensionPlane3D);
    caster->Properties()->SetStaticValue("castShadows", casts);
    caster->Properties()->SetStaticValue("receiveShadows", false);
    project::testing::Place(*caster, project::Point3D(0.0f, 0.0f, float(casterZ)), 1.0, 0.0f);
    auto marker = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                            L"marker", f.builder.Solid(L"m", 16, 16, project::KavoColor(0, 1, 0, 1)),
                                            0, 50)));
    marker->SetDimensionMode(project::DimensionPlane3D);
    marker->Properties()->SetStaticValue("receiveShadows", true);
    project::testing::Place(*marker, project::Point3D(60.0f, 30.0f, 1.0f), 1.0, 0.0f);
    auto floor = f.builder.Add(f.main, Drawable(project::AssetLayer::Create(
                                           L"floor", f.builder.Solid(L"w", 1000, 1000, project::KavoColor(1, 1, 1, 1)),
                                           0, 50)));
    floor->SetDimensionMode(project::DimensionPlane3D);
    floor->Properties()->SetStaticValue("receiveShadows", floorReceives);
    auto material = f.Material(f.main, 3);
    EXPECT_EQ(f.Render(material, ShowingList(material)), 0);
    int64_t limit = 0;
    material->AlphaShadowMaps()->Usage(mapBytes, limit);
    return f.Shown();
  };
  int64_t litBytes = -1, shadowedBytes = -1, unreceivedBytes = -1;
  const std::vector<RGBA8> lit = frameWithCaster(false, true, litBytes);
  const std::vector<RGBA8> shadowed = frameWithCaster(true, true, shadowedBytes);
  const std::vector<RGBA8> unreceived = frameWithCaster(true, false, unreceivedBytes);
  EXPECT_EQ(litBytes, 0);
  EXPECT_GT(shadowedBytes, 0);
  EXPECT_GT(unreceivedBytes, 0);
  ASSERT_EQ(lit.size(), shadowed.size());
  ASSERT_EQ(lit.size(), unreceived.size());
  KeepArtefact(shadowed, kFrameW, kFrameH, "composition-frame-shadow.png");

  // The caster is parallel to the floor: its shadow is the rectangle of its
  // projected corners (frame y runs down, the scene's up; the rectangle is
  // symmetric about the middle row).
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (double cx : {-casterHalf, casterHalf})
    for (double cy : {-casterHalf, casterHalf}) {
      const double corner[3] = {cx, cy, casterZ};
      const ShadowProbePoint p = ProjectThroughLight(lightAt, corner);
      x0 = std::min(x0, kFrameW / 2.0 + p.x);
      x1 = std::max(x1, kFrameW / 2.0 + p.x);
      y0 = std::min(y0, kFrameH / 2.0 - p.y);
      y1 = std::max(y1, kFrameH / 2.0 - p.y);
    }
  ASSERT_GT(x0, 0.0);
  const double edge = 2.0;
  int inside = 0;
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) {
      const size_t i = static_cast<size_t>(y) * kFrameW + x;
      const double px = x + 0.5, py = y + 0.5;
      ASSERT_TRUE(FrameNear(unreceived[i], lit[i])) << "unreceived " << x << "," << y;
      for (int c = 0; c < 3; ++c) ASSERT_LE(int(shadowed[i][c]), int(lit[i][c]) + 1) << x << "," << y;
      if (px > x0 + edge && px < x1 - edge && py > y0 + edge && py < y1 - edge) {
        ++inside;
        // Full opacity, black shadow, no other light: the floor goes dark.
        ASSERT_GT(int(lit[i][0]), 60) << x << "," << y;
        for (int c = 0; c < 3; ++c)
          ASSERT_LT(int(shadowed[i][c]) * 4, int(lit[i][c])) << x << "," << y << ": " << FrameText(shadowed[i]);
      } else if (px < x0 - edge || px > x1 + edge || py < y0 - edge || py > y1 + edge) {
        ASSERT_TRUE(FrameNear(shadowed[i], lit[i])) << x << "," << y << ": " << FrameText(shadowed[i]) << " lit "
                                                    << FrameText(lit[i]);
      }
    }
  }
  EXPECT_GT(inside, 400);
  // The middle shows the caster in all three.
  EXPECT_TRUE(FrameNear(shadowed[45 * kFrameW + 80], lit[45 * kFrameW + 80]));
  EXPECT_GT(int(lit[45 * kFrameW + 80][0]), 100);
}

}  // namespace
