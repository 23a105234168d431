// Depth and asset pictures for plug-ins, and the material trees behind a
// single layer or sequence object: what the plug-in is handed, and what a
// failure leaves untouched.
#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/CompositionLayerTree.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/SequenceObjectMaterial.h"
#include "modules/lumo/lumolib/materials/VideoLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/sequence/AssetVisualObject.h"
#include "siblings/project/sequence/TextVisualObject.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/timeline/EditorSequence.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

// A 48 x 24 surface, smaller than the 64 x 32 composition, so sizes in the records come from the
// composition or sequence, not the surface. The frame cache is registered with the manager before
// the renderer takes it.
std::shared_ptr<lumo::Renderer> MakeDepthAssetRenderer() {
  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = 48;
  options.surfaceHeight = 24;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  auto frames = std::make_shared<lumo::CompositionFrameCache>();
  frames->RegisterWith(renderer->GetResourceManager());
  renderer->SetFrameCache(std::move(frames));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

// Opaque, one colour.
class FlatImage : public project::ImageAsset {
 public:
  // An image asset that always reports itself available and has no file behind it.
  FlatImage(int w, int h) : ImageAsset(project::NewObjectID(), L"flat", w, h, L"/memory/flat.png") {}
  bool IsAvailable() const override { return true; }
  // Each call ignores its arguments and builds a fresh buffer of Width() x Height() opaque pixels,
  // each bytes 200, 100, 50, 255.
  PixelBuffer GetPixels(int32_t, int32_t, int32_t, bool) const override {
    PixelBuffer buffer;
    buffer.status = project::ImagePixels_Read;
    buffer.width = Width();
    buffer.height = Height();
    // Rows are tightly packed with no padding, 4 bytes per pixel.
    buffer.rowBytes = Width() * 4;
    // The byte size is worked out in 64 bits, so width x height x 4 is not limited to int.
    buffer.byteSize = int64_t{buffer.rowBytes} * Height();
    buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
    for (int64_t i = 0; i < buffer.byteSize; i += 4) {
      buffer.pixels[i] = 200;
      buffer.pixels[i + 1] = 100;
      buffer.pixels[i + 2] = 50;
      buffer.pixels[i + 3] = 255;
    }
    return buffer;
  }
};

// Adds the layer material properties to the layer's property set and returns the same layer, so it
// can be wrapped inline around a Create call.
template <class L>
std::shared_ptr<L> Shown(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// Gives back only a multisample depth render buffer of its size.
class MultisampleDepthMaterial : public lumo::AbstractMaterial {
 public:
  // A 24 x 16 image-kind material; the remaining constructor arguments are zeros, nulls and
  // empties.
  MultisampleDepthMaterial()
      : AbstractMaterial(lumo::MaterialKind_Image, 24, 16, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, nullptr, {}, nullptr, 0,
                         false, {}) {}
  // Draws nothing and reports success, so only the depth path is exercised.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>&, const std::shared_ptr<lumo::TriangleList>&,
                        const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t, float, const lumo::LightDataMap&,
                        lumo::RenderLookupTables&) override {
    return 0;
  }
  int32_t RenderDepth(const std::shared_ptr<lumo::RenderLookupTables>&, const std::shared_ptr<lumo::TriangleList>&,
                      const std::shared_ptr<lumo::TriangleList>&, const std::shared_ptr<lumo::Camera>&,
                      lumo::Renderer& renderer, int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&,
                      RenderBufferPtr& depthRenderBuffer) override {
    // Leaves the depth texture out parameter untouched and hands back only a 24 x 16 32-bit float
    // depth render buffer from the pool, created with the arguments 1, 1.
    depthRenderBuffer = renderer.GetResourcePool()->GetRenderBuffer(24, 16, GL_DEPTH_COMPONENT32F, 1, 1);
    return 0;
  }
};

// The behaviour's opacity is fixed.
class HalfOpacityBehavior : public project::testing::MatrixBehaviorPlugin {
 public:
  // Built on a default Matrix().
  HalfOpacityBehavior() : MatrixBehaviorPlugin(Matrix()) {}
  // 0.5 at every time; with the clip's opacity of 80 this gives the 0.4 alpha checked later.
  float OpacityAtTime(project::EffectInstance*, int, int) override { return 0.5f; }
};

struct DepthAssetFixture {
  // Members are set up in declaration order: the builder before the composition that it makes, and
  // the renderer before the constructor body uses it.
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer = MakeDepthAssetRenderer();
  // The 64 x 32 composition, 50 frames at 25 fps, that holds the picture layer.
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", 64, 32, 25.0, 50);
  std::shared_ptr<FlatImage> image = std::make_shared<FlatImage>(40, 20);
  std::shared_ptr<project::AssetLayer> picture;

  // The image is added to the project's assets before a layer uses it, and the surface is bound
  // last, ready for the tests' GL calls.
  DepthAssetFixture() {
    renderer->SetProject(builder.Get());
    builder.Get()->Assets().Add(image);
    picture = builder.Add(main, Shown(project::AssetLayer::Create(L"flat", image, 0, 50)));
    renderer->Surface()->Bind();
  }
  // Textures handed to plug-ins stay reserved in the resource manager; each is released here
  // before the GL state is reset.
  ~DepthAssetFixture() {
    for (uint32_t name : renderer->GetResourceManager()->ReservedTextureIDs())
      renderer->GetResourceManager()->ClearReservedTexture(name);
    pendrel::test::ResetGLState();
  }
  // Texture names of the current, back and override canvases, with 0 when there is no override.
  // Equal before and after a call shows the call neither swapped nor replaced a canvas.
  std::array<uint32_t, 3> Slots() const {
    const auto& s = *renderer->Surface();
    return {s.CurrentCanvas()->TextureName(), s.BackCanvas()->TextureName(),
            s.OverrideCanvas() ? s.OverrideCanvas()->TextureName() : 0u};
  }
};

// A layer's depth: the depth texture of the composition camera's size,
// whole (extents 1, offsets 0), reserved; a sequence object, which has no
// composition, is seen against a substitute of the sequence's size.
TEST(PluginDepthAndAssetTexturesTest, DepthOfLayersAndSequenceObjects) {
  DepthAssetFixture f;
  const auto before = f.Slots();
  tagKavoTexture record{};
  // A result of 0 means success; the record is then filled in.
  ASSERT_EQ(f.renderer->GetLayerDepthTexture(f.picture->ID(), true, 3, 2, 0, &record), 0);
  EXPECT_EQ(f.Slots(), before);
  EXPECT_EQ(record.internalFormat, GL_DEPTH_COMPONENT32F);
  // 64 is the main composition's width, not the 48-wide surface.
  EXPECT_EQ(record.allocatedWidth, 64);
  EXPECT_EQ(record.contentWidth, record.allocatedWidth);
  EXPECT_EQ(record.contentOffsetX, 0.0f);
  EXPECT_EQ(record.extentU, 1.0f);
  EXPECT_EQ(record.extentV, 1.0f);
  const auto ids = f.renderer->GetResourceManager()->ReservedTextureIDs();
  // The returned name stays reserved for the plug-in until the fixture's destructor releases it.
  EXPECT_NE(std::find(ids.begin(), ids.end(), record.name), ids.end());

  auto sequence = f.builder.Sequence(36, 18, 25.0, 100);
  // The clip refers to the image by ID, and the sequence is 36 x 18, so the depth texture takes
  // that size.
  auto clip = project::AssetVisualObject::Create(L"clip", f.image->ID(), 0, 50);
  ASSERT_TRUE(sequence->AddVisualObject(clip));
  tagKavoTexture clipRecord{};
  ASSERT_EQ(f.renderer->GetLayerDepthTexture(clip->ID(), true, 3, 2, 0, &clipRecord), 0);
  EXPECT_EQ(clipRecord.allocatedWidth, 36);
  EXPECT_EQ(clipRecord.allocatedHeight, 18);

  // Failures leave the record as the caller passed it.
  tagKavoTexture untouched{};
  // Sentinel values make it visible whether a failing call writes to the record.
  untouched.name = 4242;
  untouched.contentWidth = 7;
  // An ID that belongs to no layer or object fails with -7.
  EXPECT_EQ(f.renderer->GetLayerDepthTexture(project::NewObjectID(), true, 3, 2, 0, &untouched), -7);
  EXPECT_EQ(untouched.name, 4242u);
  EXPECT_EQ(untouched.contentWidth, 7);
  EXPECT_EQ(f.Slots(), before);
}

// A material that renders depth only into a multisample buffer: nothing at
// quality 2, resolved into a depth texture at 3.
TEST(PluginDepthAndAssetTexturesTest, MultisampleDepthIsResolvedOnlyAtQualityThree) {
  DepthAssetFixture f;
  auto material = std::make_shared<MultisampleDepthMaterial>();
  // The material's own four quad corners, placed with identity matrices, make a single-quad
  // triangle list for it.
  const lumo::QuadCornerList corners = material->QuadCorners();
  lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  lumo::TriangleListDescription description;
  description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
  lumo::TriangleListSharedRecords shared;
  shared.textureMode = lumo::TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = lumo::MaterialProperties::Create();
  auto list = lumo::MakeSharedTriangleList(description, shared, {});
  const auto before = f.Slots();
  tagKavoTexture record{};
  // A name no texture of this process has (99 could be the one made).
  constexpr uint32_t kUntouched = 0xfffffff0u;
  // Set before both calls, so the first shows no write and the second shows a real name replacing
  // it.
  record.name = kUntouched;
  // At quality 2 the call fails, and neither the record nor the surface's canvases change.
  EXPECT_NE(f.renderer->RenderLayerDepthToPluginTexture(zytl::ZyID(), true, list, nullptr, nullptr, 2, 1, &record), 0);
  EXPECT_EQ(record.name, kUntouched);
  EXPECT_EQ(f.Slots(), before);
  // At quality 3 the render buffer from RenderDepth is resolved into a 24 x 16 depth texture, and
  // the canvases are still unchanged.
  ASSERT_EQ(f.renderer->RenderLayerDepthToPluginTexture(zytl::ZyID(), true, list, nullptr, nullptr, 3, 1, &record), 0);
  EXPECT_NE(record.name, kUntouched);
  EXPECT_EQ(record.internalFormat, GL_DEPTH_COMPONENT32F);
  EXPECT_EQ(record.allocatedWidth, 24);
  EXPECT_EQ(record.allocatedHeight, 16);
  EXPECT_EQ(f.Slots(), before);
}

// A composition asset at its own size; kinds that are not served and a
// project that has gone leave the record untouched.
TEST(PluginDepthAndAssetTexturesTest, AssetTextures) {
  DepthAssetFixture f;
  // A solid asset, fully opaque blue, that fills the 32 x 16 composition for all 10 frames.
  auto solid = f.builder.Solid(L"blue", 32, 16, project::KavoColor(0.0f, 0.0f, 1.0f, 1.0f));
  auto composition = f.builder.Composition(L"Asset", 32, 16, 25.0, 10);
  f.builder.Add(composition, Shown(project::AssetLayer::Create(L"blue", solid, 0, 10)));
  const auto before = f.Slots();
  tagKavoTexture record{};
  // The composition asset is drawn at its own 32 x 16 size, independent of the 64 x 32 main
  // composition and the surface.
  ASSERT_EQ(f.renderer->GetAssetTexture(composition, 0, 2, &record), 0);
  EXPECT_EQ(f.Slots(), before);
  EXPECT_EQ(record.contentWidth, 32);
  EXPECT_EQ(record.contentHeight, 16);
  // Read at the allocated size, which can be larger than the content, so the bottom-right content
  // texel (31, 15) is indexed with the allocated width as stride.
  const auto texels = pendrel::test::ReadTextureRGBA8(record.name, record.allocatedWidth, record.allocatedHeight);
  EXPECT_EQ(texels[0], (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(texels[static_cast<size_t>(15) * record.allocatedWidth + 31], (RGBA8{0, 0, 255, 255}));

  auto offline = f.builder.Media(L"offline", 32, 16, 25.0, 10);
  offline->SetMediaAvailable(false);
  struct Row {
    const char* what;
    std::shared_ptr<project::AbstractAsset> asset;
    int expected;
  } rows[] = {{"offline media", offline, -4}, {"solid", solid, -4}, {"image", f.image, -4}};
  for (const Row& row : rows) {
    tagKavoTexture untouched{};
    untouched.name = 31;
    EXPECT_EQ(f.renderer->GetAssetTexture(row.asset, 0, 2, &untouched), row.expected) << row.what;
    EXPECT_EQ(untouched.name, 31u) << row.what;
  }
  // The project has gone: nothing is drawn for it.
  f.renderer->SetProject(std::weak_ptr<project::Project>());
  // The reserved count is taken after the project is dropped; the -3 call must not reserve
  // anything new.
  const auto reserved = f.renderer->GetResourceManager()->ReservedTextureIDs().size();
  tagKavoTexture untouched{};
  untouched.name = 31;
  EXPECT_EQ(f.renderer->GetAssetTexture(composition, 0, 2, &untouched), -3);
  EXPECT_EQ(untouched.name, 31u);
  EXPECT_EQ(f.renderer->GetResourceManager()->ReservedTextureIDs().size(), reserved);
}

// One layer's list: a flat layer placed at the composition's centre times
// its world transformation; missing and out-of-range media by their reasons.
TEST(PluginDepthAndAssetTexturesTest, MaterialTreeOfOneCompositionLayer) {
  DepthAssetFixture f;
  // Places the picture at position (5, -3, 0); the further arguments are passed as they stand.
  project::testing::Place(*f.picture, project::Point3D(5.0f, -3.0f, 0.0f), 2.0, 0.0f);
  std::shared_ptr<lumo::TriangleList> parent;
  auto list = lumo::CreateMaterialForCompositionLayer(f.picture, f.main, f.builder.Get(), 3, f.renderer.get(),
                                                      nullptr, parent, false);
  ASSERT_TRUE(list);
  EXPECT_FALSE(parent);
  EXPECT_EQ(list->LayerID(), f.picture->ID());
  EXPECT_EQ(list->Material()->Kind(), lumo::MaterialKind_Image);
  // The world transformation is taken at the layer's own time for global frame 3, the same time
  // the material tree uses.
  const int32_t t = f.picture->GlobalFrameToRelativeTime(3, f.builder.Get()->Assets());
  lumo::Matrix4 expected;
  // The placement is a translation to the composition's centre (64 / 2, 32 / 2) followed by the
  // layer's world transformation.
  expected.Translate(32.0f, 16.0f, 0.0f);
  expected *= f.picture->WorldTransformationAtTime(t, *f.builder.Get(), true, true, zytl::ZyID(), true);
  EXPECT_TRUE(list->Geometry().PlacementMatrix() == expected);
  // The picture's centre lands at the composition's centre plus the position.
  const auto centre = list->Geometry().PlacementMatrix().TransformPoint(lumo::Point3(20.0f, 10.0f, 0.0f));
  // (20, 10) is the centre of the 40 x 20 picture; it must land at (32 + 5, 16 - 3) = (37, 13).
  EXPECT_NEAR(centre.x, 32.0f + 5.0f, 1e-4);
  EXPECT_NEAR(centre.y, 16.0f - 3.0f, 1e-4);

  // This 8 x 8 image is never added to the project's assets, unlike f.image, and gives the
  // no-material reason.
  auto gone = f.builder.Add(f.main, Shown(project::AssetLayer::Create(L"gone", std::make_shared<FlatImage>(8, 8), 0, 50)));
  // Only 10 frames long, so at frame 20 the nested layer's source is outside its media.
  auto shortComposition = f.builder.Composition(L"Short", 16, 16, 25.0, 10);
  auto nested = f.builder.Add(f.main, Shown(project::AssetLayer::Create(L"short", shortComposition, 0, 50)));
  struct Row {
    const char* what;
    std::shared_ptr<project::AssetLayer> layer;
    int32_t frame;
    int32_t reason;
  } rows[] = {{"media unavailable", gone, 3, lumo::InvalidLayerReason_NoMaterial},
              {"outside the media", nested, 20, lumo::InvalidLayerReason_OutsideMedia}};
  for (const Row& row : rows) {
    auto missing =
        lumo::CreateMaterialForCompositionLayer(row.layer, f.main, f.builder.Get(), row.frame, f.renderer.get(),
                                                nullptr, parent, false);
    ASSERT_TRUE(missing) << row.what;
    // Neither failure returns null: each gives a list whose invalid material records why.
    ASSERT_EQ(missing->Material()->Kind(), lumo::MaterialKind_Invalid) << row.what;
    EXPECT_EQ(static_cast<const lumo::InvalidLayerMaterial&>(*missing->Material()).Reason(), row.reason) << row.what;
  }
}

// Sequence objects: opacity times behaviour opacity, asset clips centred in
// the sequence and text objects not, the draw-order counter, the shutter
// window and the source frame kept inside the media.
TEST(PluginDepthAndAssetTexturesTest, SequenceObjectMaterials) {
  DepthAssetFixture f;
  // A 100 x 60 sequence of 200 frames, so its centre is at (50, 30).
  auto sequence = f.builder.Sequence(100, 60, 25.0, 200);
  auto clip = project::AssetVisualObject::Create(L"clip", f.image->ID(), 0, 50);
  clip->Properties()->SetStaticValue("opacity", 80.0f);
  auto behaviour = std::make_shared<HalfOpacityBehavior>();
  clip->AddBehaviorEffect(project::testing::MatrixBehaviorPlugin::MakeEffect(behaviour, clip->ID(), sequence->ID()));
  auto text = project::TextVisualObject::Create(L"title", 0, 50, nullptr);
  ASSERT_TRUE(sequence->AddVisualObject(clip));
  ASSERT_TRUE(sequence->AddVisualObject(text));

  // Each object takes the counter's current value as its draw order and moves it on by one: clip
  // 5, text 6, counter left at 7.
  int32_t counter = 5;
  auto clipList = lumo::CreateMaterialForSequenceObject(clip, sequence, f.builder.Get(), 4, f.renderer.get(), nullptr,
                                                        counter, false);
  auto textList = lumo::CreateMaterialForSequenceObject(text, sequence, f.builder.Get(), 4, f.renderer.get(), nullptr,
                                                        counter, false);
  ASSERT_TRUE(clipList);
  ASSERT_TRUE(textList);
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(clipList->Geometry().OrderNumber(), 5);
  EXPECT_EQ(textList->Geometry().OrderNumber(), 6);
  // 80 percent opacity times the behaviour's 0.5 gives 0.4.
  EXPECT_NEAR(clipList->TextureMode()->color.A(), 0.4f, 1e-6);
  EXPECT_EQ(clipList->Material()->Kind(), lumo::MaterialKind_Image);
  // Text objects wait for the text-box material.
  EXPECT_EQ(textList->Material()->Kind(), lumo::MaterialKind_Invalid);
  // The matrix data is read with elements 12 and 13 as the x and y translation.
  const float* c = clipList->Geometry().PlacementMatrix().Data();
  const float* t = textList->Geometry().PlacementMatrix().Data();
  // The sequence's centre, less half the 40 x 20 picture (its origin).
  EXPECT_FLOAT_EQ(c[12], 50.0f - 20.0f);
  // The text object has no such offset: its origin stays at (0, 0).
  EXPECT_FLOAT_EQ(c[13], 30.0f - 10.0f);
  EXPECT_FLOAT_EQ(t[12], 0.0f);
  EXPECT_FLOAT_EQ(t[13], 0.0f);

  // 41 / 2 = 20: the window is 80 .. 120 around t = 100.
  const auto window = lumo::SequenceObjectSampleWindow(41, 0, 5, 100);
  // Five samples 10 apart span 80 to 120.
  EXPECT_EQ(window.first, 80);
  EXPECT_EQ(window.last, 120);
  EXPECT_EQ(window.step, 10);
  // With a single sample the window ends where it starts, at 80.
  EXPECT_EQ(lumo::SequenceObjectSampleWindow(41, 0, 1, 100).last, 80);

  // A video clip: source frames past the media's end or before its start
  // are kept inside it.
  auto footage = f.builder.Media(L"footage", 32, 16, 25.0, 10);
  // 10 frames of media: valid source frames run from 0 to 9.
  struct Row {
    int32_t inPoint;
    int32_t frame;
    int32_t source;
  } rows[] = {{0, 4, 4}, {0, 30, 9}, {-5, 2, 0}};
  for (const Row& row : rows) {
    // Each row adds a new video object spanning frames 0 to 40 with that row's in point.
    auto video = project::AssetVisualObject::Create(L"video", footage->ID(), 0, 40, row.inPoint);
    ASSERT_TRUE(sequence->AddVisualObject(video));
    auto material = lumo::CreateSequenceObjectMaterial(video, sequence, f.builder.Get(), 25.0, row.frame, 0, 0,
                                                       f.renderer.get(), nullptr, {});
    ASSERT_TRUE(material) << row.frame;
    auto* videoMaterial = dynamic_cast<lumo::VideoLayerMaterial*>(material.get());
    ASSERT_TRUE(videoMaterial) << row.frame;
    EXPECT_EQ(videoMaterial->SourceFrame(), row.source) << row.inPoint << " " << row.frame;
  }
}

// A layer of the composition's 3D scene (here a grade layer) is the very
// list a fresh, private composition material holds for it, with a quad of
// that whole composition as its parent; one outside its time is the
// missing-media material of reason 1. Outside the composition camera's view
// a flat grade layer is not drawn for plug-ins.
TEST(PluginDepthAndAssetTexturesTest, SceneLayersComeFromAFreshComposition) {
  DepthAssetFixture f;
  // A grade layer spanning the whole 50 frames, and one that starts at frame 30, so at frame 3
  // only the first is in its time.
  auto grade = f.builder.Add(f.main, project::GradeLayer::Create(L"grade", 0, 50, 32, 16));
  auto late = f.builder.Add(f.main, project::GradeLayer::Create(L"late", 30, 50, 32, 16));
  std::shared_ptr<lumo::TriangleList> parent;
  auto list = lumo::CreateMaterialForCompositionLayer(grade, f.main, f.builder.Get(), 3, f.renderer.get(), nullptr,
                                                      parent, false);
  ASSERT_TRUE(list);
  // For a scene layer the parent is filled with a quad of the whole main composition, 64 x 32.
  ASSERT_TRUE(parent);
  EXPECT_EQ(list->LayerID(), grade->ID());
  EXPECT_EQ(list->Material()->Kind(), lumo::MaterialKind_Grade);
  ASSERT_EQ(parent->Material()->Kind(), lumo::MaterialKind_Composition);
  auto& scene = static_cast<lumo::CompositionLayerMaterial&>(*parent->Material());
  EXPECT_EQ(scene.CompositionID(), f.main->ID());
  EXPECT_EQ(scene.Width(), 64);
  EXPECT_EQ(scene.Height(), 32);
  std::shared_ptr<lumo::TriangleList> nested, found;
  int32_t group = -1;
  // The layer's primitive found in the parent's scene is the very list returned, with no nested
  // list between them.
  ASSERT_TRUE(scene.FindLayerPrimitive(grade->ID(), 3, false, nested, found, group));
  EXPECT_EQ(found, list);
  EXPECT_FALSE(nested);
  // Every request has a scene of its own.
  std::shared_ptr<lumo::TriangleList> again;
  // A second request builds another composition material rather than sharing the first.
  lumo::CreateMaterialForCompositionLayer(grade, f.main, f.builder.Get(), 3, f.renderer.get(), nullptr, again, false);
  ASSERT_TRUE(again);
  EXPECT_NE(again->Material(), parent->Material());

  std::shared_ptr<lumo::TriangleList> lateParent;
  auto missing = lumo::CreateMaterialForCompositionLayer(late, f.main, f.builder.Get(), 3, f.renderer.get(), nullptr,
                                                         lateParent, false);
  ASSERT_TRUE(missing);
  ASSERT_EQ(missing->Material()->Kind(), lumo::MaterialKind_Invalid);
  EXPECT_EQ(static_cast<const lumo::InvalidLayerMaterial&>(*missing->Material()).Reason(),
            lumo::InvalidLayerReason_OutsideMedia);

  // The view mode is switched away from the composition camera for this one call.
  f.renderer->Settings().viewMode = 6;
  tagKavoTexture record{};
  // The call fails with -7, yet the record still receives a texture name.
  EXPECT_EQ(f.renderer->GetLayerTexture(grade->ID(), true, 3, 2, 1, zytl::ZyID(), &record), -7);
  EXPECT_NE(record.name, 0u);
  // The composition camera mode is set back, so nothing after this call sees the other mode.
  f.renderer->Settings().viewMode = lumo::ViewMode_CompositionCamera;
}

}  // namespace
