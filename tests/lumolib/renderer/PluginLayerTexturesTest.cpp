// Layer pictures for plug-ins: the layer looked up in the project (or in the
// composition being drawn), drawn into pool canvases and described in the
// plug-in's texture record, with the surface as it was afterwards.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/EditorSequenceMaterial.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/testing/GeneratedImage.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

// Sizes of the ramp picture. They are larger than the 64 by 32 composition and the 48 by 24
// surface, so a record reporting 80 by 40 shows that the layer's own picture size was used, not
// the size of what holds it.
constexpr int kTexW = 80;
constexpr int kTexH = 40;

// Cancels from its `abortFrom`-th cancel test on; throws at the `throwAt`-th.
class PluginTextureRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  // Each call takes the next index from `calls`, and the throw test comes before the cancel test.
  // With throwAt 2, only the third call throws. With abortFrom 1, the first call answers false and
  // every later call answers true; the "cancelled after the lookup" row relies on that. A value of
  // -1 turns either behaviour off.
  bool IsRenderAborted() const override {
    const int call = calls++;
    if (throwAt >= 0 && call == throwAt) throw std::runtime_error("render failed");
    return abortFrom >= 0 && call >= abortFrom;
  }
  // Mutable because the override is const. Tests reset it to 0 before a request so that abortFrom
  // and throwAt count from that request.
  mutable int calls = 0;
  int abortFrom = -1;
  int throwAt = -1;
};

// The manager is made from the named cache, so the cache can only be handed the manager
// afterwards. The frame cache is registered with the manager before the renderer takes it, and the
// GL members are created last, once every cache is set.
std::shared_ptr<PluginTextureRenderer> MakePluginTextureRenderer() {
  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = 48;
  options.surfaceHeight = 24;
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, named, pool);
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  auto renderer = std::make_shared<PluginTextureRenderer>(manager, pool, options.settings);
  auto frames = std::make_shared<lumo::CompositionFrameCache>();
  frames->RegisterWith(manager);
  renderer->SetFrameCache(std::move(frames));
  renderer->SetPixelDataCache(std::make_shared<lumo::PixelDataCache>(options.pixelCacheBytes));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

// Red climbs along x, green along y; opaque.
class PluginRampImage : public project::GeneratedImage {
 public:
  // The fixture adds this instance to the project's assets. The failure test builds a second
  // instance that is never added, so that layer's asset cannot be found.
  PluginRampImage() : GeneratedImage(L"ramp", kTexW, kTexH, &Texel, L"/memory/plugin-ramp.png") {}
  // Integer division, with 255 reached at the last column and row. For example, x = 40 gives
  // 40*255/79 = 129, and y = 20 gives 20*255/39 = 130.
  static RGBA8 Texel(int x, int y) {
    return {static_cast<uint8_t>(x * 255 / (kTexW - 1)), static_cast<uint8_t>(y * 255 / (kTexH - 1)), 32, 255};
  }
};

// A material that records the canvases it is handed and draws nothing.
class ProbeMaterial : public lumo::AbstractMaterial {
 public:
  // Passes the kind and size through to AbstractMaterial with a scale of 1 and every other
  // argument zero, null or empty.
  ProbeMaterial(int32_t kind, int32_t width, int32_t height)
      : AbstractMaterial(kind, width, height, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, nullptr, {}, nullptr, 0, false, {}) {}
  // Records the allocated texture size and the logical canvas size separately, so a clamped canvas
  // shows as texture 128 by 64 against logical 300 by 200. The sizes are noted before the optional
  // throw, so a failing render is still counted.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>& destination, const std::shared_ptr<lumo::TriangleList>&,
                        const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t, float, const lumo::LightDataMap&,
                        lumo::RenderLookupTables&) override {
    ++renders;
    if (destination) {
      targetTexture = {destination->Texture()->Width(), destination->Texture()->Height()};
      targetLogical = {static_cast<int>(destination->Width()), static_cast<int>(destination->Height())};
    }
    if (throwInContent) throw std::runtime_error("material failed");
    return 0;
  }
  // Depth pass left empty; only content rendering is probed.
  int32_t RenderDepth(const std::shared_ptr<lumo::RenderLookupTables>&, const std::shared_ptr<lumo::TriangleList>&,
                      const std::shared_ptr<lumo::TriangleList>&, const std::shared_ptr<lumo::Camera>&, lumo::Renderer&,
                      int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
  int renders = 0;
  bool throwInContent = false;
  std::array<int, 2> targetTexture{};
  std::array<int, 2> targetLogical{};
};

// Builds one quad from the material's own corners with identity matrices and tags it with `id`.
// That tag is what lets GetLayerTextureInCurrentComposition(id, ...) find the probe inside the
// editor-sequence material.
std::shared_ptr<lumo::TriangleList> ProbeList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                              const zytl::ZyID& id) {
  const lumo::QuadCornerList corners = material->QuadCorners();
  lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  lumo::TriangleListDescription description;
  description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
  description.layerID = id;
  lumo::TriangleListSharedRecords shared;
  shared.textureMode = lumo::TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = lumo::MaterialProperties::Create();
  return lumo::MakeSharedTriangleList(description, shared, {});
}

// Gives the layer its material properties and returns the same pointer, so it can wrap a Create
// call inline.
template <class L>
std::shared_ptr<L> Visible(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// What a request must leave as it found it.
struct SurfaceState {
  // Compared by pointer as well as by texture name, so a replaced canvas shows, and so does the
  // same canvas holding a different texture.
  lumo::CanvasPtr override;
  uint32_t overrideTexture = 0;
  uint32_t currentTexture = 0;
  uint32_t backTexture = 0;
  // The framebuffer binding read back from GL, not the surface's own object.
  unsigned framebuffer = 0;
  bool operator==(const SurfaceState& o) const {
    return override == o.override && overrideTexture == o.overrideTexture && currentTexture == o.currentTexture &&
           backTexture == o.backTexture && framebuffer == o.framebuffer;
  }
};

// A missing override records texture 0. The current and back canvases are dereferenced without a
// check, so the surface must have both.
SurfaceState StateOf(const lumo::CanvasSurface& surface) {
  SurfaceState s;
  s.override = surface.OverrideCanvas();
  s.overrideTexture = s.override ? s.override->TextureName() : 0;
  s.currentTexture = surface.CurrentCanvas()->TextureName();
  s.backTexture = surface.BackCanvas()->TextureName();
  s.framebuffer = pendrel::test::FramebufferBinding();
  return s;
}

// Members are initialised in declaration order: `builder` must come before `main`, which it
// creates, and `picture` is filled in the constructor once the image is in the project.
struct PluginTextureFixture {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<PluginTextureRenderer> renderer = MakePluginTextureRenderer();
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", 64, 32, 25.0, 50);
  std::shared_ptr<PluginRampImage> image = std::make_shared<PluginRampImage>();
  std::shared_ptr<project::AssetLayer> picture;

  // The image is added to the assets before the layer refers to it. The surface is bound so that
  // every test starts from a bound surface, which the captured SurfaceState then includes.
  PluginTextureFixture() {
    renderer->SetProject(builder.Get());
    builder.Get()->Assets().Add(image);
    picture = builder.Add(main, Visible(project::AssetLayer::Create(L"ramp", image, 0, 50)));
    renderer->Surface()->Bind();
  }
  // Frees every texture still reserved for a plug-in, including those a failing assertion left
  // behind, before resetting the GL state.
  ~PluginTextureFixture() {
    for (uint32_t name : renderer->GetResourceManager()->ReservedTextureIDs())
      renderer->GetResourceManager()->ClearReservedTexture(name);
    pendrel::test::ResetGLState();
  }
  // A returned texture is expected to stay listed here until ClearReservedTexture is called on it.
  bool Reserved(uint32_t name) const {
    const auto ids = renderer->GetResourceManager()->ReservedTextureIDs();
    return std::find(ids.begin(), ids.end(), name) != ids.end();
  }
  // The content part of the described texture, bottom row first.
  static std::vector<RGBA8> Content(const tagKavoTexture& record) {
    // Reads the whole allocated texture and keeps the lower-left content corner, using
    // allocatedWidth as the row stride. With 128 allocated and 80 of content, row y starts at
    // y*128 and keeps entries 0 to 79.
    const auto all = pendrel::test::ReadTextureRGBA8(record.name, record.allocatedWidth, record.allocatedHeight);
    std::vector<RGBA8> out;
    for (int y = 0; y < record.contentHeight; ++y)
      for (int x = 0; x < record.contentWidth; ++x) out.push_back(all[static_cast<size_t>(y) * record.allocatedWidth + x]);
    return out;
  }
};

// Also true for an empty vector.
bool AllTransparent(const std::vector<RGBA8>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](const RGBA8& p) { return p == RGBA8{0, 0, 0, 0}; });
}

// An image layer's own picture, described and kept for the plug-in; the
// surface is as it was.
TEST(PluginLayerTexturesTest, ImageLayerGivesItsPicture) {
  PluginTextureFixture f;
  const SurfaceState before = StateOf(*f.renderer->Surface());
  tagKavoTexture record{};
  // Passes frame 3, flags 1 and a null effect ID. Flags 1 is the value that draws the layer's
  // picture here.
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), true, 3, 2, 1, zytl::ZyID(), &record), 0);
  EXPECT_EQ(StateOf(*f.renderer->Surface()), before);
  ASSERT_NE(record.name, 0u);
  EXPECT_EQ(record.target, static_cast<uint32_t>(GL_TEXTURE_2D));
  EXPECT_EQ(record.contentWidth, kTexW);
  EXPECT_EQ(record.contentHeight, kTexH);
  // extentU is the content width as a fraction of the allocated width; with 128 allocated it would
  // be 80/128 = 0.625.
  EXPECT_FLOAT_EQ(record.extentU, static_cast<float>(kTexW) / static_cast<float>(record.allocatedWidth));
  EXPECT_EQ(record.renderScaleX, 1.0f);
  EXPECT_TRUE(f.Reserved(record.name));
  // Content lists the bottom row first, so image row y is found at index (kTexH - 1 - y) * kTexW +
  // x; row 30 sits at content row 9.
  const auto shown = PluginTextureFixture::Content(record);
  // The picture upright as GL reads textures: its first image row at the top.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {kTexW - 1, 0}, {10, 30}, {kTexW - 1, kTexH - 1}})
    EXPECT_EQ(shown[static_cast<size_t>(kTexH - 1 - y) * kTexW + x], PluginRampImage::Texel(x, y)) << x << "," << y;
}

// Every failure still lends a texture of the guard's size, transparent black
// even when the pool hands back one that held a picture.
TEST(PluginLayerTexturesTest, FailuresAnswerTheirCodesWithABlankTexture) {
  PluginTextureFixture f;
  // A 0 by 0 composition.
  auto empty = f.builder.Composition(L"Empty", 0, 0, 25.0, 50);
  // Its asset is not in the project: nothing to draw.
  auto inEmpty = f.builder.Add(
      empty, Visible(project::AssetLayer::Create(L"gone", std::make_shared<PluginRampImage>(), 0, 50)));
  // Camera and light layers have no picture to give; both rows expect -7.
  auto camera = f.builder.Add(f.main, project::CameraLayer::Create(L"camera", 0, 50));
  auto light = f.builder.Add(f.main, project::LightLayer::Create(L"light", 0, 50));
  // Ten frames long. The nested layer asked for at frame 20 lies past its end, which gives -6.
  auto shortComposition = f.builder.Composition(L"Short", 16, 16, 25.0, 10);
  auto nested = f.builder.Add(f.main, Visible(project::AssetLayer::Create(L"short", shortComposition, 0, 50)));
  // Width and height are the expected blank size: 100 by 100 while no layer has been resolved, and
  // Main's 64 by 32 once the lookup has found the picture's composition.
  struct Row {
    const char* what;
    zytl::ZyID layer;
    int32_t frame;
    int abortFrom;
    int expected;
    int width, height;
  } rows[] = {
      {"unknown layer", project::NewObjectID(), 0, -1, -7, 100, 100},
      {"composition of no size", inEmpty->ID(), 0, -1, -7, 100, 100},
      {"camera", camera->ID(), 0, -1, -7, 100, 100},
      {"light", light->ID(), 0, -1, -7, 100, 100},
      {"cancelled before", f.picture->ID(), 0, 0, -13, 100, 100},
      {"cancelled after the lookup", f.picture->ID(), 0, 1, -13, 64, 32},
      {"frame outside the media", nested->ID(), 20, -1, -6, 64, 32},
  };
  for (const Row& row : rows) {
    // A picture left in a pool texture of the blank's size.
    {
      // A pool texture of the blank's exact size is filled opaque red and dropped at the end of
      // the block, so the request may be handed one that still holds a picture.
      auto dirty = f.renderer->GetResourcePool()->GetTexture(row.width, row.height, GL_RGBA, 0, GL_RGBA,
                                                             GL_UNSIGNED_BYTE, 4, nullptr);
      std::vector<uint8_t> red(static_cast<size_t>(dirty->Width()) * dirty->Height() * 4, 0);
      // Sets red and alpha to 255 in each texel; green and blue stay 0.
      for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
      glBindTexture(GL_TEXTURE_2D, dirty->Name());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, dirty->Width(), dirty->Height(), GL_RGBA, GL_UNSIGNED_BYTE, red.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Restarts the call count so that abortFrom 0 cancels at this request's first test and
    // abortFrom 1 at its second.
    f.renderer->calls = 0;
    f.renderer->abortFrom = row.abortFrom;
    const SurfaceState before = StateOf(*f.renderer->Surface());
    tagKavoTexture record{};
    // A stale name, so the checks below prove that the request wrote a fresh texture name into the
    // record.
    record.name = 12345;
    EXPECT_EQ(f.renderer->GetLayerTexture(row.layer, true, row.frame, 2, 1, zytl::ZyID(), &record), row.expected)
        << row.what;
    // Cleared so the next row and the fixture's teardown are not cancelled.
    f.renderer->abortFrom = -1;
    EXPECT_EQ(StateOf(*f.renderer->Surface()), before) << row.what;
    ASSERT_NE(record.name, 0u) << row.what;
    ASSERT_NE(record.name, 12345u) << row.what;
    EXPECT_EQ(record.contentWidth, row.width) << row.what;
    EXPECT_EQ(record.contentHeight, row.height) << row.what;
    EXPECT_TRUE(f.Reserved(record.name)) << row.what;
    EXPECT_TRUE(AllTransparent(PluginTextureFixture::Content(record))) << row.what;
  }
  // Not part of the composition being drawn (there is none): -3.
  tagKavoTexture record{};
  // There is no current composition, so the answer is -3, and a 100-wide blank is still lent.
  EXPECT_EQ(f.renderer->GetLayerTextureInCurrentComposition(f.picture->ID(), 3, true, 2, 0, &record), -3);
  EXPECT_NE(record.name, 0u);
  EXPECT_EQ(record.contentWidth, 100);
}

// The in-composition service over the application's editor-sequence
// material: a test material gets content canvases of the size of what holds
// it when it is a text box (kind 9), its own otherwise, clamped to the
// maximum size with the logical size kept.
TEST(PluginLayerTexturesTest, ContentCanvasesFollowKindAndMaximumSize) {
  PluginTextureFixture f;
  // The maximum size that the third row's 300 by 200 exceeds.
  f.renderer->Settings().maxWidth = 128;
  f.renderer->Settings().maxHeight = 64;
  struct Row {
    int32_t kind;
    int32_t width, height;
    std::array<int, 2> texture;
    std::array<int, 2> logical;
  } rows[] = {
      {lumo::MaterialKind_TextBox, 30, 20, {96, 54}, {96, 54}},
      {lumo::MaterialKind_Image, 30, 20, {30, 20}, {30, 20}},
      {lumo::MaterialKind_Image, 300, 200, {128, 64}, {300, 200}},
  };
  // Each row gets a new probe and a new ID, so `renders` counts this row's request only.
  for (const Row& row : rows) {
    auto probe = std::make_shared<ProbeMaterial>(row.kind, row.width, row.height);
    const zytl::ZyID id = project::NewObjectID();
    // The editor-sequence material is 96 by 54, which is the size a text-box probe takes on.
    f.renderer->SetCurrentCompositionMaterial(std::make_shared<kavo::lumo::EditorSequenceMaterial>(
        96, 54, std::vector<std::shared_ptr<lumo::TriangleList>>{ProbeList(probe, id)}));
    tagKavoTexture record{};
    ASSERT_EQ(f.renderer->GetLayerTextureInCurrentComposition(id, 0, true, 2, 0, &record), 0);
    EXPECT_EQ(probe->renders, 1);
    EXPECT_EQ(probe->targetTexture, row.texture) << row.kind << " " << row.width;
    EXPECT_EQ(probe->targetLogical, row.logical) << row.kind << " " << row.width;
  }
  // Leaves no composition current for later code or the teardown.
  f.renderer->SetCurrentCompositionMaterial(nullptr);
}

// Flags 0 draw nothing: the plug-in gets the surface-sized canvas, cleared.
TEST(PluginLayerTexturesTest, NoFlagsGiveTheClearedSurfaceCanvas) {
  PluginTextureFixture f;
  // Taken before the request, since its texture sizes are the expected allocation.
  const lumo::Canvas& active = *f.renderer->Surface()->ActiveCanvas();
  const int surfaceW = active.Texture()->Width();
  const int surfaceH = active.Texture()->Height();
  tagKavoTexture record{};
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), true, 3, 2, 0, zytl::ZyID(), &record), 0);
  // With flags 0 the record describes a texture of the surface's allocated size, and the content
  // width is the active canvas's pixel width.
  EXPECT_EQ(record.allocatedWidth, surfaceW);
  EXPECT_EQ(record.allocatedHeight, surfaceH);
  EXPECT_EQ(record.contentWidth, static_cast<int>(active.PixelWidth()));
  EXPECT_TRUE(AllTransparent(PluginTextureFixture::Content(record)));
}

// Pool canvases come back holding the last request's picture: the next
// request clears all of each texture, beyond the content too.
TEST(PluginLayerTexturesTest, RequestAfterAPictureClearsThePooledTextures) {
  PluginTextureFixture f;
  tagKavoTexture drawn{};
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), true, 3, 2, 1, zytl::ZyID(), &drawn), 0);
  ASSERT_FALSE(AllTransparent(PluginTextureFixture::Content(drawn)));
  // Gives the drawn texture back to the pool so the next request can receive it with the ramp
  // still in it.
  f.renderer->GetResourceManager()->ClearReservedTexture(drawn.name);
  tagKavoTexture blank{};
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), true, 3, 2, 0, zytl::ZyID(), &blank), 0);
  // The whole allocated area is checked, not just the content corner, because old pixels may lie
  // outside it.
  EXPECT_TRUE(AllTransparent(
      pendrel::test::ReadTextureRGBA8(blank.name, blank.allocatedWidth, blank.allocatedHeight)));
  // Then the picture again, whole.
  f.renderer->GetResourceManager()->ClearReservedTexture(blank.name);
  tagKavoTexture again{};
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), true, 3, 2, 1, zytl::ZyID(), &again), 0);
  // The redrawn picture must match the first one exactly, so clearing left nothing behind.
  EXPECT_EQ(PluginTextureFixture::Content(again), PluginTextureFixture::Content(drawn));
}

// A render that throws leaves the surface and the parent composition's
// camera as they were; the exception reaches the caller.
TEST(PluginLayerTexturesTest, ThrowingRenderRestoresSurfaceAndCamera) {
  PluginTextureFixture f;
  // Through the editor-sequence material: a test material that throws.
  auto probe = std::make_shared<ProbeMaterial>(lumo::MaterialKind_Image, 20, 10);
  probe->throwInContent = true;
  const zytl::ZyID id = project::NewObjectID();
  f.renderer->SetCurrentCompositionMaterial(std::make_shared<kavo::lumo::EditorSequenceMaterial>(
      96, 54, std::vector<std::shared_ptr<lumo::TriangleList>>{ProbeList(probe, id)}));
  // Entered with an override canvas.
  auto override = std::make_shared<lumo::Canvas>(
      f.renderer->GetResourcePool()->GetTexture(16, 16, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr));
  // Given a size of 16 by 16 with 2 as the third argument; the request must restore exactly this
  // override.
  override->SetSize(16, 16, 2);
  f.renderer->Surface()->SetOverrideCanvas(override);
  const SurfaceState before = StateOf(*f.renderer->Surface());
  tagKavoTexture record{};
  // The probe throws from its content render, and the same runtime_error must reach the caller.
  EXPECT_THROW(f.renderer->GetLayerTextureInCurrentComposition(id, 0, true, 2, 0, &record), std::runtime_error);
  EXPECT_EQ(StateOf(*f.renderer->Surface()), before);
  f.renderer->SetCurrentCompositionMaterial(nullptr);
  // Clears the override so the second half starts from the plain bound surface.
  f.renderer->Surface()->ClearOverrideCanvas();

  // A composition layer seen through the view camera, its render throwing.
  auto outer = f.builder.Composition(L"Outer", 64, 32, 25.0, 50);
  // Main nested in Outer, so the picture is reached through Main's composition material.
  auto use = f.builder.Add(outer, Visible(project::AssetLayer::Create(L"main", f.main, 0, 50)));
  (void)use;
  auto current = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), outer, f.builder.Get(), 3, 0, 0, 3, 3, 50, 0, f.renderer.get(), nullptr, nullptr,
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  f.renderer->SetCurrentCompositionMaterial(current);
  // View mode 6 with a 200 by 100 view camera; the checks below require Main's material to be back
  // at 64 by 32 afterwards.
  f.renderer->Settings().viewMode = 6;
  f.renderer->Settings().viewCamera = lumo::Camera::CreateDefault(200, 100, 1.0);
  std::shared_ptr<lumo::TriangleList> nested, list;
  int32_t group = -1;
  // Finds Main's material, which holds the picture layer, so its size can be checked after each
  // throwing request.
  ASSERT_TRUE(current->FindLayerPrimitive(f.picture->ID(), 3, false, nested, list, group));
  ASSERT_TRUE(nested);
  auto* inner = static_cast<lumo::CompositionLayerMaterial*>(nested->Material().get());
  // Sets the camera for the material's frame before the plain state is captured, so a later
  // difference comes from the request.
  inner->UpdateCameraAtFrame(inner->Frame());
  const SurfaceState plain = StateOf(*f.renderer->Surface());
  // Throwing at the second, third and fourth cancel tests reaches different stages of the request.
  // The throw is swallowed, and a request that ends before the chosen test simply returns, so only
  // the restored state is asserted.
  for (int throwAt : {1, 2, 3}) {
    f.renderer->calls = 0;
    f.renderer->throwAt = throwAt;
    tagKavoTexture r{};
    try {
      f.renderer->GetLayerTextureInCurrentComposition(f.picture->ID(), 3, true, 2, 0, &r);
    } catch (const std::runtime_error&) {
    }
    f.renderer->throwAt = -1;
    EXPECT_EQ(StateOf(*f.renderer->Surface()), plain) << throwAt;
    EXPECT_EQ(inner->Width(), 64) << throwAt;  // its own size again, not the view camera's
    EXPECT_EQ(inner->Height(), 32) << throwAt;
  }
  f.renderer->SetCurrentCompositionMaterial(nullptr);
}

// A layer two compositions deep is found in the composition being drawn and
// reported with the size of the composition that holds it.
TEST(PluginLayerTexturesTest, LayerTwoCompositionsDeepIsFoundInTheCurrentComposition) {
  PluginTextureFixture f;
  auto middle = f.builder.Composition(L"Middle", 96, 48, 25.0, 50);
  f.builder.Add(middle, Visible(project::AssetLayer::Create(L"main", f.main, 0, 50)));
  auto outer = f.builder.Composition(L"Outer", 128, 64, 25.0, 50);
  f.builder.Add(outer, Visible(project::AssetLayer::Create(L"middle", middle, 0, 50)));
  auto current = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), outer, f.builder.Get(), 3, 0, 0, 3, 3, 50, 0, f.renderer.get(), nullptr, nullptr,
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  std::shared_ptr<lumo::TriangleList> nested, list;
  int32_t group = -1;
  // Searches Outer at frame 3. The picture is found in Main, which is two levels down, and
  // `nested` is Main's composition material, not Middle's.
  ASSERT_TRUE(current->FindLayerPrimitive(f.picture->ID(), 3, false, nested, list, group));
  EXPECT_EQ(list->LayerID(), f.picture->ID());
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->Material()->Kind(), lumo::MaterialKind_Composition);
  EXPECT_EQ(static_cast<lumo::CompositionLayerMaterial&>(*nested->Material()).CompositionID(), f.main->ID());
  EXPECT_EQ(group, 0);

  f.renderer->SetCurrentCompositionMaterial(current);
  EXPECT_TRUE(f.renderer->IsDrawingComposition());
  tagKavoTexture record{};
  // The record reports the picture's own 80 width, not the 64, 96 or 128 of the compositions
  // around it.
  ASSERT_EQ(f.renderer->GetLayerTextureInCurrentComposition(f.picture->ID(), 3, true, 2, 0, &record), 0);
  EXPECT_EQ(record.contentWidth, kTexW);
  const auto shown = PluginTextureFixture::Content(record);
  // The first content entry is the bottom texture row, which holds image row 0, so it must equal
  // texel (0, 0).
  EXPECT_EQ(shown[static_cast<size_t>(kTexH - 1) * kTexW], PluginRampImage::Texel(0, 0));
  // Not there at another frame.
  EXPECT_EQ(f.renderer->GetLayerTextureInCurrentComposition(f.picture->ID(), 4, true, 2, 0, &record), -3);
  f.renderer->SetCurrentCompositionMaterial(nullptr);
}

// The source picture of the second of three effects (flags 15, stopping at
// it): the layer's content through the first effect only.
TEST(PluginLayerTexturesTest, SourceOfTheSecondEffectRunsOnlyTheFirst) {
  PluginTextureFixture f;
  std::vector<std::shared_ptr<pendrel::test::DrawingEffect>> effects;
  std::vector<std::shared_ptr<project::EffectInstance>> instances;
  // Each effect fills with a different colour, so the output shows which effect drew last.
  const RGBA8 colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (const RGBA8& colour : colours) {
    effects.push_back(std::make_shared<pendrel::test::DrawingEffect>());
    effects.back()->colour = colour;
    instances.push_back(pendrel::test::MakeEffect(effects.back()));
    f.picture->AddEffect(instances.back());
  }
  tagKavoTexture record{};
  // Flags 15 with the second effect's ID: the chain stops before that effect, so only the first
  // one renders.
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), false, 3, 2, 15, instances[1]->ID(), &record), 0);
  EXPECT_EQ(effects[0]->renders.size(), 1u);
  EXPECT_EQ(effects[1]->renders.size(), 0u);
  EXPECT_EQ(effects[2]->renders.size(), 0u);
  // The first effect was handed the layer's picture and drew its colour.
  ASSERT_EQ(effects[0]->renders.size(), 1u);
  EXPECT_EQ(effects[0]->renders[0].source.contentWidth, kTexW);
  const auto shown = PluginTextureFixture::Content(record);
  ASSERT_FALSE(shown.empty());
  // The first and last content pixels are both red, so the first effect covered the whole content.
  EXPECT_EQ(shown[0], colours[0]);
  EXPECT_EQ(shown.back(), colours[0]);
  // Without the effects bit the chain does not run at all.
  ASSERT_EQ(f.renderer->GetLayerTexture(f.picture->ID(), false, 3, 2, 3, instances[1]->ID(), &record), 0);
  EXPECT_EQ(effects[0]->renders.size(), 1u);
}

// Notes the composition the renderer is drawing while the effect runs.
class CompositionSeeingEffect : public pendrel::test::DrawingEffect {
 public:
  // Notes the renderer's current composition material, then forwards every argument unchanged to
  // DrawingEffect::Render.
  int Render(project::EffectInstance* instance, LayerChain& chain, lumo::Renderer* renderer, unsigned int hostValue,
             tagKavoTexture& source, tagKavoTexture& output, int width, int height, float renderScale,
             int resolutionMode, float pixelAspect, bool generated, float* m0, float* m1, float* m2, float* m3,
             float* m4, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8) override {
    if (renderer) seen = renderer->CurrentCompositionMaterial();
    return DrawingEffect::Render(instance, chain, renderer, hostValue, source, output, width, height, renderScale,
                                 resolutionMode, pixelAspect, generated, m0, m1, m2, m3, m4, i0, i1, i2, i3, i4, i5,
                                 i6, i7, i8);
  }
  std::shared_ptr<lumo::AbstractMaterial> seen;
};

// While the application draws a composition on its own, it is the
// renderer's current composition (plug-ins inside find their layers in it);
// afterwards the one before is current again.
TEST(PluginLayerTexturesTest, CompositionDrawnAloneIsCurrentWhileItIsDrawn) {
  PluginTextureFixture f;
  auto effect = std::make_shared<CompositionSeeingEffect>();
  auto instance = pendrel::test::MakeEffect(effect);
  f.picture->AddEffect(instance);
  auto material = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), f.main, f.builder.Get(), 3, 0, 0, 3, 3, 50, 0, f.renderer.get(), nullptr, nullptr,
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  // The fixture bound the surface; it is unbound before the stand-alone draw, which is passed 2.
  f.renderer->Surface()->Unbind(false);
  ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 0);
  // The effect, running inside the draw, saw this exact material as current.
  EXPECT_EQ(effect->seen, material);
  // Nothing was current before, so nothing is current after.
  EXPECT_FALSE(f.renderer->CurrentCompositionMaterial());
  effect->seen.reset();  // the material must go before the renderer
}

}  // namespace
