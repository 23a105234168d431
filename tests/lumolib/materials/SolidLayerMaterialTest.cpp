/*
 * Checks that a solid layer material made from a temporary colour with no masks reports the solid
 * kind and an empty mask list, and fills only its own 20 x 10 area of the back canvas with that
 * colour premultiplied.
 */
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"

namespace {

using namespace pendrel::test::layerdraw;

// The material keeps its colour, not the caller's object: the colour handed
// in may be a temporary, as the layer quad draw hands it.
TEST(SolidLayerMaterialTest, KeepsTheColourOfATemporaryAndFillsWithItPremultiplied) {
  pendrel::test::ResetGLState();
  auto renderer = MakeAbortingRenderer(32);
  renderer->Surface()->Bind();
  const auto material =
      kavo::lumo::lib::CreateSolidMaterial(20, 10, kavo::project::KavoColor(1.0f, 0.5f, 0.25f, 0.5f, false), 1.0, {});
  EXPECT_EQ(material->Kind(), kavo::lumo::lib::MaterialKind_Solid);
  ASSERT_TRUE(material->Masks());
  EXPECT_EQ(material->Masks()->SampleCount(), 0u);
  EXPECT_EQ(material->FillBackCanvas(*renderer, 2), 0);
  const auto& back = *renderer->Surface()->BackCanvas();
  const std::vector<pendrel::test::RGBA8> pixels = pendrel::test::ReadTextureRGBA8(back.TextureName(), 32, 32);
  // Colour (1, 0.5, 0.25) at alpha 0.5 premultiplies to (0.5, 0.25, 0.125, 0.5), about (128, 64,
  // 32, 128) in bytes; texel (5, 5) lies inside the fill.
  EXPECT_TRUE(NearPixel(pixels[5 * 32 + 5], {128, 64, 32, 128})) << int(pixels[5 * 32 + 5][0]);
  // Texel (25, 12) lies past the 20 x 10 fill, so it stays clear.
  EXPECT_TRUE(NearPixel(pixels[12 * 32 + 25], {0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(material->Color().A(), 0.5f);
  pendrel::test::ResetGLState();
}

}  // namespace
