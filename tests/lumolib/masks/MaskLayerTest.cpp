// A layer's masks end to end: project masks read for the frames of a
// render, placed on the layer quad and in the target by the material, and
// composited one by one into the layer's mask image.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/masks/MaskGLSupport.h"
#include "tests/lumolib/masks/MaskTestShapes.h"
#include "tests/lumolib/materials/MaterialFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace masklayertest {

using kavo::lumo::lib::MaskDataList;
using kavo::lumo::lib::MaterialKind;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
using namespace pendrel::test::masks;

// Size of the layer, the surface and the pictures read back in this file.
constexpr int kSize = 64;

// Layer pixels 0..64 onto clip space.
Matrix4 LayerToClip() {
  // Maps layer pixels so that 0 goes to -1 and 64 to 1; for example, x = 16 goes to -1 + 2 * 16 /
  // 64 = -0.5.
  Matrix4 m;
  m.Translate(-1.0f, -1.0f, 0.0f);
  m.Scale(2.0f / kSize, 2.0f / kSize, 1.0f);
  return m;
}

TEST(MaskLayer, ASquareWithAFeatheredHoleComposesThroughTheMaterial) {
  pendrel::test::ResetGLState();
  auto renderer = pendrel::test::MakeRendererWithGL(1000, kSize);
  // The mask points are given around the layer's centre.
  auto square = LinearMask({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}});
  square->SetBlendMode(kavo::project::MaskBlendAdd);
  auto hole = EllipseMask(0, 0, 9, 9);
  hole->SetBlendMode(kavo::project::MaskBlendSubtract);
  // Only the hole is feathered; the square keeps its default.
  hole->Properties()->SetStaticValue("feather", 4.0f);
  auto list = kavo::lumo::lib::CreateMaskDataList();
  kavo::lumo::lib::BuildMaskDataForFrames({square, hole}, kSize, kSize, renderer.get(), 0, 0, list.get());
  // One entry per mask, or the per-mask loop below would composite the wrong thing.
  ASSERT_EQ(list->entries.size(), 2u);

  pendrel::test::TestMaterial material(MaterialKind::MaterialKind_Solid, kSize, kSize, 1.0f, 0, 0, {}, list);
  // Identity placement first, then the transform into the target, the same order the second test
  // uses.
  material.UpdateMaskQuads({Matrix4()});
  material.TransformMasks(kSize, kSize, LayerToClip());

  auto& surface = *renderer->Surface();
  surface.Bind();
  surface.DrawQuad(*renderer->ShaderStateRef());
  surface.BackCanvas()->SetSize(kSize, kSize, 2);
  // Composites each mask's first entry in list order, so the subtracting hole acts on the square
  // already in the canvas.
  for (size_t m = 0; m < list->maskEntryIndices.size(); ++m) {
    const auto& entry = list->entries[list->maskEntryIndices[m][0]];
    renderer->GetMaskCompositor()->Composite(entry.data, nullptr, *renderer->ShaderStateRef(), surface, 2,
                                             *renderer->GetResourcePool());
  }
  const auto& texture = *surface.BackCanvas()->Texture();
  const std::vector<float> alpha = TextureAlpha(texture.name, texture.width, texture.height);
  // Read before Unbind, while the back canvas is still the one composited into.
  surface.Unbind(false);
  const auto at = [&](int x, int y) { return alpha[static_cast<size_t>(y) * texture.width + x]; };

  // The square spans 12..52, the hole's outline lies 9 px around 32, 32.
  EXPECT_NEAR(at(15, 15), 1.0f, 0.01f);
  EXPECT_NEAR(at(48, 20), 1.0f, 0.01f);
  EXPECT_NEAR(at(32, 32), 0.0f, 0.01f);
  EXPECT_NEAR(at(5, 32), 0.0f, 0.01f);
  EXPECT_NEAR(at(58, 58), 0.0f, 0.01f);
  // Out of the hole the coverage rises, never falls, and only within the
  // feather around its outline.
  for (int x = 32; x + 1 < 48; ++x) {
    // Allows one 255th of slack between neighbours, so coverage may not drop by more than that
    // moving outward.
    EXPECT_LE(at(x, 32), at(x + 1, 32) + 1.0f / 255.0f) << x;
    const double r = x + 0.5 - 32;
    // r is the pixel centre's distance from the hole's centre. Values are pinned only beyond 1.5
    // px past half the feather on either side of radius 9: r < 3.5 must read 0 and r > 14.5 must
    // read 1.
    if (r < 9 - 4 - 1.5) {
      EXPECT_NEAR(at(x, 32), 0.0f, 0.02f) << x;
    }
    if (r > 9 + 4 + 1.5) {
      EXPECT_NEAR(at(x, 32), 1.0f, 0.02f) << x;
    }
  }
  // Column 41 has r = 9.5, half a pixel outside the outline, so its coverage must be partway.
  EXPECT_GT(at(41, 32), 0.1f);
  EXPECT_LT(at(41, 32), 0.9f);
  pendrel::test::ResetGLState();
}

TEST(MaskLayer, PlacingTheMaskQuadsAgainStartsFromTheOutlineAsBuilt) {
  auto list = kavo::lumo::lib::CreateMaskDataList();
  // An 80 x 60 layer with no renderer: the outline is built and nothing is drawn.
  kavo::lumo::lib::BuildMaskDataForFrames({EllipseMask(3, -4, 15, 10)}, 80, 60, nullptr, 0, 0, list.get());
  pendrel::test::TestMaterial material(MaterialKind::MaterialKind_Solid, 80, 60, 1.0f, 0, 0, {}, list);
  Matrix4 shear;
  shear[4] = 0.4f;  // x += 0.4 y
  shear.Translate(5.0f, 2.0f, 0.0f);
  const auto& path = *list->entries[0].data->path;
  // Copies every curve's four control points so that successive placements can be compared by
  // value.
  const auto snapshot = [&] {
    std::vector<P2> points;
    for (const auto& c : path.curves) points.insert(points.end(), {c->p0, c->p1, c->p2, c->p3});
    return points;
  };
  const std::vector<P2> built = snapshot();
  material.UpdateMaskQuads({shear});
  const std::vector<P2> once = snapshot();
  // The sheared placement must move the points.
  EXPECT_NE(once, built);
  material.UpdateMaskQuads({shear});
  material.UpdateMaskQuads({shear});
  // Two more placements with the same matrix give the same points as one, so each placement starts
  // from the built outline, not from the previous placement.
  EXPECT_EQ(snapshot(), once);
  material.UpdateMaskQuads({Matrix4()});
  // The identity matrix gives back the built points exactly.
  EXPECT_EQ(snapshot(), built);
  // Placing in a target rebuilds the geometry from the new working curves.
  material.TransformMasks(160, 120, LayerToClip());
  EXPECT_TRUE(path.fanVertices.empty());
}

}  // namespace masklayertest
