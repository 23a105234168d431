// Text layers take light as the other layers do: a flat one never (it keeps
// its colour whatever lights its composition holds), a 3D one as a 3D solid
// in the same place would. Drawn through the composition frame render.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

constexpr int kW = 200;
constexpr int kH = 120;

// As the example host makes it.
std::shared_ptr<lumo::Renderer> MakeLitRenderer() {
  kavo::lumo::LumoRendererOptions options;
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

enum class Light { None, Point, Ambient };
enum class Kind { Text, Solid };

const project::KavoColor kColour(0.9f, 0.5f, 0.2f, 1.0f);

// One layer (text or solid, flat or on a plane in 3D) in an otherwise
// empty composition seen by a camera on +z, with at most one light.
struct LitScene {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer = MakeLitRenderer();
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", kW, kH, 25.0, 10);

  LitScene(Kind kind, bool threeD, Light light) {
    renderer->SetProject(builder.Get());
    auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 10));
    camera->Properties()->SetStaticValue("position", project::Point3D(0.0f, 0.0f, 600.0f));
    if (light != Light::None) {
      auto lamp = builder.Add(main, project::LightLayer::Create(
                                        L"light", 0, 10, light == Light::Point ? project::LightPoint
                                                                               : project::LightAmbient));
      lamp->Properties()->SetStaticValue("position", project::Point3D(-60.0f, 20.0f, 150.0f));
    }
    std::shared_ptr<project::AbstractLayer> layer;
    if (kind == Kind::Text) {
      auto format = std::make_shared<project::TextTokenFormat>(48, std::wstring(L"DejaVu Sans"), kColour);
      layer = project::TextLayer::Create(L"text", 0, 10, project::TextBox::FromText(L"Lit HOME", format));
    } else {
      layer = project::AssetLayer::Create(L"solid", builder.Solid(L"card", 180, 70, kColour), 0, 10);
    }
    project::CreateLayerMaterialProperties(*layer->Properties());
    if (threeD) layer->SetDimensionMode(project::DimensionPlane3D);
    builder.Add(main, layer);
  }
  ~LitScene() { pendrel::test::ResetGLState(); }

  // The frame (the rows as the canvas holds them; the comparisons do not
  // depend on their order).
  std::vector<RGBA8> Draw() {
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), 0, 0, 0, 0, 0, 10, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *renderer, 2), 0);
    const lumo::Canvas& canvas = *renderer->Surface()->CurrentCanvas();
    const int tw = canvas.Texture()->Width();
    const auto all = pendrel::test::ReadTextureRGBA8(canvas.TextureName(), tw, canvas.Texture()->Height());
    std::vector<RGBA8> out;
    for (int y = 0; y < static_cast<int>(canvas.PixelHeight()); ++y)
      for (int x = 0; x < static_cast<int>(canvas.PixelWidth()); ++x)
        out.push_back(all[static_cast<size_t>(y) * tw + x]);
    return out;
  }
};

int Byte(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

TEST(TextLayerLightingTest, FlatLayersKeepTheirColourWhateverLightsTheCompositionHolds) {
  const char* lightNames[] = {"no light", "point light", "ambient light"};
  for (const Kind kind : {Kind::Text, Kind::Solid}) {
    for (const Light light : {Light::None, Light::Point, Light::Ambient}) {
      SCOPED_TRACE(std::string(kind == Kind::Text ? "flat text, " : "flat solid, ") +
                   lightNames[static_cast<int>(light)]);
      LitScene scene(kind, false, light);
      const std::vector<RGBA8> frame = scene.Draw();
      int opaque = 0, wrong = 0;
      for (const RGBA8& p : frame) {
        if (p[3] != 255) continue;
        ++opaque;
        wrong += std::abs(p[0] - Byte(kColour.R())) > 1 || std::abs(p[1] - Byte(kColour.G())) > 1 ||
                 std::abs(p[2] - Byte(kColour.B())) > 1;
      }
      EXPECT_GT(opaque, 300) << "the layer is drawn";
      EXPECT_EQ(wrong, 0) << "of " << opaque << " opaque pixels";
    }
  }
}

// Under the same point light a 3D text layer is shaded as a 3D solid in
// its plane: compared where the text covers the frame, pixel by pixel.
TEST(TextLayerLightingTest, ThreeDTextIsLitAsAThreeDSolidInItsPlace) {
  LitScene text(Kind::Text, true, Light::Point);
  const std::vector<RGBA8> lettering = text.Draw();
  LitScene solid(Kind::Solid, true, Light::Point);
  const std::vector<RGBA8> card = solid.Draw();
  ASSERT_EQ(lettering.size(), card.size());
  double textSum = 0.0, solidSum = 0.0;
  int count = 0;
  for (size_t i = 0; i < lettering.size(); ++i) {
    if (lettering[i][3] != 255 || card[i][3] != 255) continue;
    textSum += lettering[i][0];
    solidSum += card[i][0];
    ++count;
  }
  ASSERT_GT(count, 300);
  EXPECT_NEAR(textSum / count, solidSum / count, 4.0);
  // Lit, not its bare colour, and not black.
  EXPECT_LT(solidSum / count, Byte(kColour.R()) - 10);
  EXPECT_GT(solidSum / count, 20);
}

}  // namespace
