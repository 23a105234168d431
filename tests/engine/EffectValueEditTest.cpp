// An application's edit of an effect value, drawn on the next frame: the
// embedding road (a manager, a project with an effect on a layer, one
// renderer), a frame drawn, a value changed through the effect's property
// set (its static value, a key, a key's value), the same frame drawn again
// with a new composition material as the application draws each frame it
// shows, and no cache emptied in between.
#include <GL/glew.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/EditCount.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

namespace lumo = kavo::lumo::lib;

constexpr int kEditW = 16;
constexpr int kEditH = 12;
// The picture's one colour.
constexpr int kEditColour[3] = {200, 100, 50};

struct EditedEffect {
  const char* label;
  const char* plugin;  // as a project names it
  int kinds;           // PluginManager::Load...
  const char* value;
  // The value set between the draws, and the picture's channel c after the
  // effect at value v.
  float first, second;
  double (*channel)(int c, double v);
};

void PrintTo(const EditedEffect& e, std::ostream* out) { *out << e.label; }

// The Tint example: towards (1, 0.5, 0) by "amount".
double Tinted(int c, double v) {
  const double colour[3] = {255, 127.5, 0};
  return kEditColour[c] * (1 - v) + colour[c] * v;
}
// AE Invert: towards the inverse by its Amount, in percent.
double Inverted(int c, double v) { return kEditColour[c] + (255 - 2.0 * kEditColour[c]) * v / 100; }

class EffectValueEdit : public ::testing::TestWithParam<EditedEffect> {
 protected:
  void SetUp() override {
    const EditedEffect& c = GetParam();
    QImage picture(kEditW, kEditH, QImage::Format_ARGB32);
    picture.fill(QColor(kEditColour[0], kEditColour[1], kEditColour[2]));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("picture.png"))));
    auto image = project::ImageAsset::Create(platform::Utf8ToWide(dir.File("picture.png")));
    builder.Get()->Assets().Add(image);
    main = builder.Composition(L"Main", kEditW, kEditH, 25.0, 10);
    layer = builder.Add(main, project::AssetLayer::Create(L"picture", image, 0, 10));
    project::CreateLayerMaterialProperties(*layer->Properties());

    manager = enginetest::MakeManager(nullptr, c.kinds, platform::Utf8ToWide(PENDREL_EXAMPLES_DIR));
    for (const auto& candidate : manager->Plugins())
      if (candidate->ReverseDomainName() == c.plugin && candidate->Type() == project::AbstractPlugin::Type2D)
        plugin = candidate;
    ASSERT_TRUE(plugin) << manager->Log();
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), plugin, manager.get(), layer->ID(),
                                                       layer->ParentCompositionID());
    effect->SetRenderInstance(true);
    effect->Properties()->SetStaticValue(c.value, c.first);
    layer->AddEffect(effect);
    manager->SetCurrentRenderProject(builder.Get(), false);
    manager->SetCurrentUIProject(builder.Get());
    if (plugin->IsOFX()) effect->SetInComposition(true);
    plugin->SetupInstance(effect.get());
    if (plugin->IsOFX()) plugin->NotifySetParent(effect.get());
    setUp = true;

    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kEditW;
    options.surfaceHeight = kEditH;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    renderer->SetProject(builder.Get());
    manager->SetLumoRenderer(renderer);
    manager->SetLumoTextData(renderer->TextData());
  }
  void TearDown() override {
    if (setUp) plugin->ShutdownInstance(effect.get());
    renderer.reset();
  }

  // Frame 0 drawn anew; the colour of its middle pixel.
  std::vector<int> Draw() {
    const int32_t time = main->Settings().FrameToTime(0);
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), 0, time, time, 0, 0, main->Settings().FrameCount(), 0,
        renderer.get(), nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false,
        lumo::NestingChain{});
    EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *renderer, 2), 0);
    const lumo::Canvas& canvas = *renderer->Surface()->CurrentCanvas();
    const auto& texture = *canvas.Texture();
    const auto pixels = ::pendrel::test::ReadTextureRGBA8(canvas.TextureName(), static_cast<int>(texture.Width()),
                                                          static_cast<int>(texture.Height()));
    const auto& p = pixels[static_cast<size_t>(kEditH / 2) * texture.Width() + kEditW / 2];
    return {int{p[0]}, int{p[1]}, int{p[2]}, int{p[3]}};
  }

  void ExpectDrawn(double v) {
    const std::vector<int> drawn = Draw();
    const EditedEffect& c = GetParam();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], c.channel(k, v), 1.0) << "channel " << k << " at " << v;
    EXPECT_EQ(drawn[3], 255);
  }

  ::pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> main;
  std::shared_ptr<project::AssetLayer> layer;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<project::AbstractPlugin> plugin;
  std::shared_ptr<project::EffectInstance> effect;
  std::shared_ptr<lumo::Renderer> renderer;
  bool setUp = false;
};

TEST_P(EffectValueEdit, TheNextFrameShowsTheChangeWithoutEmptyingACache) {
  const EditedEffect& c = GetParam();
  project::PropertyManager& values = *effect->Properties();
  ExpectDrawn(c.first);
  // Drawn again unchanged: the same, and drawing is no edit (the frame
  // drawn stays good).
  const uint64_t edits = project::EditCount();
  ExpectDrawn(c.first);
  EXPECT_EQ(project::EditCount(), edits);
  values.SetStaticValue(c.value, c.second);
  ExpectDrawn(c.second);
  // A key, then a change of that key's value.
  values.KeyFrames(c.value)->Set(0, project::PropertyValue(c.first));
  ExpectDrawn(c.first);
  values.KeyFrames(c.value)->Get(0)->SetValue(project::PropertyValue(c.second));
  ExpectDrawn(c.second);
  // The keys gone: the static value again.
  values.KeyFrames(c.value)->Clear();
  values.SetStaticValue(c.value, c.first);
  ExpectDrawn(c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EffectValueEdit,
    ::testing::Values(EditedEffect{"OpenFX", "net.pendrel.example.tint", PluginManager::LoadOFX, "amount", 0.25f,
                                   0.75f, &Tinted},
                      EditedEffect{"AfterEffects", "com.example.aeinvert", PluginManager::LoadAEList, "1", 20.0f,
                                   90.0f, &Inverted}),
    [](const ::testing::TestParamInfo<EditedEffect>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kavo::pendrel
