/*
 * Tests a depth map that holds a front and a back depth layer plus a colour canvas sized for a
 * surface, and draws a layer's depth into the front layer through the renderer. Construction
 * clears the front layer to 1.0 and counts three textures against a 50 MiB limit; SwapLayers
 * exchanges textures under fixed canvas objects; Clear drops them all. Rendering must leave the
 * surface's framebuffer, depth test and colour mask as it found them, which ExpectSurfacePutBack
 * checks, including after clipped rendering throws.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::DepthMap;
using pendrel::test::depth::Constant;
using pendrel::test::depth::DepthOf;
using pendrel::test::depth::DepthScene;
using pendrel::test::depth::kSide;

int64_t MapUsedBytes(DepthMap& map) {
  int64_t used = -1;
  int64_t limit = -1;
  map.Usage(used, limit);
  return used;
}

// The resting state every render must restore: the back canvas on colour attachment 0, no depth
// attachment, depth test off with GL_LEQUAL, and every colour channel writable.
void ExpectSurfacePutBack(const DepthScene& scene) {
  const auto& main = *scene.surface->FrameBuffer();
  EXPECT_EQ(pendrel::test::AttachedName(main.Name(), GL_COLOR_ATTACHMENT0), scene.surface->BackCanvas()->texture->name);
  EXPECT_EQ(pendrel::test::AttachedName(main.Name(), GL_DEPTH_ATTACHMENT), 0u);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint function = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &function);
  EXPECT_EQ(function, GL_LEQUAL);
  GLboolean colourMask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  for (GLboolean channel : colourMask) EXPECT_EQ(channel, GL_TRUE);
}

TEST(DepthMap, StartsWithTheFrontLayerAtOneAndCountsItsTextures) {
  DepthScene scene(2);
  auto map = std::make_shared<DepthMap>(*scene.renderer, kSide, kSide, kSide, kSide, 2);
  EXPECT_EQ(DepthOf(map->FrontLayer()->texture), Constant(kSide, kSide, 1.0f));
  // Front layer, back layer and colour canvas each hold kSide x kSide pixels at four bytes per
  // pixel.
  EXPECT_EQ(MapUsedBytes(*map), int64_t{3} * kSide * kSide * 4);
  int64_t used = 0;
  int64_t limit = 0;
  map->Usage(used, limit);
  EXPECT_EQ(limit, 50 * lumo::kMiB);
  // The surface's canvases end detached.
  EXPECT_EQ(pendrel::test::AttachedName(scene.surface->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Clear drops every texture, so used bytes fall to 0 and FrontLayer returns null.
  map->Clear();
  EXPECT_EQ(MapUsedBytes(*map), 0);
  EXPECT_FALSE(map->FrontLayer());
  scene.surface->Bind();
  // With its layers dropped, the renderer-and-surface Clear throws std::logic_error.
  EXPECT_THROW(map->Clear(*scene.renderer, *scene.surface), std::logic_error);
}

TEST(DepthMap, SwappingTwiceRestoresTheLayersAndTheCanvasesStayInPlace) {
  DepthScene scene(2);
  DepthMap map(*scene.renderer, kSide, kSide, kSide, kSide, 2);
  const auto front = map.FrontLayer();
  const auto back = map.BackLayer();
  const GLuint frontName = front->texture->name;
  const GLuint backName = back->texture->name;
  // SwapLayers exchanges the GL textures inside the two canvases, not the canvas pointers, so
  // FrontLayer keeps returning the same object and a second swap puts each name back.
  map.SwapLayers();
  EXPECT_EQ(map.FrontLayer(), front);
  EXPECT_EQ(front->texture->name, backName);
  EXPECT_EQ(back->texture->name, frontName);
  map.SwapLayers();
  EXPECT_EQ(front->texture->name, frontName);
  EXPECT_EQ(back->texture->name, backName);
}

TEST(DepthMap, BelowThePoolMinimumTheTexturesGrowAndTheCanvasesKeepTheLogicalSize) {
  DepthScene scene(2);
  // The factory's pool raises sizes to 16.
  DepthMap map(*scene.renderer, 8, 6, 8, 6, 1);
  for (const auto* canvas : {&map.FrontLayer(), &map.BackLayer(), &map.ColourCanvas()}) {
    // Textures are allocated at the pool's 16 x 16 while Width and Height report the requested 8 x
    // 6, so the texture size cannot be read as the map's size.
    EXPECT_EQ((*canvas)->texture->width, 16);
    EXPECT_EQ((*canvas)->texture->height, 16);
    EXPECT_EQ((*canvas)->Width(), 8u);
    EXPECT_EQ((*canvas)->Height(), 6u);
  }
  EXPECT_EQ(DepthOf(map.FrontLayer()->texture), Constant(16, 16, 1.0f)) << "the clear covers the whole texture";
}

TEST(DepthMap, LayerDepthOfAPlaneIsItsProjectedDepthWhereItCovers) {
  DepthScene scene(2);
  DepthMap map(*scene.renderer, kSide, kSide, kSide, kSide, 2);
  scene.surface->Bind();
  // The same near and far planes feed both the frustum and the expected depth below.
  const double nearDistance = 50.0;
  const double farDistance = 500.0;
  // The three distances give clearly different expected depths, so depth written for the wrong
  // distance fails.
  for (const double distance : {80.0, 200.0, 420.0}) {
    SCOPED_TRACE(distance);
    // Each round clears first, so pixels the plane misses hold 1.0.
    map.Clear(*scene.renderer, *scene.surface);
    // The eye on +Z looking at the origin; the 100 x 50 layer centred there.
    auto frustum = lumo::PerspectiveViewFrustum::Construct(
        pendrel::test::Translation(0, 0, -static_cast<float>(distance)), static_cast<float>(nearDistance),
        static_cast<float>(farDistance), 1.0f, 1.0f);
    auto camera = lumo::Camera::Construct(kSide, kSide, 1.0f, std::move(frustum));
    pendrel::test::PolygonArgs args;
    args.placement = pendrel::test::Translation(-50, -25, 0);
    // Draws the plane's depth into the front layer; the frustum's translation sets the eye at the
    // round's distance from it.
    map.RenderLayerDepth(*scene.renderer, pendrel::test::MakePolygonList(args), camera);
    ExpectSurfacePutBack(scene);

    // GL's perspective depth of an eye distance d.
    const double ndc =
        (farDistance + nearDistance) / (farDistance - nearDistance) -
        2.0 * farDistance * nearDistance / ((farDistance - nearDistance) * distance);
    // Window depth maps NDC from [-1, 1] to [0, 1]; at d = 200, ndc = 550/450 - 50000/90000 =
    // 1.2222 - 0.5556 = 0.6667, so the expected depth is 0.8333.
    const double expected = 0.5 * ndc + 0.5;
    // Half the view's extent at distance d, taking tan(0.5) as the slope; at d = 200 that is about
    // 109.3 units, so the 100 x 50 plane covers only the middle of the layer.
    const double halfHeight = distance * std::tan(0.5);
    const std::vector<float> depth = DepthOf(map.FrontLayer()->texture);
    int covered = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // The pixel centre in the layer's units, and its distance from the
        // layer's edge in pixels.
        const double px = ((x + 0.5) / kSide * 2.0 - 1.0) * halfHeight;
        const double py = ((y + 0.5) / kSide * 2.0 - 1.0) * halfHeight;
        const double pixel = 2.0 * halfHeight / kSide;
        // The distance to the nearest rectangle edge in pixels, positive inside; the placement
        // centres the rectangle on x in [-50, 50] and y in [-25, 25].
        const double inside = std::min(50.0 - std::fabs(px), 25.0 - std::fabs(py)) / pixel;
        if (std::fabs(inside) < 1.0) continue;  // edge pixels: either
        const float d = depth[static_cast<size_t>(y) * kSide + x];
        if (inside > 0) {
          ++covered;
          EXPECT_NEAR(d, expected, 1e-5) << x << "," << y;
        } else {
          EXPECT_EQ(d, 1.0f) << x << "," << y;
        }
      }
    }
    // Requiring more than four covered pixels keeps the check from passing when the plane misses
    // the view or shrinks to a few pixels.
    EXPECT_GT(covered, 4);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DepthMap, ClippedLayerDepthRefusesWithoutTheDepthOfFieldPassAndPutsTheSurfaceBack) {
  DepthScene scene(2);
  // Without the depth-of-field pass, clipped rendering is refused with std::logic_error.
  scene.renderer->SetDepthOfField(nullptr);
  DepthMap map(*scene.renderer, kSide, kSide, kSide, kSide, 2);
  scene.surface->Bind();
  const std::vector<float> before = DepthOf(map.FrontLayer()->texture);
  auto camera = pendrel::test::MakeCamera(pendrel::test::Translation(0, 0, -200));
  pendrel::test::PolygonArgs args;
  auto list = pendrel::test::MakePolygonList(args);
  // The list's own half planes serve as the clip planes; even though the call throws, the surface
  // must be in its resting state afterwards.
  EXPECT_THROW(map.RenderClippedLayerDepth(*scene.renderer, list, list->HalfPlanes(), camera), std::logic_error);
  ExpectSurfacePutBack(scene);
  EXPECT_EQ(DepthOf(map.FrontLayer()->texture), before) << "nothing drawn unclipped";
}

}  // namespace
