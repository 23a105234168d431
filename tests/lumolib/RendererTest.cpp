/*
 * Tests the renderer that the Lumo factory builds. They check where its abort check sits in the
 * dispatch table, the resource manager and pool it is wired to, and that the project and own GL
 * context are held only weakly. They also check the fog and settings records it shares, the
 * texture environment records, and the failure codes that layer and asset texture services give
 * when no project is set. Each test makes its own renderer through MakeRenderer, so no test sees
 * another's state.
 */
#include <GL/glew.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::lumo::lib::Renderer;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;

// Each call builds a fresh renderer from the factory with default options, so tests never share a
// renderer.
std::shared_ptr<Renderer> MakeRenderer() { return kavo::lumo::CreateLumoRenderer(); }

// The application's renderers answer the abort check through their own
// dispatch table: it must be the slot right after the two destructor slots.
class AbortedRenderer : public Renderer {
 public:
  // The base is built with both constructor arguments null; the tests call nothing on this object
  // but the abort check and IsCancelled.
  AbortedRenderer() : Renderer(nullptr, nullptr) {}
  bool IsRenderAborted() const override { return true; }
};

TEST(RendererTest, AbortCheckIsTheFirstVirtualAfterTheDestructor) {
  AbortedRenderer aborted;
  auto plain = MakeRenderer();
  using AbortCheck = bool (*)(const Renderer*);
  // Reads the object's first pointer-sized word as its dispatch table and takes entry 2, past
  // entries 0 and 1. It then calls that entry as a plain function with the object as its only
  // argument, the way the application's renderers call it.
  auto slot = [](const Renderer* r) { return reinterpret_cast<AbortCheck>((*reinterpret_cast<void* const* const*>(r))[2]); };
  // The override returns true, so slot 2 must be IsRenderAborted for this to pass.
  EXPECT_TRUE(slot(&aborted)(&aborted));
  EXPECT_FALSE(slot(plain.get())(plain.get()));
  // The same slot must now answer true, so the base's check reads the flag set here rather than a
  // fixed value.
  plain->SetRenderAborted(true);
  EXPECT_TRUE(slot(plain.get())(plain.get()));
}

TEST(RendererTest, FactoryGivesTheRendererItsManagerAndPool) {
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer->GetResourceManager());
  ASSERT_TRUE(renderer->GetResourcePool());
  // Both getters must return the very same pool object, not two equal pools.
  EXPECT_EQ(renderer->GetResourceManager()->Pool(), renderer->GetResourcePool());
  EXPECT_FALSE(renderer->Settings().linearColor);
  EXPECT_FALSE(renderer->Surface());
  EXPECT_FALSE(renderer->IsDrawingComposition());

  kavo::lumo::LumoRendererOptions options;
  options.settings.linearColor = true;
  // The settings given in the options must reach the renderer the factory returns.
  EXPECT_TRUE(kavo::lumo::CreateLumoRenderer(options)->Settings().linearColor);
}

TEST(RendererTest, CancelTestIsTheAbortCheck) {
  AbortedRenderer aborted;
  EXPECT_TRUE(aborted.IsCancelled());
  auto plain = MakeRenderer();
  EXPECT_FALSE(plain->IsCancelled());
  plain->SetRenderAborted(true);
  EXPECT_TRUE(plain->IsCancelled());
}

TEST(RendererTest, ProjectIsHeldWeaklyAndLockedPerRequest) {
  auto renderer = MakeRenderer();
  // Before SetProject there is nothing to lock, so the result is empty.
  EXPECT_FALSE(renderer->LockProject());
  auto project = std::make_shared<kavo::project::Project>(L"Renderer test");
  renderer->SetProject(project);
  EXPECT_EQ(renderer->LockProject(), project);
  EXPECT_EQ(renderer->ProjectRef().lock(), project);
  // This drops the only strong reference; the renderer keeps only a weak one, so the project is
  // destroyed and the next lock comes back empty.
  project.reset();
  EXPECT_FALSE(renderer->LockProject());
  EXPECT_TRUE(renderer->ProjectRef().expired());
}

TEST(RendererTest, FogAndSettingsAreSharedRecords) {
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer->FogRef());
  EXPECT_FALSE(renderer->FogRef()->enabled);
  // Settings() returns the renderer's own record by reference, so a write through it shows at once
  // in FlushInterval.
  renderer->Settings().flushInterval = 7;
  EXPECT_EQ(renderer->FlushInterval(), 7);
  renderer->Settings().SetRenderPass(kavo::lumo::lib::RenderPass_CubeFace);
  // RenderPass_CubeFace reads back as the number 2.
  EXPECT_EQ(renderer->Settings().RenderPass(), 2);
  renderer->Settings().linearColor = true;
  // Turning on linearColor is enough to make PluginContextFlag answer true.
  EXPECT_TRUE(renderer->Settings().PluginContextFlag());
}

TEST(RendererTest, SetFogReplacesTheFogWithACopy) {
  auto renderer = MakeRenderer();
  const auto before = renderer->FogRef();
  kavo::lumo::lib::Fog fog;
  fog.enabled = true;
  fog.nearDistance = 10.0f;
  fog.farDistance = 90.0f;
  fog.density = 0.25f;
  fog.color = kavo::project::KavoColor(0.1f, 0.2f, 0.3f, 1.0f);
  fog.falloff = kavo::project::CompositionRenderSettings::FogFalloff_ExponentialSquared;
  renderer->SetFog(fog);
  // The pointers must differ, so SetFog installs a new record instead of writing into the one
  // shared before.
  ASSERT_NE(renderer->FogRef(), before);  // holders of the old record keep it
  EXPECT_FALSE(before->enabled);
  fog.density = 1.0f;  // a copy: later changes to the caller's record stay there
  const auto& now = *renderer->FogRef();
  EXPECT_TRUE(now.enabled);
  EXPECT_EQ(now.nearDistance, 10.0f);
  EXPECT_EQ(now.farDistance, 90.0f);
  EXPECT_EQ(now.density, 0.25f);
  EXPECT_EQ(now.color, fog.color);
  EXPECT_EQ(now.falloff, kavo::project::CompositionRenderSettings::FogFalloff_ExponentialSquared);
}

TEST(RendererTest, TextureEnvModeRecords) {
  // Create sets only the mode; the colour starts as opaque white marked not linear, and the value
  // starts at 0.
  auto made = kavo::lumo::lib::TextureEnvMode::Create(3);
  EXPECT_EQ(made->mode, 3);
  EXPECT_EQ(made->color, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false));
  EXPECT_EQ(made->value, 0.0f);
  // Construct overwrites all three fields of an existing record in place.
  kavo::lumo::lib::TextureEnvMode::Construct(*made, 1, kavo::project::KavoColor(0.5f, 0.0f, 0.0f, 0.5f, true), 2.0f);
  EXPECT_EQ(made->mode, 1);
  EXPECT_TRUE(made->color.IsLinear());
  EXPECT_EQ(made->value, 2.0f);
}

TEST(RendererTest, OwnGLContextIsHeldWeakly) {
  auto renderer = MakeRenderer();
  auto context = std::make_shared<kavo::lumo::lib::RendererGLContext>();
  renderer->SetOwnGLContext(context);
  EXPECT_EQ(renderer->OwnGLContext().lock(), context);
  context.reset();
  EXPECT_TRUE(renderer->OwnGLContext().expired());
}

// Without a project or GL members nothing can be drawn: the layer services
// answer their failure codes, the colour services with the record's name
// cleared, the depth service with the record untouched.
TEST(RendererTest, LayerServicesWithoutAProjectAnswerTheirFailureCodes) {
  auto renderer = MakeRenderer();
  // A fixed identifier. The renderer has no project, so this layer cannot be found in any case.
  const zytl::ZyID layer = zytl::ZyID::FromString("0f8fad5b-d9cb-469f-a165-70867728950e");
  struct Case {
    bool aborted;
    int expected;
  } cases[] = {{false, -7}, {true, -13}};
  for (const Case& c : cases) {
    renderer->SetRenderAborted(c.aborted);
    tagKavoTexture record{};
    // A non-zero name lets the test see whether the service clears it.
    record.name = 77;
    EXPECT_EQ(renderer->GetLayerTexture(layer, true, 3, 2, 1, zytl::ZyID(), &record, false), c.expected);
    EXPECT_EQ(record.name, 0u);
  }
  // Clears the flag left on by the last case, so the remaining calls run unaborted.
  renderer->SetRenderAborted(false);
  tagKavoTexture record{};
  record.name = 5;
  EXPECT_EQ(renderer->GetLayerTextureInCurrentComposition(layer, 0, true, 2, 0, &record), -3);
  EXPECT_EQ(record.name, 0u);
  record.name = 5;
  // The depth service fails with -7 too, but leaves the name at 5.
  EXPECT_EQ(renderer->GetLayerDepthTexture(layer, true, 0, 2, 0, &record), -7);
  EXPECT_EQ(record.name, 5u);
  // A null record gives the same -7, so the failure does not depend on having a record to clear.
  EXPECT_EQ(renderer->GetLayerTexture(layer, true, 3, 2, 1, zytl::ZyID(), nullptr, false), -7);
}

// Kinds that are not served answer -4; served kinds need the project, which
// this renderer has not: -3. The record is never touched.
TEST(RendererTest, AssetTexturesOnlyForVideoMediaAndCompositions) {
  auto renderer = MakeRenderer();
  // The builder makes stand-alone assets; the renderer is never given their project.
  kavo::project::testing::ProjectBuilder b;
  struct Case {
    std::shared_ptr<kavo::project::AbstractAsset> asset;
    int expected;
  } cases[] = {
      {nullptr, -4},
      {b.Image(L"still", 64, 32), -4},
      {b.AudioOnly(L"music"), -4},
      {b.Media(L"footage", 64, 32, 25.0, 100), -3},
      {b.Composition(L"comp", 64, 32, 25.0, 100), -3},
  };
  for (const Case& c : cases) {
    tagKavoTexture record{};
    record.name = 9;
    // Whatever the code, the record keeps name 9: neither -4 nor -3 writes to it.
    EXPECT_EQ(renderer->GetAssetTexture(c.asset, 0, 2, &record), c.expected);
    EXPECT_EQ(record.name, 9u);
  }
}

}  // namespace
