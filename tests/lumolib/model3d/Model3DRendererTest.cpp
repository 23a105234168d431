/*
 * Tests for the model renderer: building batch-buffer keys, choosing where a material map comes
 * from, loading and caching file maps (including the converted bump map), binding a map to a
 * texture unit, layer maps that fail or borrow a reserved texture, and sharing and evicting batch
 * vertex buffers. The fixture builds a renderer with GL and borrows its model renderer. It resets
 * GL state around every test, and TearDown drains queued GL errors before resetting. WritePng puts
 * a gradient PNG with known texel values in a temporary directory, and ReadBack pulls a texture's
 * level 0 back as RGBA bytes, so results can be checked value by value.
 */
#include <GL/glew.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DMaterialOverride.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kavo::project;
using kavo::lumo::lib::MakeBatchBufferKey;
using kavo::lumo::lib::Model3DBatchKeyTable;
using kavo::lumo::lib::Model3DRenderer;
using kavo::lumo::lib::Renderer;

class Model3DRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before building the renderer so every test starts from the same GL bindings.
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL();
    ASSERT_TRUE(renderer_->GetModel3DRenderer()) << "made with the GL members";
    // A raw pointer owned by renderer_; it is valid only while renderer_ lives.
    models_ = renderer_->GetModel3DRenderer().get();
  }
  void TearDown() override {
    // Pop every queued GL error so one test's error does not show up in the next test's checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    pendrel::test::ResetGLState();
  }

  // A w x h PNG whose texel (x, y) from the top is (40 x, 40 y, 200, 255).
  std::wstring WritePng(const std::string& name, int w = 3, int h = 2) {
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(std::min(255, 40 * x), std::min(255, 40 * y), 200, 255));
    const std::string path = dir_.File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    // Returned wide because the material and renderer calls below take wide paths.
    return QString::fromStdString(path).toStdWString();
  }

  static std::vector<uint8_t> ReadBack(const zytl::gl::ZyTexture& texture) {
    // Four bytes per texel, matching the GL_RGBA / GL_UNSIGNED_BYTE read below.
    std::vector<uint8_t> pixels(static_cast<size_t>(texture.Width()) * texture.Height() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.Name());
    // Tight packing makes each row exactly width x 4 bytes, so the buffer size above holds for any
    // width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Unbind so a read-back leaves no texture bound on the active unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }

  pendrel::test::TempDir dir_;
  std::shared_ptr<Renderer> renderer_;
  Model3DRenderer* models_ = nullptr;
};

// A key is prefix, batch, time and sample joined by underscores; a negative time keeps its minus
// sign, e.g. 123, -40, 0 gives "P123_-40_0".
TEST(Model3DBatchKeys, KeysJoinTheirPartsWithSeparators) {
  const Model3DBatchKeyTable table;
  struct Case {
    uint64_t batch;
    int32_t time;
    int32_t sample;
    const wchar_t* key;
  };
  const Case cases[] = {{0, 0, 0, L"P0_0_0"},      {7, 0, 0, L"P7_0_0"},      {49, 40, 2, L"P49_40_2"},
                        {50, 40, 2, L"P50_40_2"},  {123, -40, 0, L"P123_-40_0"}, {1, 23, 0, L"P1_23_0"},
                        {12, 3, 0, L"P12_3_0"}};
  // Each case must match its expected text exactly, separators included.
  for (const Case& c : cases) EXPECT_EQ(MakeBatchBufferKey(table, L"P", c.batch, c.time, c.sample), c.key);
  // Batch 1 at 23 ms and batch 12 at 3 ms are different buffers.
  EXPECT_NE(MakeBatchBufferKey(table, L"P", 1, 23, 0), MakeBatchBufferKey(table, L"P", 12, 3, 0));
  // The table keeps index texts by number; entry 49 must be the plain decimal text.
  EXPECT_EQ(table.indexTexts[49], L"49");
}

// A texture is expected only when there is no override, when the material ignores overrides, or
// when the override picks its own file and the material names one. Switching the map off, a layer
// source without an ID, and the unknown source 7 give no texture.
TEST_F(Model3DRendererTest, MapSourcesDecideWhereAMapComesFrom) {
  const std::wstring png = WritePng("diffuse.png");
  struct Case {
    const char* name;
    bool withOverride;
    bool materialOverrides;
    int source;
    bool withPath;
    bool expectTexture;
  };
  const Case cases[] = {
      {"no override", false, true, 0, true, true},
      {"override the material ignores", true, false, Model3DMaterialOverride::None, true, true},
      {"switched off", true, true, Model3DMaterialOverride::None, true, false},
      {"own file", true, true, Model3DMaterialOverride::File, true, true},
      {"own file, none given", true, true, Model3DMaterialOverride::File, false, false},
      {"layer without ID", true, true, Model3DMaterialOverride::Layer, true, false},
      {"unknown source", true, true, 7, true, false},
  };
  for (const Case& c : cases) {
    Model3DMaterial material;
    material.SetOverrideMaterial(c.materialOverrides);
    if (c.withPath) material.SetTextureMapFilename(Model3DMaterial::DiffuseMap, png);
    Model3DMaterialOverride override;
    override.SetMapSource(Model3DMaterial::DiffuseMap, c.source);
    // Empty the cache each case so the size check reflects this case alone.
    models_->ClearMaterialMaps();
    const auto texture = models_->GetMaterialMap(Model3DMaterial::DiffuseMap, material,
                                                 c.withOverride ? &override : nullptr, *renderer_, true, 0);
    EXPECT_EQ(static_cast<bool>(texture), c.expectTexture) << c.name;
    // A map that is not produced leaves no cache entry behind.
    EXPECT_EQ(models_->TextureCache().textures.size(), c.expectTexture ? 1u : 0u) << c.name;
  }
}

TEST_F(Model3DRendererTest, FileMapsLoadOnceAndReadBackAsStored) {
  const std::wstring png = WritePng("maps.png");
  Model3DMaterial material;
  material.SetTextureMapFilename(Model3DMaterial::DiffuseMap, png);
  material.SetTextureMapFilename(Model3DMaterial::BumpMap, png);
  // Nothing is cached yet and loading is not allowed, so the look-up is empty.
  EXPECT_FALSE(models_->GetMaterialMap(Model3DMaterial::DiffuseMap, material, nullptr, *renderer_, false, 0))
      << "a look-up alone loads nothing";
  models_->LoadMaterialMaps(*renderer_, material, nullptr, 0);
  const auto& textures = models_->TextureCache().textures;
  ASSERT_EQ(textures.size(), 2u) << "the bump map is converted, so it is a texture of its own";
  // The diffuse map is cached under the path plus "_ModelTexture_UInt8".
  EXPECT_TRUE(textures.count(png + L"_ModelTexture_UInt8"));
  // The converted bump map has "_1" before the suffix, so the same file gives two entries.
  EXPECT_TRUE(textures.count(png + L"_1_ModelTexture_UInt8"));
  const auto diffuse = models_->GetMaterialMap(Model3DMaterial::DiffuseMap, material, nullptr, *renderer_, false, 0);
  ASSERT_TRUE(diffuse);
  // GL's first row is the picture's bottom row.
  const std::vector<uint8_t> pixels = ReadBack(*diffuse);
  ASSERT_EQ(pixels.size(), 3u * 2u * 4u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Offset of GL row y, column x, four bytes per texel.
      const uint8_t* p = &pixels[static_cast<size_t>((y * 3 + x) * 4)];
      EXPECT_EQ(p[0], 40 * x);
      // GL row 0 is picture row 1, so green is 40 in GL row 0 and 0 in GL row 1.
      EXPECT_EQ(p[1], 40 * (1 - y));
      EXPECT_EQ(p[2], 200);
    }
  // Height varies only along x: the normal map leans along x alone.
  const auto bump = models_->GetMaterialMap(Model3DMaterial::BumpMap, material, nullptr, *renderer_, false, 0);
  ASSERT_TRUE(bump);
  const std::vector<uint8_t> normals = ReadBack(*bump);
  // The loader's Sobel gradient: height rising along x gives a positive x component.
  EXPECT_GT(normals[4], 128) << "height rising along x gives channel 0 above the middle";
  // Channel 1 stays within one step of the middle value 128: no lean along y.
  EXPECT_NEAR(normals[5], 128, 1);
  // With bump maps drawn as they are, the key carries no conversion.
  renderer_->SetBumpMapsEnabled(true);
  models_->ClearMaterialMaps();
  EXPECT_TRUE(models_->TextureCache().textures.empty());
  models_->LoadMaterialMaps(*renderer_, material, nullptr, 0);
  EXPECT_EQ(models_->TextureCache().textures.size(), 1u);
}

// Run once without and once with mipmaps; the 8 x 8 image gives the mipmap case more than one
// level.
TEST_F(Model3DRendererTest, BindingUsesMipmapsOnlyWhenTheyAreValid) {
  const std::wstring png = WritePng("bind.png", 8, 8);
  for (bool mipmaps : {false, true}) {
    std::shared_ptr<zytl::gl::ZyTexture> texture;
    ASSERT_TRUE(renderer_->GetTextureFromFile(png, mipmaps, texture, {}, false, false));
    // A texture on unit 0 detects whether binding to unit 10 disturbs other units.
    GLuint keep = 0;
    glGenTextures(1, &keep);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, keep);
    EXPECT_TRUE(kavo::lumo::lib::BindMaterialMap(texture, -1, GL_TEXTURE10));
    GLint active = 0, unitZero = 0, filter = 0, wrap = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitZero);
    // The call must leave unit 0 active again.
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(unitZero), keep) << "unit 0 keeps its texture";
    glActiveTexture(GL_TEXTURE10);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture->Name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // The min filter uses mipmaps only when the texture was made with them; wrapping repeats in
    // both cases.
    EXPECT_EQ(filter, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
    // Clear both units before deleting the probe texture.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &keep);
  }
  // A null map is refused and the active unit is still 0.
  EXPECT_FALSE(kavo::lumo::lib::BindMaterialMap(nullptr, -1, GL_TEXTURE10));
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
}

// The hook counts calls, changes fog and motion blur as a nested render would, and reports the
// layer as not in the composition.
TEST_F(Model3DRendererTest, LayerMapsRestoreTheFrameAndStoreNothingWhenTheLayerFails) {
  const zytl::ZyID layer(11, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
  Model3DMaterial material;
  material.SetOverrideMaterial(true);
  Model3DMaterialOverride override;
  override.SetMapSource(Model3DMaterial::DiffuseMap, Model3DMaterialOverride::Layer);
  override.SetLayerID(Model3DMaterial::DiffuseMap, layer);
  int calls = 0;
  // Fog density 0.25 is the value that must survive the failed layer render.
  kavo::lumo::lib::Fog fog = *renderer_->FogRef();
  fog.density = 0.25f;
  renderer_->SetFog(fog);
  renderer_->SetLayerTextureHookForTesting([&](const zytl::ZyID& id, int32_t, int32_t, tagKavoTexture*) {
    ++calls;
    EXPECT_EQ(id, layer);
    // A nested render changes the frame's fog and motion blur.
    kavo::lumo::lib::Fog other;
    other.density = 0.9f;
    renderer_->SetFog(other);
    kavo::lumo::lib::MotionBlurRenderer blur;
    // Inverting the current state makes a missing restore visible whatever blur was set to.
    blur.enabled = !renderer_->MotionBlur()->IsEnabled();
    renderer_->SetMotionBlurRenderer(blur);
    return static_cast<int32_t>(kavo::lumo::lib::RendererTexture_NotInComposition);
  });
  const bool blurWas = renderer_->MotionBlur()->IsEnabled();
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(models_->GetMaterialMap(Model3DMaterial::DiffuseMap, material, &override, *renderer_, true, frame));
    // A failure is not cached, so each frame calls the hook again.
    EXPECT_EQ(calls, frame + 1) << "a failed layer is asked again";
    EXPECT_TRUE(models_->TextureCache().textures.empty());
    EXPECT_FLOAT_EQ(renderer_->FogRef()->density, 0.25f);
    EXPECT_EQ(renderer_->MotionBlur()->IsEnabled(), blurWas);
  }
  // A failed layer leaves no reserved texture behind.
  EXPECT_TRUE(renderer_->GetResourceManager()->ReservedTextureIDs().empty());
}

TEST_F(Model3DRendererTest, LayerMapsReleaseOnlyTheTextureTheyReserved) {
  const zytl::ZyID layer(12, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
  // The composition's picture of the layer, reserved by its owner.
  std::vector<uint8_t> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 250;
    red[i + 3] = 255;
  }
  auto picture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, red.data(),
                                                        GL_LINEAR);
  // The test reserves the picture as its owner, before any map asks for it.
  renderer_->GetResourceManager()->ReserveTexture(picture);
  renderer_->SetLayerTextureHookForTesting([&](const zytl::ZyID&, int32_t, int32_t, tagKavoTexture* record) {
    *record = tagKavoTexture{};
    record->name = picture->Name();
    record->target = GL_TEXTURE_2D;
    record->internalFormat = GL_RGBA8;
    record->allocatedWidth = record->contentWidth = 4;
    record->allocatedHeight = record->contentHeight = 4;
    record->extentU = record->extentV = 1.0f;
    record->renderScaleX = record->renderScaleY = 1.0f;
    return 0;
  });
  Model3DMaterial material;
  material.SetOverrideMaterial(true);
  Model3DMaterialOverride override;
  override.SetMapSource(Model3DMaterial::SpecularMap, Model3DMaterialOverride::Layer);
  override.SetLayerID(Model3DMaterial::SpecularMap, layer);
  const auto map = models_->GetMaterialMap(Model3DMaterial::SpecularMap, material, &override, *renderer_, true, 3);
  ASSERT_TRUE(map);
  // A layer map is cached under the layer ID's wide text.
  EXPECT_EQ(models_->TextureCache().textures.count(layer.ToWString()), 1u);
  const auto reserved = renderer_->GetResourceManager()->ReservedTextureIDs();
  // The owner's reservation must still be listed after the map is made.
  EXPECT_NE(std::find(reserved.begin(), reserved.end(), picture->Name()), reserved.end())
      << "nothing was reserved for the map, so nothing of the owner's is released";
  // The test releases the reservation it made itself.
  renderer_->GetResourceManager()->ClearReservedTexture(picture->Name());
}

// Two instances of one two-batch model share a scene; a third sits in another scene so eviction
// can be checked per layer.
TEST_F(Model3DRendererTest, BatchBuffersAreSharedForStaticModelsAndPerTimeAndSampleForAnimatedOnes) {
  auto scene = MakeModel3DTestScene();
  auto model = MakeModel3DBoxes(2, scene.project);
  auto first = scene.layer->AddModel(model);
  auto second = scene.layer->AddModel(model);
  auto other = MakeModel3DTestScene();
  auto outsider = other.layer->AddModel(model);
  const auto cache = renderer_->GetNamedResourceCache();
  ASSERT_TRUE(cache);
  const std::wstring assetID = model->ID().ToWString();
  // Every call uses the model's asset ID and the geometry of the chosen batch; only the instance
  // differs.
  auto buffer = [&](bool isStatic, int32_t time, const std::shared_ptr<Model3DAssetInstance>& instance,
                    int32_t sample, uint64_t batch) {
    return models_->GetBatchVertexBuffer(isStatic, time, assetID, instance->ID().ToWString(), sample, batch,
                                         *model->GeometryBatches()[batch], *renderer_);
  };
  const size_t before = cache->EntryCount();
  for (uint64_t b = 0; b < 2; ++b) {
    const auto a = buffer(true, 0, first, 0, b);
    ASSERT_TRUE(a);
    // Static buffers ignore instance, time and sample: one entry per batch.
    EXPECT_EQ(buffer(true, 40, second, 1, b), a) << "static: one buffer per batch for every instance and time";
  }
  // Batches 0 and 1 add exactly two entries.
  EXPECT_EQ(cache->EntryCount(), before + 2);
  const auto t0 = buffer(false, 0, first, 0, 0);
  // Animated buffers differ by time (40 vs 0) and by sample (1 vs 0); the repeat at time 0, sample
  // 0 reuses t0.
  EXPECT_NE(buffer(false, 40, first, 0, 0), t0);
  EXPECT_NE(buffer(false, 0, first, 1, 0), t0);
  EXPECT_EQ(buffer(false, 0, first, 0, 0), t0) << "the same time and sample again";
  buffer(false, 0, outsider, 0, 0);
  // Four animated entries: t0, time 40, sample 1 and the outsider, giving before + 2 + 4.
  EXPECT_EQ(cache->EntryCount(), before + 6);
  EXPECT_EQ(models_->KeyTable().animatedKeys.size(), 4u);

  // Evicting the first scene's layer drops its three animated buffers.
  kavo::lumo::lib::EvictModel3DLayerResources(models_->KeyTable(), renderer_->GetResourceManager().get(),
                                              *scene.layer);
  // Left are the two static buffers and the outsider: before + 3.
  EXPECT_EQ(cache->EntryCount(), before + 3) << "static buffers and other layers' instances stay";
  ASSERT_EQ(models_->KeyTable().animatedKeys.size(), 1u);
  EXPECT_NE(models_->KeyTable().animatedKeys[0].find(outsider->ID().ToWString()), std::wstring::npos);
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> kept;
  // A static key uses the asset ID as its prefix with time and sample 0.
  EXPECT_TRUE(cache->Find(MakeBatchBufferKey(models_->KeyTable(), assetID, 1, 0, 0), kept));
}

}  // namespace
