#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ScratchCanvasSet.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using kavo::lumo::LumoBlendProgramSet;
using lumo::CanvasPtr;
using pendrel::test::RGBA8;
using namespace pendrel::test::layerdraw;

constexpr int kDrawSide = 64;

RGBA8 PicturePatternTexel(int x, int y) {
  return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>(128 + (x ^ y) % 64), 255};
}

// Records which of its draw slots the composition draw chose.
class PathMaterial : public BlendMaterial {
 public:
  using BlendMaterial::BlendMaterial;
  void Draw2D(const CanvasPtr&, const lumo::TriangleListVector&, int32_t, int32_t, int32_t blendMode,
              lumo::Renderer&, int32_t, float, const RenderBufferPtr&) override {
    calls.push_back("2D " + std::to_string(blendMode));
  }
  void Draw3D(int32_t, int32_t, const CanvasPtr&, int32_t, const lumo::TriangleListVector&, int32_t, int32_t,
              const std::shared_ptr<lumo::Camera>&, int32_t, lumo::Renderer&, int32_t,
              const lumo::LayerGroupRecords&, lumo::RenderLookupTables&, const RenderBufferPtr&,
              const std::shared_ptr<lumo::DepthTest>&, float, bool) override {
    calls.push_back("3D");
  }
  void DrawWithScratchCanvases(int32_t, int32_t, const CanvasPtr&, int32_t, const lumo::TriangleListVector&,
                               int32_t, int32_t, const std::shared_ptr<lumo::Camera>& camera,
                               const std::shared_ptr<lumo::Camera>&, int32_t, lumo::Renderer&, int32_t, float,
                               const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                               const RenderBufferPtr&) override {
    calls.push_back(camera ? "scratch with camera" : "scratch");
  }
  void DrawWithDepthOfField(int32_t, int32_t, const CanvasPtr&, const std::shared_ptr<lumo::DepthMap>&, int32_t,
                            const lumo::TriangleListVector&, int32_t, int32_t, const std::shared_ptr<lumo::Camera>&,
                            const std::shared_ptr<lumo::Camera>&, int32_t, lumo::Renderer&, int32_t, float,
                            const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                            const RenderBufferPtr&) override {
    calls.push_back("depth of field");
  }
  std::vector<std::string> calls;
};

class CompositionDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    surface_->Bind();
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  void SetPicture(int pictureWidth, int pictureHeight) {
    surface_->SwapWithCanvas(
        CanvasOf(TextureOf(PixelsOf(kDrawSide, kDrawSide, PicturePatternTexel), kDrawSide, kDrawSide), pictureWidth, pictureHeight));
  }

  CanvasPtr TransparentDestination() {
    return CanvasOf(TextureOf(std::vector<RGBA8>(kDrawSide * kDrawSide, RGBA8{0, 0, 0, 0}), kDrawSide, kDrawSide), kDrawSide, kDrawSide);
  }

  std::shared_ptr<AbortingRenderer> renderer_ = MakeAbortingRenderer(kDrawSide);
  std::shared_ptr<lumo::CanvasSurface> surface_ = renderer_->Surface();
};

// The path each kind of list takes, over a material whose draw slots record
// their calls. Rows are the documented edge cases.
TEST_F(CompositionDrawTest, PathTable) {
  kavo::project::testing::ProjectBuilder builder;
  auto composition = builder.Composition(L"Shot", 640, 480, 25.0, 100);
  auto cameraLayer = builder.Add(composition, kavo::project::CameraLayer::Create(L"Cam", 0, 100));
  cameraLayer->SetDepthOfField(true);
  const auto lensCamera = lumo::Camera::ConstructFromCameraLayer(640, 480, 1.0f, *cameraLayer, *builder.Get(), 0);
  ASSERT_TRUE(lensCamera->HasDepthOfField());
  const auto plainCamera = pendrel::test::MakeCamera(pendrel::test::Translation(0, 0, 1000));
  const auto renderBuffer = renderer_->GetResourcePool()->GetRenderBuffer(kDrawSide, kDrawSide, GL_RGBA8, 0, 1);
  ASSERT_TRUE(renderBuffer);

  enum Camera { NoCamera, Plain, Lens };
  struct Row {
    const char* name;
    int32_t type;
    int32_t listKind;
    int32_t materialKind;
    bool perVertex;
    bool blurOn;
    int32_t viewMode;
    bool option3;
    Camera camera;
    bool withRenderBuffer;
    const char* expected;  // "" no slot called
  } rows[] = {
      {"flat, no per-vertex data", 0, 0, 8, false, true, 7, true, NoCamera, false, "2D 0"},
      {"flat, motion blur off", 0, 0, 8, true, false, 7, true, NoCamera, false, "2D 0"},
      {"flat polygon list", 0, 1, 8, true, true, 7, true, NoCamera, false, "2D 0"},
      {"flat, moving during the shutter", 0, 0, 8, true, true, 7, true, NoCamera, false, "scratch"},
      {"flat, moving, other view", 0, 0, 8, true, true, 6, true, NoCamera, false, "scratch"},
      {"3D with a lens, composition view", 1, 0, 8, false, false, 7, true, Lens, false, "depth of field"},
      {"3D with a lens, other view", 1, 0, 8, false, false, 6, true, Lens, false, "3D"},
      {"3D with a lens, option 3 off", 1, 0, 8, false, false, 7, false, Lens, false, "3D"},
      // A 3D layer's picture goes straight into the frame with a render
      // buffer too: through a scratch picture of its own, resolved alone,
      // the pixels it shares with the layers beside it would be blended.
      {"3D with a lens, option 3 off, buffer", 1, 0, 8, false, false, 7, false, Lens, true, "3D"},
      {"3D, camera without a lens", 1, 0, 8, false, false, 7, true, Plain, false, "3D"},
      {"effect-3D with a lens", 1, 0, 0, false, false, 7, true, Lens, false, "3D"},
      {"model with a lens and a buffer", 2, 0, 12, false, false, 7, true, Lens, true, "3D"},
      {"effect-3D with a buffer", 1, 0, 0, false, false, 7, true, Plain, true, "3D"},
      {"3D with a buffer", 1, 0, 8, false, false, 7, true, Plain, true, "3D"},
      {"3D moving, composition view", 1, 0, 8, true, true, 7, true, Plain, false, "scratch with camera"},
      {"3D moving, other view", 1, 0, 8, true, true, 6, true, Plain, false, "3D"},
      {"model moving", 2, 0, 12, true, true, 7, true, Plain, false, "scratch with camera"},
      {"3D polygon list moving (lit polygon draw, no slot)", 1, 1, 8, true, true, 7, true, Plain, false, ""},
      {"3D polygon list, still", 1, 1, 8, false, true, 7, true, Plain, false, "3D"},
      {"unknown list type", 5, 0, 8, false, false, 7, true, Plain, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto material = std::make_shared<PathMaterial>(row.materialKind, 32, 32, 0);
    std::vector<lumo::Matrix4> samples;
    if (row.perVertex) samples = {pendrel::test::Translation(0, 0, 0), pendrel::test::Translation(4, 0, 0)};
    std::shared_ptr<lumo::TriangleList> list;
    if (row.listKind == 1) {
      pendrel::test::PolygonArgs args;
      args.type = row.type;
      args.samples = samples;
      args.motionBlur = row.perVertex;
      args.material = material;
      list = pendrel::test::MakePolygonList(args);
    } else if (row.type <= 2) {
      list = LayerList(material, lumo::TextureEnvMode::Create(0), row.type, lumo::Matrix4(), samples);
    } else {
      lumo::TriangleListDescription description;
      description.type = row.type;
      lumo::TriangleListSharedRecords shared;
      shared.material = material;
      list = lumo::MakeSharedTriangleList(description, shared, {});
    }
    ASSERT_TRUE(list);
    renderer_->MotionBlur()->enabled = row.blurOn;
    renderer_->Settings().viewMode = row.viewMode;
    renderer_->Settings().depthOfField = row.option3;
    const std::shared_ptr<lumo::Camera> camera =
        row.camera == Lens ? lensCamera : row.camera == Plain ? plainCamera : nullptr;
    const lumo::TriangleListVector lists = {list};
    auto draw = [&] {
      material->DrawIntoComposition(TransparentDestination(), nullptr, 0, lists, 0, 0, camera, camera, *renderer_, 2,
                                    1.0f, NoGroupRecords(), NoLookupTables(),
                                    row.withRenderBuffer ? renderBuffer : nullptr, nullptr, false);
    };
    draw();
    if (*row.expected) {
      ASSERT_EQ(material->calls.size(), 1u);
      EXPECT_EQ(material->calls[0], row.expected);
    } else {
      EXPECT_TRUE(material->calls.empty());
    }
    // Cancelled before the draw: no slot is called.
    material->calls.clear();
    renderer_->calls = 0;
    renderer_->abortFrom = 0;
    draw();
    renderer_->abortFrom = -1;
    EXPECT_TRUE(material->calls.empty());
  }
  renderer_->MotionBlur()->enabled = false;
  renderer_->Settings() = lumo::RendererSettings();
}

// Without lists the picture is drawn flat into the back canvas at the
// material's size, upside down (v from its extent at the bottom to 0).
TEST_F(CompositionDrawTest, WithoutListsThePictureIsDrawnFlatAndFlipped) {
  SetPicture(40, 30);
  auto material = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 40, 30, 0);
  material->DrawIntoComposition(nullptr, nullptr, 0, {}, 0, 0, nullptr, nullptr, *renderer_, 2, 1.0f,
                                NoGroupRecords(), NoLookupTables(), nullptr, nullptr, false);
  EXPECT_EQ(surface_->BackCanvas()->Width(), 40u);
  const std::vector<RGBA8> back =
      pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kDrawSide, kDrawSide);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_TRUE(NearPixel(back[static_cast<size_t>(y) * kDrawSide + x], PicturePatternTexel(x, 29 - y)))
          << x << "," << y;
}

// A flat layer in normal mode over a background: the layer where it lies,
// the background elsewhere.
TEST_F(CompositionDrawTest, FlatLayerInNormalModeOverABackground) {
  SetPicture(20, 10);
  auto material = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 20, 10, LumoBlendProgramSet::kNormal);
  const RGBA8 background = {20, 40, 60, 255};
  const CanvasPtr destination =
      CanvasOf(TextureOf(std::vector<RGBA8>(kDrawSide * kDrawSide, background), kDrawSide, kDrawSide), kDrawSide, kDrawSide);
  const lumo::TriangleListVector lists = {
      LayerList(material, OpacityMode(0.5f), lumo::TriangleListType_Flat, pendrel::test::Translation(30, 12, 0))};
  material->DrawIntoComposition(destination, nullptr, 0, lists, 0, 0, nullptr, nullptr, *renderer_, 2, 1.0f,
                                NoGroupRecords(), NoLookupTables(), nullptr, nullptr, false);
  EXPECT_TRUE(RestingBlendState());
  const std::vector<RGBA8> result =
      pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kDrawSide, kDrawSide);
  for (int y = 0; y < kDrawSide; ++y) {
    for (int x = 0; x < kDrawSide; ++x) {
      RGBA8 expected = background;
      if (x >= 30 && x < 50 && y >= 12 && y < 22) {
        const RGBA8 s = PicturePatternTexel(x - 30, y - 12);
        for (int i = 0; i < 4; ++i) expected[i] = ToByte(s[i] / 255.0 * 0.5 + background[i] / 255.0 * 0.5);
      }
      ASSERT_TRUE(NearPixel(result[static_cast<size_t>(y) * kDrawSide + x], expected)) << x << "," << y;
    }
  }
}

// A flat layer moving during the shutter goes through the scratch canvases
// and covers exactly what its samples sweep, each sample a quarter of the
// opacity; with a multisample buffer too (the edges lie on pixel borders).
// The material has no effect-chain sizes: its own size is used.
TEST_F(CompositionDrawTest, MovingFlatLayerCoversTheAreaItsSamplesSweep) {
  for (const bool multisample : {false, true}) {
    SCOPED_TRACE(multisample ? "multisampled" : "plain");
    SetPicture(16, 16);
    auto material =
        std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 16, 16, LumoBlendProgramSet::kNormal);
    ASSERT_TRUE(material->PostFilterSizes().empty());
    const std::vector<lumo::Matrix4> samples = {
        pendrel::test::Translation(10, 20, 0), pendrel::test::Translation(18, 20, 0),
        pendrel::test::Translation(26, 20, 0), pendrel::test::Translation(34, 20, 0)};
    const lumo::TriangleListVector lists = {
        LayerList(material, lumo::TextureEnvMode::Create(0), lumo::TriangleListType_Flat,
                  pendrel::test::Translation(10, 20, 0), samples)};
    const auto renderBuffer =
        multisample ? renderer_->GetResourcePool()->GetRenderBuffer(kDrawSide, kDrawSide, GL_RGBA8, 1, 1) : nullptr;
    renderer_->MotionBlur()->enabled = true;
    const CanvasPtr destination = TransparentDestination();
    material->DrawIntoComposition(destination, nullptr, 0, lists, 0, 0, nullptr, nullptr, *renderer_, 2, 1.0f,
                                  NoGroupRecords(), NoLookupTables(), renderBuffer, nullptr, false);
    renderer_->MotionBlur()->enabled = false;
    EXPECT_EQ(renderer_->ScratchCanvases().canvases.size(), 2u);
    EXPECT_EQ(renderer_->ScratchCanvases().renderBuffers.size(), multisample ? 1u : 0u);
    EXPECT_TRUE(RestingBlendState());

    const std::vector<RGBA8> result =
        pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kDrawSide, kDrawSide);
    for (int y = 0; y < kDrawSide; ++y) {
      for (int x = 0; x < kDrawSide; ++x) {
        int covering = 0;
        for (int j = 0; j < 4; ++j) covering += (x >= 10 + 8 * j && x < 26 + 8 * j && y >= 20 && y < 36) ? 1 : 0;
        // The average of the samples: k of 4 covering give k/4 of the layer.
        const int expected = static_cast<int>(std::lround(255.0 * covering / 4.0));
        ASSERT_NEAR(result[static_cast<size_t>(y) * kDrawSide + x][3], expected, 2) << x << "," << y;
      }
    }
  }
}

// Moving polygon lists (the flat ones drawn by the 2D slot, the 3D ones by
// the lit polygon draw) show the average of their samples, as a moving
// picture does, plain and multisampled: a list keyed but still looks as
// without motion blur, and a moving one equals the average of its samples
// drawn one by one (so it keeps full strength where every sample covers it
// and its area over the canvas). Drawn over each other the samples would
// compound instead: 1 - (1 - 1/n)^n of the layer where all of them cover it.
TEST_F(CompositionDrawTest, MovingPolygonListsShowTheAverageOfTheirSamples) {
  struct Row {
    const char* name;
    int32_t type;
    bool camera;
    float x, y;  // where the still list lies
  } rows[] = {{"flat polygon list", lumo::TriangleListType_Flat, false, 10.0f, 20.0f},
              {"3D polygon list", lumo::TriangleListType_3D, true, -8.0f, -8.0f}};
  // About a pixel a unit at the lists' depth.
  const auto camera = pendrel::test::MakeCamera(
      pendrel::test::InverseOf(pendrel::test::Translation(0, 0, 50)), kDrawSide, kDrawSide);
  for (const Row& row : rows) {
    for (const bool multisample : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (multisample ? ", multisampled" : ", plain"));
      const auto renderBuffer =
          multisample ? renderer_->GetResourcePool()->GetRenderBuffer(kDrawSide, kDrawSide, GL_RGBA8, 1, 1) : nullptr;
      auto draw = [&](bool blur, const std::vector<lumo::Matrix4>& samples) {
        SetPicture(16, 16);
        // The 3D polygon draw renders the list's material mid-draw: a solid
        // that fills its picture.
        std::shared_ptr<lumo::AbstractMaterial> material;
        if (row.camera)
          material = lumo::CreateSolidMaterial(16, 16, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 1.0, {});
        else
          material = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 16, 16, LumoBlendProgramSet::kNormal);
        pendrel::test::PolygonArgs args;
        args.type = row.type;
        args.width = 16;
        args.height = 16;
        args.placement = samples.front();
        args.samples = samples;
        args.mode = lumo::TextureEnvMode::Create(0);
        args.material = material;
        const lumo::TriangleListVector lists = {pendrel::test::MakePolygonList(args)};
        // The samples' own positions, as the scene's list processing sets them.
        lists[0]->UpdateVertices(1, nullptr, lumo::MotionBlurSampleList{});
        if (row.camera)
          lists[0]->Geometry().Project(*camera->Frustum(), lists[0]->OrientationUpMode(), lists[0]->OrientationKind(),
                                       1);
        if (renderBuffer) {
          // The run's buffer starts as the composition so far: transparent.
          surface_->BeginMultisample(renderBuffer);
          lumo::DrawQuadWithProgram(0.0f, 0.0f, kDrawSide, kDrawSide, *renderer_->ShaderStateRef(), 0.0f, 0.0f, 0.0f,
                                    0.0f);
          surface_->MultisampleFrameBuffer()->Unbind();
          surface_->FrameBuffer()->Bind(GL_FRAMEBUFFER);
        }
        renderer_->MotionBlur()->enabled = blur;
        renderer_->Settings().viewMode = 7;
        renderer_->Settings().renderBufferSampleMode = 1;  // the run's buffer's
        material->DrawIntoComposition(TransparentDestination(), nullptr, 0, lists, 0, 0,
                                      row.camera ? camera : nullptr, row.camera ? camera : nullptr, *renderer_, 2,
                                      1.0f, NoGroupRecords(), NoLookupTables(), renderBuffer, nullptr, false);
        renderer_->MotionBlur()->enabled = false;
        renderer_->Settings() = lumo::RendererSettings();
        EXPECT_TRUE(RestingBlendState());
        return pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kDrawSide, kDrawSide);
      };
      auto alphaSum = [](const std::vector<RGBA8>& pixels) {
        double sum = 0.0;
        for (const RGBA8& p : pixels) sum += p[3] / 255.0;
        return sum;
      };
      const lumo::Matrix4 at = pendrel::test::Translation(row.x, row.y, 0);
      const std::vector<RGBA8> sharp = draw(false, {at});
      const double area = alphaSum(sharp);
      ASSERT_GT(area, 16.0);  // the list shows
      const std::vector<RGBA8> still = draw(true, {at, at, at, at});
      ASSERT_EQ(still.size(), sharp.size());
      for (size_t i = 0; i < sharp.size(); ++i)
        ASSERT_TRUE(NearPixel(still[i], sharp[i], 1))
            << "still, pixel " << i << ": " << int(still[i][3]) << " vs " << int(sharp[i][3]);

      std::vector<lumo::Matrix4> sweep;
      for (int j = 0; j < 4; ++j) sweep.push_back(pendrel::test::Translation(row.x + 2.0f * j, row.y, 0));
      const std::vector<RGBA8> moving = draw(true, sweep);
      // The oracle: each sample drawn on its own, the four pictures averaged.
      std::vector<double> average(moving.size(), 0.0);
      for (const lumo::Matrix4& sample : sweep) {
        const std::vector<RGBA8> one = draw(false, {sample});
        for (size_t i = 0; i < one.size(); ++i) average[i] += one[i][3] / 4.0;
      }
      for (size_t i = 0; i < moving.size(); ++i)
        ASSERT_NEAR(moving[i][3], average[i], 2.0) << "moving, pixel " << i;
      EXPECT_NEAR(alphaSum(moving), area, 0.02 * area);
      int full = 0, partial = 0;
      for (const RGBA8& p : moving) {
        full += p[3] >= 254 ? 1 : 0;
        partial += p[3] > 0 && p[3] < 254 ? 1 : 0;
      }
      EXPECT_GT(full, 0);     // covered by every sample
      EXPECT_GT(partial, 0);  // it did move
    }
  }
}

}  // namespace
