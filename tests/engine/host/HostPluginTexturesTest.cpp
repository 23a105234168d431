// A native plug-in on a layer of a composition being drawn asks the host for
// pictures through its table: the layer as the composition draws it, its own
// source, a layer's depth, an asset and a layer that is not there. It gets
// real pictures, and when its call ends the renderer keeps none of them.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoAPI.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/testing/GeneratedImage.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/support/Pixels.h"

namespace kavo::pendrel {
namespace {

using ::pendrel::test::RGBA8;
using enginetest::MakeManager;
using enginetest::Probe;

// The picture is 24 wide, unlike the main composition's 48 and the nested one's 16. So a
// contentWidth of 24 in an answer shows that the plug-in got this image rather than a composition.
constexpr int kPicW = 24;
constexpr int kPicH = 12;
const RGBA8 kPicColour{40, 160, 220, 255};

// A generated image that returns kPicColour at every pixel, so any single pixel read back from its
// texture must equal that colour.
class OneColourImage : public project::GeneratedImage {
 public:
  OneColourImage()
      : GeneratedImage(L"one colour", kPicW, kPicH, [](int, int) { return kPicColour; }, L"/memory/one-colour.png") {}
};

// What the plug-in read back of one answer.
struct ReadBack {
  int status = 1;
  tagKavoTexture record{};
  RGBA8 corner{};
};

// Packs one API answer with a copy of its texture record. It reads the texture's first RGBA8 pixel
// only when the record has a non-zero name and is not a depth format. Otherwise corner keeps its
// zero value.
ReadBack Read(int status, const tagKavoTexture& record) {
  ReadBack r;
  r.status = status;
  r.record = record;
  if (record.name != 0 && record.internalFormat != GL_DEPTH_COMPONENT32F)
    r.corner = ::pendrel::test::ReadTextureRGBA8(record.name, record.allocatedWidth, record.allocatedHeight)[0];
  return r;
}

// Main (48x24) holds "picture", an image layer carrying the test plug-in's effect, and "precomp",
// which nests a 16x8 composition holding a red solid. While the main composition's material
// renders, the plug-in's render notify makes five texture requests through the host table.
TEST(HostPluginTexturesTest, PluginInsideACompositionRenderGetsPicturesAndGivesThemBack) {
  project::testing::ProjectBuilder builder;
  auto image = std::make_shared<OneColourImage>();
  builder.Get()->Assets().Add(image);
  auto main = builder.Composition(L"Main", 48, 24, 25.0, 50);
  auto nested = builder.Composition(L"Nested", 16, 8, 25.0, 50);
  builder.Add(nested, project::AssetLayer::Create(L"solid", builder.Solid(L"red", 16, 8, project::KavoColor(1, 0, 0, 1)),
                                                  0, 50));
  auto picture = builder.Add(main, project::AssetLayer::Create(L"picture", image, 0, 50));
  auto precomp = builder.Add(main, project::AssetLayer::Create(L"precomp", nested, 0, 50));
  // Every layer of both compositions gets its material properties before the renderer is built and
  // draws them.
  for (auto layer : main->Layers()) project::CreateLayerMaterialProperties(*layer->Properties());
  for (auto layer : nested->Layers()) project::CreateLayerMaterialProperties(*layer->Properties());

  project::SimpleCallbacks callbacks;
  callbacks.SetProject(builder.Get());
  auto manager = MakeManager(&callbacks);
  manager->SetCurrentUIProject(builder.Get());
  Probe probe("testplugin");
  auto plugin = probe.Wrap(manager.get());
  auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          project::NewObjectID(), plugin, manager.get(), picture->ID(),
                                                          main->ID());
  picture->AddEffect(effect);

  auto renderer = lumo::CreateLumoRenderer();
  lumo::CreateLumoRendererGLMembers(*renderer);
  renderer->SetProject(builder.Get());
  // Handing the renderer to the manager is what lets host callbacks made during the plug-in's call
  // reach it.
  manager->SetLumoRenderer(renderer);

  std::vector<ReadBack> answers;
  std::vector<uint32_t> reservedDuringCall;
  // The ID strings live outside the lambda, so the c_str pointers passed to the API stay valid for
  // the whole hook.
  const std::string pictureRef = picture->ID().ToString();
  const std::string precompRef = precomp->ID().ToString();
  const std::string unknownRef = project::NewObjectID().ToString();
  const std::string instanceRef = effect->ID().ToString();
  enginetest::NotifyHookRun run{KAVO_MSG_RENDER, [&](KavoHost* h, const tagKavoAPI& api) {
    // The render context a plug-in passes back: its renderer, layer and
    // instance.
    tagKavoRenderContext2D rc{};
    // rc.renderer points at a pointer to the renderer. This slot lives only inside the lambda,
    // which covers every API call that uses rc.
    lumo::lib::Renderer* slot = h->renderer;
    rc.renderer = &slot;
    rc.parentID = pictureRef.c_str();
    rc.instanceID = instanceRef.c_str();
    rc.renderScaleX = rc.renderScaleY = 1.0f;
    rc.length = 50;
    tagKavoTexture t{};
    answers.push_back(Read(api.GetLayerTextureV2(h, &rc, pictureRef.c_str(), -1, &t), t));
    // Each request starts from a zeroed record. Without this, a call that wrote nothing would show
    // the previous answer's fields.
    t = {};
    answers.push_back(Read(api.GetSourceTexture(h, &rc, 3, &t), t));
    t = {};
    answers.push_back(Read(api.GetLayerDepthTexture(h, &rc, pictureRef.c_str(), 3, &t), t));
    t = {};
    answers.push_back(Read(api.GetAssetTexture(h, &rc, precompRef.c_str(), 0, &t), t));
    t = {};
    answers.push_back(Read(api.GetLayerTextureV2(h, &rc, unknownRef.c_str(), 3, &t), t));
    // The reserved IDs are taken while still inside the plug-in's call, so the loop below can
    // check that each returned texture name was reserved at that point.
    reservedDuringCall = renderer->GetResourceManager()->ReservedTextureIDs();
  }};
  // The hook stays installed while this variable is alive. The render below is what triggers it.
  auto hook = probe.SetNotifyHook(enginetest::RunNotifyHookOnce, &run);

  // The application draws the composition with its material current.
  auto material = std::make_shared<lumo::lib::CompositionLayerMaterial>(
      project::NewObjectID(), main, builder.Get(), 3, 0, 0, 3, 3, 50, 0, renderer.get(), nullptr, nullptr,
      lumo::lib::MaterialEffectList{}, nullptr, 0, false, lumo::lib::NestingChain{});
  // A single quad is built from the material's own four corners with identity matrices, so
  // RenderContent draws the main composition.
  const lumo::lib::QuadCornerList corners = material->QuadCorners();
  lumo::lib::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  lumo::lib::TriangleListDescription description;
  description.geometry = lumo::lib::PrimitiveGeometry(0, placed, lumo::lib::Matrix4(), lumo::lib::Matrix4(), {}, 0.0f);
  lumo::lib::TriangleListSharedRecords shared;
  shared.textureMode = lumo::lib::TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = lumo::lib::MaterialProperties::Create();
  auto list = lumo::lib::MakeSharedTriangleList(description, shared, {});
  // The composition material is current only around RenderContent. It is cleared afterwards so
  // nothing after the render sees it.
  renderer->SetCurrentCompositionMaterial(material);
  renderer->Surface()->Bind();
  lumo::lib::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(nullptr, list, nullptr, *renderer, 2, 1.0f, {}, lookup), 0);
  renderer->SetCurrentCompositionMaterial(nullptr);
  ASSERT_TRUE(run.ran);
  // Five answers are expected, one per request, in the order they were made.
  ASSERT_EQ(answers.size(), 5u);

  const char* what[] = {"layer in the composition", "source", "depth", "asset", "unknown layer"};
  // Only the unknown layer gets a non-zero status. The loop below still expects a named 2D texture
  // that was reserved during the call for all five answers, including that one.
  const int expected[] = {0, 0, 0, 0, -7};
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].status, expected[i]) << what[i];
    EXPECT_NE(answers[i].record.name, 0u) << what[i];
    EXPECT_EQ(answers[i].record.target, static_cast<uint32_t>(GL_TEXTURE_2D)) << what[i];
    EXPECT_NE(std::find(reservedDuringCall.begin(), reservedDuringCall.end(), answers[i].record.name),
              reservedDuringCall.end())
        << what[i];
  }
  // The layer as composited and its source both show the one-colour image at its own width of 24.
  EXPECT_EQ(answers[0].corner, kPicColour);
  EXPECT_EQ(answers[0].record.contentWidth, kPicW);
  EXPECT_EQ(answers[1].corner, kPicColour);
  // The depth answer is checked by its format only; Read skips its pixel because of that format.
  EXPECT_EQ(answers[2].record.internalFormat, GL_DEPTH_COMPONENT32F);
  // The asset request uses the precomp layer's ID and returns the nested composition: its red
  // solid, 16 wide.
  EXPECT_EQ(answers[3].corner, (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(answers[3].record.contentWidth, 16);
  // The unknown layer yields a transparent texture with contentWidth 100.
  EXPECT_EQ(answers[4].corner, (RGBA8{0, 0, 0, 0}));
  EXPECT_EQ(answers[4].record.contentWidth, 100);

  // The call has ended: nothing it was lent is still reserved.
  EXPECT_TRUE(renderer->GetResourceManager()->ReservedTextureIDs().empty());
}

}  // namespace
}  // namespace kavo::pendrel
