// A frame read out where the composition's layer texture render drew it
// holds what the full draw into the surface shows, turned over: the last
// draw only copies. Checked on a translucent composition of odd size with a
// moved, scaled and turned translucent picture over a half-transparent
// solid, at every quality.
#include <GL/glew.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace composition_picture_test {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

// Odd width and height, so rows and columns cannot line up with any power-of-two or even padding
// by chance.
constexpr int kW = 333;
constexpr int kH = 217;

// The canvas's used texels, rows as the texture holds them (row 0 first).
std::vector<RGBA8> UsedTexels(const lumo::Canvas& canvas) {
  // The texture may be larger than the canvas's used area, so its width is the row stride when
  // reading.
  const int tw = canvas.Texture()->Width();
  const std::vector<RGBA8> all = pendrel::test::ReadTextureRGBA8(canvas.TextureName(), tw, canvas.Texture()->Height());
  std::vector<RGBA8> used;
  for (int y = 0; y < static_cast<int>(canvas.PixelHeight()); ++y)
    for (int x = 0; x < static_cast<int>(canvas.PixelWidth()); ++x) used.push_back(all[static_cast<size_t>(y) * tw + x]);
  return used;
}

TEST(CompositionPictureTest, HoldsWhatTheSurfaceShowsTurnedOver) {
  ::pendrel::test::TempDir dir;
  // Straight colour with every kind of alpha, as files hold it.
  QImage photo(120, 80, QImage::Format_ARGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x)
      photo.setPixel(x, y, qRgba((x * 9) & 255, (y * 17) & 255, (x * y) & 255, (x * 255) / (photo.width() - 1)));
  ASSERT_TRUE(photo.save(QString::fromStdString(dir.File("photo.png"))));

  project::testing::ProjectBuilder builder;
  auto picture = project::ImageAsset::Create(kavo::platform::Utf8ToWide(dir.File("photo.png")));
  builder.Get()->Assets().Add(picture);
  auto main = builder.Composition(L"Main", kW, kH, 25.0, 10);
  auto moved = builder.Add(main, project::AssetLayer::Create(L"photo", picture, 0, 10));
  auto under = builder.Add(main, project::AssetLayer::Create(
                                     L"under", builder.Solid(L"half", 200, 90, project::KavoColor(0.1f, 0.7f, 0.3f, 1.0f)),
                                     0, 10));
  for (const auto& layer : {moved, under}) project::CreateLayerMaterialProperties(*layer->Properties());
  moved->Properties()->SetStaticValue("position", project::Point3D(37.3f, -21.6f, 0.0f));
  moved->Properties()->SetStaticValue("scale", project::Scale3D(1.3, 0.8, 1.0));
  moved->Properties()->SetStaticValue("rotationZ", 23.0f);
  under->Properties()->SetStaticValue("opacity", 45.0f);

  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = kW;
  options.surfaceHeight = kH;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  renderer->SetProject(builder.Get());

  // Each call makes a new material with a new object ID, so the two renders per quality do not
  // share one material.
  const auto material = [&] {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), 3, 120, 120, 3, 3, 10, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  };
  for (int quality = 0; quality <= 3; ++quality) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    // Zero is success; the full draw leaves its result on the surface's current canvas.
    ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material(), *renderer, quality), 0);
    const lumo::Canvas& surface = *renderer->Surface()->CurrentCanvas();
    const int w = static_cast<int>(surface.PixelWidth()), h = static_cast<int>(surface.PixelHeight());
    const std::vector<RGBA8> shown = UsedTexels(surface);
    // Empties the frame and canvas caches so the picture render below starts from empty caches
    // rather than entries this draw stored.
    renderer->FrameCache()->Clear();
    renderer->GetCanvasCache()->Clear();

    std::shared_ptr<lumo::Canvas> drawn;
    // Starts as true so that the false checked below must come from the call.
    bool topRowFirst = true;
    // Renders the picture on its own; `drawn` receives the canvas it was drawn into and
    // `topRowFirst` its row order.
    ASSERT_EQ(lumo::RenderCompositionPicture(material(), *renderer, quality, drawn, topRowFirst), 0);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(topRowFirst);
    ASSERT_EQ(static_cast<int>(drawn->PixelWidth()), w);
    ASSERT_EQ(static_cast<int>(drawn->PixelHeight()), h);
    const std::vector<RGBA8> read = UsedTexels(*drawn);
    renderer->FrameCache()->Clear();
    renderer->GetCanvasCache()->Clear();

    int differing = 0, translucent = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGBA8& a = shown[static_cast<size_t>(y) * w + x];
        // Row y of the surface matches row h - 1 - y of the drawn canvas: the drawn picture is
        // turned over vertically.
        const RGBA8& b = read[static_cast<size_t>(h - 1 - y) * w + x];
        if (a != b) ++differing;
        // Counts pixels with alpha strictly between 0 and 255 in the shown picture.
        if (a[3] > 0 && a[3] < 255) ++translucent;
      }
    EXPECT_EQ(differing, 0);
    // More than one in twenty pixels must be translucent: for 333 x 217 that is over 3613 pixels,
    // so alpha is really tested.
    EXPECT_GT(translucent, w * h / 20);  // the case is translucent indeed
  }
  // Resets GL state once after all four qualities, as the other tests do in their tear-down.
  pendrel::test::ResetGLState();
}

}  // namespace composition_picture_test
