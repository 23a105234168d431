/*
 * Tests the image, solid, video and invalid layer materials on a renderer with a GL surface, which
 * SetUp binds before each test. Content and Depth wrap RenderContent and RenderDepth with null
 * inputs. The tests expect 0 when a picture is drawn, 1 when none can be, and 2 once the render is
 * aborted. After each call the tests inspect the surface's active, override and back canvases, the
 * textures read back from them and the GL state the materials leave.
 */
#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/ImageLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/VideoLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/project/Project.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/lumolib/support/ScriptedMediaReader.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

// An image in memory whose red channel climbs by 8 per column and whose
// availability a test switches.
class SimpleMatImage : public project::ImageAsset {
 public:
  // An in-memory image asset; IsAvailable follows the public available flag.
  SimpleMatImage(int width, int height) : ImageAsset(zytl::ZyID(), L"ramp", width, height, L"/memory/ramp.png") {}
  bool IsAvailable() const override { return available; }
  // A positive maximum below the asset's size shrinks the read. Red is scaled back to full-size
  // columns: for a width of 40 read at 20, column 1 gets 1 × 8 × 40 / 20 = 16. Green is the row
  // and blue is fixed at 7.
  PixelBuffer GetPixels(int32_t, int32_t maxWidth, int32_t maxHeight, bool) const override {
    const int w = maxWidth > 0 && maxWidth < Width() ? maxWidth : Width();
    const int h = maxHeight > 0 && maxHeight < Height() ? maxHeight : Height();
    PixelBuffer buffer;
    buffer.status = project::ImagePixels_Read;
    buffer.width = w;
    buffer.height = h;
    buffer.rowBytes = w * 4;
    buffer.byteSize = int64_t{buffer.rowBytes} * h;
    buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = buffer.pixels.get() + y * buffer.rowBytes + x * 4;
        // Red wraps past column 31 (32 × 8 = 256), so the tests keep images at 32 columns or fewer
        // wherever the ramp is checked.
        p[0] = static_cast<uint8_t>(x * 8 * Width() / w);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 7;
        p[3] = 255;
      }
    return buffer;
  }
  bool available = true;
};

class SimpleLayerMaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
    renderer_->Surface()->Bind();
  }
  void TearDown() override {
    renderer_.reset();
    pendrel::test::ResetGLState();
  }

  int32_t Content(lumo::AbstractMaterial& material, const lumo::CanvasPtr& destination = nullptr,
                  int32_t quality = 2) {
    alignas(8) static unsigned char unread[64] = {};
    auto& lookup = *reinterpret_cast<lumo::RenderLookupTables*>(unread);
    return material.RenderContent(destination, nullptr, nullptr, *renderer_, quality, 1.0f, groupRecord_, lookup);
  }

  int32_t Depth(lumo::AbstractMaterial& material, const std::shared_ptr<lumo::Camera>& camera, int32_t quality,
                std::shared_ptr<zytl::gl::ZyTexture>& texture, lumo::AbstractMaterial::RenderBufferPtr& buffer) {
    // The other inputs stay null, so only the camera, quality and the two outputs vary between
    // tests.
    return material.RenderDepth(nullptr, nullptr, nullptr, camera, *renderer_, quality, 1.0f, texture, buffer);
  }

  // Reads mip level 0 as floats, one per texel, row by row.
  std::vector<float> DepthTexels(const zytl::gl::ZyTexture& texture) {
    std::vector<float> depths(static_cast<size_t>(texture.width) * texture.height);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return depths;
  }

  std::shared_ptr<lumo::Renderer> renderer_;
  lumo::LightDataMap groupRecord_;
  std::shared_ptr<project::Project> project_ = std::make_shared<project::Project>();
};

// A texture smaller than the layer (the settings' size limits it) keeps the
// layer's logical size on its canvas and the texture's pixel size.
TEST_F(SimpleLayerMaterialsTest, ImageShowsItsTextureAtTheLayerSize) {
  // The settings' size caps the texture at 20 by 10, while the 40 by 20 asset keeps its logical
  // size.
  renderer_->Settings().sizeWidth = 20;
  renderer_->Settings().sizeHeight = 10;
  auto image = std::make_shared<SimpleMatImage>(40, 20);
  lumo::ImageLayerMaterial material(lumo::MaterialBaseArguments{}, image);
  EXPECT_EQ(material.Kind(), lumo::MaterialKind_Image);
  EXPECT_EQ(material.Width(), 40);
  EXPECT_EQ(material.Height(), 20);
  ASSERT_EQ(Content(material), 0);
  const lumo::CanvasPtr& shown = renderer_->Surface()->ActiveCanvas();
  ASSERT_EQ(shown, renderer_->Surface()->OverrideCanvas());
  EXPECT_EQ(shown->Width(), 40u);
  EXPECT_EQ(shown->Height(), 20u);
  EXPECT_EQ(shown->PixelWidth(), 20u);
  EXPECT_EQ(shown->PixelHeight(), 10u);
  EXPECT_EQ(material.ImageWidth(), 40);  // the asset's size, not the texture's
  EXPECT_TRUE(renderer_->Surface()->IsCanvasTextureBound());
  int32_t w = 0, h = 0;
  // GetSize reports the settings-limited size, not the asset's.
  material.GetSize(renderer_->Settings(), w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
}

TEST_F(SimpleLayerMaterialsTest, ImageWithoutTextureHasNoPictureAfterAnEarlierLoad) {
  auto image = std::make_shared<SimpleMatImage>(16, 8);
  lumo::ImageLayerMaterial material(lumo::MaterialBaseArguments{}, image);
  ASSERT_EQ(Content(material), 0);
  EXPECT_EQ(material.ImageWidth(), 16);
  // The image goes offline and nothing of it is cached any more.
  image->available = false;
  // Clearing both caches leaves the material no earlier upload to fall back on.
  renderer_->GetNamedResourceCache()->Clear();
  renderer_->SetPixelDataCache(nullptr);
  EXPECT_EQ(Content(material), 1);
  EXPECT_EQ(material.ImageWidth(), 0);
  EXPECT_EQ(material.ImageHeight(), 0);
  std::shared_ptr<zytl::gl::ZyTexture> depth;
  lumo::AbstractMaterial::RenderBufferPtr buffer;
  // Without a picture, depth rendering also returns 1 and leaves both outputs empty.
  EXPECT_EQ(Depth(material, lumo::Camera::CreateDefault(16, 8, 1.0), 2, depth, buffer), 1);
  EXPECT_FALSE(depth);
  EXPECT_FALSE(buffer);
  // An asset deleted from the project: no picture either.
  image.reset();
  EXPECT_EQ(Content(material), 1);
  // An aborted render is reported as 2, ahead of the missing picture's 1.
  renderer_->SetRenderAborted(true);
  EXPECT_EQ(Content(material), 2);
}

// Depth from the picture: the image's red ramp and the solid's red, at every
// quality; quality 3 gives a multisample render buffer instead.
TEST_F(SimpleLayerMaterialsTest, DepthComesFromThePicture) {
  auto image = std::make_shared<SimpleMatImage>(32, 16);
  lumo::ImageLayerMaterial imageMaterial(lumo::MaterialBaseArguments{}, image);
  // The solid's red component of 0.6 is the depth its texels are checked against.
  auto solid = lumo::CreateSolidMaterial(32, 16, project::KavoColor(0.6f, 0.2f, 0.1f, 1.0f), 1.0, {});
  const auto camera = lumo::Camera::CreateDefault(32, 16, 1.0);
  for (int32_t quality : {0, 1, 2, 3}) {
    for (lumo::AbstractMaterial* material : {static_cast<lumo::AbstractMaterial*>(&imageMaterial),
                                             static_cast<lumo::AbstractMaterial*>(solid.get())}) {
      SCOPED_TRACE(testing::Message() << "quality " << quality << " kind " << material->Kind());
      std::shared_ptr<zytl::gl::ZyTexture> texture;
      lumo::AbstractMaterial::RenderBufferPtr buffer;
      // At qualities 0 to 2 depth goes to a texture; at quality 3 it goes to a multisample render
      // buffer instead.
      ASSERT_EQ(Depth(*material, camera, quality, texture, buffer), 0);
      EXPECT_TRUE(renderer_->Surface()->IsCanvasTextureBound());
      if (quality == 3) {
        EXPECT_FALSE(texture);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->internalFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT32F));
        EXPECT_EQ(buffer->width, 32);
        EXPECT_EQ(buffer->height, 16);
        continue;
      }
      EXPECT_FALSE(buffer);
      ASSERT_TRUE(texture);
      ASSERT_EQ(texture->width, 32);
      ASSERT_EQ(texture->height, 16);
      const std::vector<float> depths = DepthTexels(*texture);
      // Inside the picture: at reduced quality the solid fills only part of
      // its texture, and its edge texels blend with what lies beyond.
      for (int y = 3; y < 13; y += 4)
        for (int x = 4; x < 28; x += 3) {
          // Image depth follows the red ramp, x × 8 / 255, so column 4 expects 32/255.
          const float want = material == solid.get() ? 0.6f : static_cast<float>(x * 8) / 255.0f;
          EXPECT_NEAR(depths[static_cast<size_t>(y) * 32 + x], want, 1.5f / 255.0f) << x << "," << y;
        }
    }
  }
  // The materials are expected to leave depth testing switched off.
  GLboolean depthTest = GL_TRUE;
  glGetBooleanv(GL_DEPTH_TEST, &depthTest);
  EXPECT_EQ(depthTest, GL_FALSE);
}

// The solid of an asset reads the asset's colour at every fill; with the
// linear-colour flag the components come from the linear accessors.
TEST_F(SimpleLayerMaterialsTest, SolidOfAnAssetShowsItsRecolouring) {
  // Red at alpha 0.5 reads back as (128, 0, 0, 128): red is multiplied by alpha, 1 × 0.5 × 255 =
  // 127.5, which rounds to 128.
  auto asset = project::SolidAsset::Create(L"solid", 16, 8, project::KavoColor(1.0f, 0.0f, 0.0f, 0.5f, false));
  auto material = lumo::CreateAssetLayerMaterial(asset->ID(), asset, project_, 25.0, 0, 0, 0, 10, 0,
                                                 renderer_.get(), nullptr, lumo::CreateMaskDataList(), {}, {}, 0,
                                                 false);
  ASSERT_TRUE(material);
  ASSERT_EQ(material->Kind(), lumo::MaterialKind_Solid);
  auto& solid = static_cast<lumo::SolidLayerMaterial&>(*material);
  const auto backPixel = [&] {
    const auto& back = *renderer_->Surface()->BackCanvas();
    return pendrel::test::ReadTextureRGBA8(back.TextureName(), back.texture->width, back.texture->height)[0];
  };
  ASSERT_EQ(solid.FillBackCanvas(*renderer_, 2), 0);
  EXPECT_EQ(backPixel(), (RGBA8{128, 0, 0, 128}));
  // The new colour shows on the next fill without rebuilding the material, so the colour is read
  // from the asset at each fill.
  asset->SetColor(project::KavoColor(0.0f, 0.0f, 1.0f, 1.0f, false));
  solid.FillBackCanvas(*renderer_, 2);
  EXPECT_EQ(backPixel(), (RGBA8{0, 0, 255, 255}));
  const project::KavoColor grey(0.5f, 0.25f, 0.75f, 1.0f, false);
  asset->SetColor(grey);
  // With the linear flag the fill uses the R(true), G(true) and B(true) accessors, checked within
  // one step of 255.
  renderer_->Settings().linearColor = true;
  solid.FillBackCanvas(*renderer_, 2);
  const RGBA8 linear = backPixel();
  EXPECT_NEAR(linear[0], grey.R(true) * 255.0f, 1.0f);
  EXPECT_NEAR(linear[1], grey.G(true) * 255.0f, 1.0f);
  EXPECT_NEAR(linear[2], grey.B(true) * 255.0f, 1.0f);
  // Once the asset has gone, the last colour stays.
  asset.reset();
  EXPECT_NEAR(solid.Color().B(false), 0.75f, 1e-6f);
}

TEST_F(SimpleLayerMaterialsTest, VideoDrawsTheReadersFrame) {
  // The reader scripts 13 by 9 frames matching the stream, so the material's width follows the
  // stream.
  auto stream = std::make_shared<project::MediaVideoStream>(13, 9, 10, 25.0);
  auto asset = project::MediaAsset::Create(L"clip", stream);
  auto reader = std::make_shared<pendrel::test::ScriptedMediaReader>(13, 9);
  asset->SetReader(reader);
  auto material = lumo::CreateAssetLayerMaterial(asset->ID(), asset, project_, 25.0, 6, 4, 4, 10, 0,
                                                 renderer_.get(), nullptr, lumo::CreateMaskDataList(), {}, {}, 0,
                                                 false);
  ASSERT_TRUE(material);
  ASSERT_EQ(material->Kind(), lumo::MaterialKind_Video);
  EXPECT_EQ(material->Width(), 13);
  ASSERT_EQ(Content(*material), 0);
  // One frame was fetched through the reader's software path.
  EXPECT_EQ(reader->softwareCalls, 1);
  EXPECT_TRUE(renderer_->Surface()->IsCanvasTextureBound());
  const lumo::CanvasPtr& shown = renderer_->Surface()->ActiveCanvas();
  const auto texels = pendrel::test::ReadTextureRGBA8(shown->TextureName(), shown->texture->width,
                                                      shown->texture->height);
  for (int y = 0; y < 9; y += 2)
    for (int x = 0; x < 13; x += 3) {
      // Texture row y holds reader row 8 − y, and blue and red are swapped, so
      // ScriptedFramePixel's bytes are reordered before comparing.
      const auto p = pendrel::test::ScriptedFramePixel(4, x, 8 - y);
      EXPECT_EQ(texels[static_cast<size_t>(y) * shown->texture->width + x], (RGBA8{p[2], p[1], p[0], p[3]}))
          << x << "," << y;
    }
  // A frame past the media: no picture.
  auto late = lumo::CreateAssetLayerMaterial(asset->ID(), asset, project_, 25.0, 6, 4, 10, 10, 0, renderer_.get(),
                                             nullptr, lumo::CreateMaskDataList(), {}, {}, 0, false);
  EXPECT_EQ(Content(*late), 1);
}

TEST_F(SimpleLayerMaterialsTest, VideoSizesWithoutMedia) {
  auto offline = project::MediaAsset::Create(L"gone", std::make_shared<project::MediaVideoStream>(40, 30, 10, 25.0));
  offline->SetMediaAvailable(false);
  // Offline media without a proxy gives a 0 by 0 material.
  lumo::VideoLayerMaterial bare(lumo::MaterialBaseArguments{}, offline->ID(), offline, 25.0, 0);
  EXPECT_EQ(bare.Width(), 0);
  EXPECT_EQ(bare.Height(), 0);
  auto proxyMedia = project::MediaAsset::Create(L"small", std::make_shared<project::MediaVideoStream>(20, 15, 10, 25.0));
  offline->SetProxy(std::make_shared<project::AssetProxy>(proxyMedia));
  // With a proxy, the size comes from the proxy's 20 by 15 stream.
  lumo::VideoLayerMaterial proxied(lumo::MaterialBaseArguments{}, offline->ID(), offline, 25.0, 0);
  EXPECT_EQ(proxied.Width(), 20);
  EXPECT_EQ(proxied.Height(), 15);
  std::shared_ptr<zytl::gl::ZyTexture> depth;
  lumo::AbstractMaterial::RenderBufferPtr buffer;
  // The bare material with no camera returns 1 for depth.
  EXPECT_EQ(Depth(bare, nullptr, 2, depth, buffer), 1);
}

// Reasons 0 and 1 share the renderer's two textures; reason 2 draws a new
// text placeholder every time.
TEST_F(SimpleLayerMaterialsTest, InvalidMaterialsShowTheRenderersPlaceholders) {
  auto destination = lumo::MakePooledCanvas(renderer_->GetResourcePool().get(), 40, 30, GL_RGBA, 1, GL_RGBA,
                                            GL_UNSIGNED_BYTE);
  // The destination's 40 by 30 size is expected to carry over to the back canvas, while the shown
  // canvas takes the offline width.
  destination->SetSize(40, 30, 2);
  const int32_t reasons[] = {0, 1, 2, 0, 1, 2};
  std::shared_ptr<zytl::gl::ZyTexture> seen[3];
  for (const int32_t reason : reasons) {
    SCOPED_TRACE(reason);
    lumo::InvalidLayerMaterial material(reason, L"Offline Object");
    EXPECT_EQ(material.Kind(), lumo::MaterialKind_Invalid);
    EXPECT_EQ(material.Width(), project::AbstractAsset::OfflineWidth());
    EXPECT_EQ(material.CacheMode(), 1);
    EXPECT_TRUE(material.GenerateMipmaps());
    ASSERT_EQ(Content(material, destination, 1), 0);
    EXPECT_EQ(renderer_->Surface()->BackCanvas()->Width(), 40u);
    EXPECT_EQ(renderer_->Surface()->BackCanvas()->Height(), 30u);
    const lumo::CanvasPtr& shown = renderer_->Surface()->ActiveCanvas();
    ASSERT_EQ(shown, renderer_->Surface()->OverrideCanvas());
    EXPECT_EQ(shown->Width(), static_cast<uint32_t>(project::AbstractAsset::OfflineWidth()));
    const auto& texture = shown->Texture();
    // seen keeps the first texture for each reason, so the second pass of the list compares
    // against it.
    auto& first = seen[reason];
    if (reason == 2) {
      EXPECT_NE(texture, renderer_->OfflineTexture());
      EXPECT_NE(texture, renderer_->PlaceholderTexture());
      EXPECT_NE(texture, first);
      // Reason 2's texture is expected to start with an opaque red texel and to differ from both
      // shared textures and from its own earlier one.
      EXPECT_EQ(pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height)[0],
                (RGBA8{255, 0, 0, 255}));
    } else {
      const auto& expected = reason == 1 ? renderer_->PlaceholderTexture() : renderer_->OfflineTexture();
      ASSERT_TRUE(expected);
      EXPECT_EQ(texture, expected);
      if (first) {
        EXPECT_EQ(texture, first);
      }
    }
    if (!first) first = texture;
    // Texel 100 of the placeholder texture is expected to be fully transparent.
    if (reason == 1) {
      EXPECT_EQ(pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height)[100],
                (RGBA8{0, 0, 0, 0}));
    }
    std::shared_ptr<zytl::gl::ZyTexture> depth;
    lumo::AbstractMaterial::RenderBufferPtr buffer;
    // An invalid material reports success for depth but produces no depth texture.
    EXPECT_EQ(Depth(material, nullptr, 2, depth, buffer), 0);
    EXPECT_FALSE(depth);
  }
}

}  // namespace
