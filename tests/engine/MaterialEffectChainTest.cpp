// A layer rendered through its effect chain with a real native plug-in: the
// example invert effect, found by the manager and driven through the native
// 2D adapter, then a test effect that grows the picture and frames it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/support/Pixels.h"

namespace kavo::pendrel {
namespace {

using ::pendrel::test::RGBA8;

// ID by which the manager finds the example invert plug-in among the native plug-ins it loads from
// the examples directory.
const char* kInvertID = "6f1d2c01-4a7e-4c02-9b31-5e8a10427c01";

// Channels are 4x, 4y and 4(x^y), always opaque; for x and y under 64 each stays within 0..252,
// e.g. (63,1) gives 252, 4, 248 since 63^1 is 62.
RGBA8 Pattern(int x, int y) {
  return RGBA8{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x ^ y) * 4), 255};
}

// Rows are filled top to bottom with a row stride of size*4 bytes; nearest filtering keeps each
// sampled texel exact, so inverted values can be compared within one step.
std::shared_ptr<zytl::gl::ZyTexture> PatternTexture(int size) {
  std::vector<RGBA8> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(Pattern(x, y));
  return zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(GL_RGBA, size, size, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                 size * 4, pixels.data(), GL_NEAREST));
}

TEST(MaterialEffectChain, InvertThenABorderGiveTheInvertedPictureInARedFrame) {
  // The surface matches the 64x64 material, so the 80x80 result in the assertions below comes only
  // from the border growth.
  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = options.surfaceHeight = 64;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  // Native plug-ins are loaded from the examples directory; the manager's log is streamed on each
  // failing assertion to show why a plug-in was not found or failed.
  auto manager = enginetest::MakeManager(nullptr, PluginManager::LoadNative, platform::Utf8ToWide(PENDREL_EXAMPLES_DIR));
  manager->SetLumoRenderer(renderer);
  auto invert = manager->PluginByID(zytl::ZyID::FromString(kInvertID));
  ASSERT_TRUE(invert) << manager->Log();
  // The chain drives the plug-in through the 2D path, so it must be a 2D plug-in.
  ASSERT_TRUE(std::dynamic_pointer_cast<project::AbstractPlugin2D>(invert));
  auto inverting = std::make_shared<project::EffectInstance>(
      project::AbstractPluginInstance::KindEffect, project::NewObjectID(), invert, manager.get(),
      project::NewObjectID(), project::NewObjectID(), std::make_shared<project::PropertyManager>());
  // The instance is marked for rendering and set up by the plug-in before the chain runs;
  // ShutdownInstance at the end pairs with this SetupInstance.
  inverting->SetRenderInstance(true);
  invert->SetupInstance(inverting.get());

  auto border = std::make_shared<::pendrel::test::DrawingEffect>();
  border->draw = ::pendrel::test::DrawingEffect::Draw::Border;
  // Eight pixels on each side: the 64-pixel picture becomes 8 + 64 + 8 = 80 in both directions.
  border->SetGrowth(8, 8, 8, 8);
  auto framing = ::pendrel::test::MakeEffect(border);

  ::pendrel::test::PictureMaterial material(kavo::lumo::lib::MaterialKind_Solid, 64, 64, {inverting, framing});
  material.content = std::make_shared<kavo::lumo::lib::Canvas>(PatternTexture(64));
  // Chain sizes are computed before rendering, so the growth of the border effect is known when
  // the layer texture is sized.
  material.UpdateEffectChainSizes(*renderer, kavo::lumo::lib::Matrix4());

  kavo::lumo::lib::TriangleListVector lists{nullptr};
  alignas(8) unsigned char unread[64] = {};
  auto& lookup = *reinterpret_cast<kavo::lumo::lib::RenderLookupTables*>(unread);
  // Zero means the layer texture was rendered; the log shows what the plug-in reported otherwise.
  ASSERT_EQ(material.RenderLayerTexture(nullptr, 0, lists, 0, 0, nullptr, *renderer, 2, 640, 360, 1.0f, {}, lookup,
                                        15),
            0)
      << manager->Log();
  // The content is drawn once and the border effect renders once, so neither step ran twice or was
  // skipped.
  EXPECT_EQ(material.contentRenders, 1);
  ASSERT_EQ(border->renders.size(), 1u);

  const kavo::lumo::lib::Canvas& active = *renderer->Surface()->ActiveCanvas();
  // 80 = 64 plus the growth of 8 on both sides.
  ASSERT_EQ(active.Width(), 80u);
  ASSERT_EQ(active.Height(), 80u);
  ASSERT_EQ(active.PixelWidth(), 80u);
  const std::vector<RGBA8> pixels =
      ::pendrel::test::ReadTextureRect(active.TextureName(), active.texture->width, active.texture->height, 80, 80);
  int wrong = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      // The picture sits at [8,72) on both axes; everything outside is the red frame.
      const bool inside = x >= 8 && x < 72 && y >= 8 && y < 72;
      RGBA8 want{255, 0, 0, 255};
      if (inside) {
        // The source pixel is offset by the growth: output (8,8) reads Pattern(0,0), i.e. 0,0,0,
        // which the invert turns into 255,255,255.
        const RGBA8 p = Pattern(x - 8, y - 8);
        want = RGBA8{static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                     static_cast<uint8_t>(255 - p[2]), 255};
      }
      const RGBA8 got = pixels[static_cast<size_t>(y) * 80 + x];
      bool near = true;
      // Each channel may differ by at most one, allowing for rounding in the rendering path.
      for (int k = 0; k < 4; ++k) near = near && std::abs(got[k] - want[k]) <= 1;
      // Every mismatch is counted, but only the first four are reported, to keep the output short.
      if (!near && ++wrong < 5) ADD_FAILURE() << "at " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);

  const auto corners = material.QuadCorners();
  // Corners grow outward with the picture: corner 0 moves 8 up and left of the offset, and corner
  // 3 lies at offset + 64 + 8 = offset + 72 in x.
  EXPECT_FLOAT_EQ(corners[0].x, material.OffsetX() - 8.0f);
  EXPECT_FLOAT_EQ(corners[0].y, material.OffsetY() - 8.0f);
  EXPECT_FLOAT_EQ(corners[3].x, material.OffsetX() + 72.0f);

  // Pairs with SetupInstance above, after all rendering is done.
  invert->ShutdownInstance(inverting.get());
}

}  // namespace
}  // namespace kavo::pendrel
