/*
 * Sets up everything the composition-frame tests share: a renderer whose cancel check each test
 * can steer, a fixture composition of three layers, and helpers that draw a composition material
 * and read the result back top row first. A FrameFixture builds the renderer, adds the ramp image
 * and the layers in its constructor, and must Render before Shown reads the surface's active
 * canvas. The pixel helpers round colours to bytes, compare pixels within one step, print them for
 * failure messages and save pictures as artefacts. Each fixture's destructor resets GL state, so
 * one test's state does not carry into the next.
 */
#pragma once
// The composition-frame tests' renderer, fixture and pixel helpers.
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
#include "siblings/project/testing/GeneratedImage.h"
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

// Frame size in pixels; Texel divides by kFrameW - 1 and kFrameH - 1, so both must stay above 1.
constexpr int kFrameW = 160;
constexpr int kFrameH = 90;

// Red climbs along x, green along y; opaque. Availability is switchable.
class FrameRampImage : public project::GeneratedImage {
 public:
  FrameRampImage() : GeneratedImage(L"ramp", kFrameW, kFrameH, &Texel, L"/memory/frame-ramp.png") {}
  static RGBA8 Texel(int x, int y) {
    // Scales each coordinate to 0..255 with integer division, so results are truncated: x = 80
    // gives 80*255/159 = 128, y = 45 gives 45*255/89 = 128. Blue is fixed at 64 and alpha at 255.
    return {static_cast<uint8_t>(x * 255 / (kFrameW - 1)), static_cast<uint8_t>(y * 255 / (kFrameH - 1)), 64, 255};
  }
};

// Cancels from its `abortFrom`-th cancel test on.
class FrameRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  // Every call advances `calls`, even when cancelling is off. With abortFrom = 3, calls 0, 1 and 2
  // pass and the fourth and later ones cancel; a negative abortFrom never cancels. Tests reset
  // `calls` before arming it.
  bool IsRenderAborted() const override {
    const int call = calls++;
    return abortFrom >= 0 && call >= abortFrom;
  }
  // Mutable because the const cancel check has to count its own calls.
  mutable int calls = 0;
  int abortFrom = -1;
};

// As the renderer library makes it, with a cancel test the test steers.
inline std::shared_ptr<FrameRenderer> MakeFrameRenderer(int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = 64;
  options.surfaceHeight = 64;
  // The manager gets the named cache and the pool, and the named cache gets the manager back. The
  // canvas and frame caches register with the same manager, and all the caches are handed over
  // before the GL members are created.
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

// Gives the layer its material properties in place and returns the same pointer, so it can wrap a
// Create call inside builder.Add.
template <class L>
std::shared_ptr<L> Drawable(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// The list that shows `material` in a parent: a flat quad over its corners.
inline std::shared_ptr<lumo::TriangleList> ShowingList(const std::shared_ptr<lumo::AbstractMaterial>& material) {
  // Copies the material's four quad corners into flat geometry with identity matrices. The shared
  // records carry the material, texture mode 0 and fresh properties.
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

// Clamps to [0, 1] and then rounds to the nearest byte: 0.2 gives 51, 0.5 gives lround(127.5) =
// 128, and -0.1 gives 0.
inline uint8_t FrameByte(double v) { return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

struct FrameFixture {
  project::testing::ProjectBuilder builder;
  // Members are initialised in declaration order, so `builder` exists before `main` uses it; the
  // renderer is told about the project only in the constructor.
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
    // Only the top layer multiplies; the other two keep the blend mode they were created with.
    multiply->SetBlendMode(LumoBlendProgramSet::kMultiply);
    picture = builder.Add(main, Drawable(project::AssetLayer::Create(L"ramp", image, 0, 50)));
    // Opacity is given in percent, so 50 halves the ramp's coverage.
    picture->Properties()->SetStaticValue("opacity", 50.0f);
    background = builder.Add(main, Drawable(project::AssetLayer::Create(
                                       L"background", builder.Solid(L"bg", kFrameW, kFrameH,
                                                                    project::KavoColor(0.2f, 0.4f, 0.6f, 1.0f)),
                                       0, 50)));
  }
  // Resets GL state so the next fixture in the same process starts from a known binding state.
  ~FrameFixture() { pendrel::test::ResetGLState(); }

  std::shared_ptr<lumo::CompositionLayerMaterial> Material(const std::shared_ptr<project::CompositionAsset>& c,
                                                           int32_t frame) {
    // Each call makes a new material with a fresh object ID on the fixture's renderer, with an
    // empty mask list and no effects.
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), c, builder.Get(), frame, 0, 0, frame, frame, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
  int32_t Render(const std::shared_ptr<lumo::CompositionLayerMaterial>& material,
                 const std::shared_ptr<lumo::TriangleList>& list, int32_t quality = 2) {
    // The surface is bound before drawing, and the lookup tables are left empty. The returned code
    // is what the tests check: 0 when the frame is finished, 2 when it was cancelled.
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    return material->RenderContent(nullptr, list, nullptr, *renderer, quality, 1.0f, {}, lookup);
  }
  // The picture the surface shows, top row first.
  std::vector<RGBA8> Shown() const {
    // The texture can be wider than the canvas, so rows are indexed by the texture width `tw`.
    // Rows are read bottom-up to flip the stored image: with a PixelHeight of 90, output row 0
    // comes from texture row 89.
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

// Writes to PENDREL_TEST_BINARY_DIR/test-artefacts, or to ./test-artefacts when the variable is
// unset, creating the folder if needed. `pixels` must hold width*height entries, which are copied
// row by row into a premultiplied image.
inline void KeepArtefact(const std::vector<RGBA8>& pixels, int width, int height, const char* name) {
  const char* dir = std::getenv("PENDREL_TEST_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(dir ? dir : ".") / "test-artefacts";
  std::filesystem::create_directories(folder);
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    std::copy(pixels.begin() + y * width, pixels.begin() + (y + 1) * width,
              reinterpret_cast<RGBA8*>(image.scanLine(y)));
  image.save(QString::fromStdString((folder / name).string()));
}

// Two pixels match when every channel, alpha included, differs by at most 1: 127 against 128
// passes, 126 against 128 fails.
inline bool FrameNear(const RGBA8& a, const RGBA8& b) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
  return true;
}

// Formats channels as "r,g,b,a" for failure messages.
inline std::string FrameText(const RGBA8& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

}  // namespace
