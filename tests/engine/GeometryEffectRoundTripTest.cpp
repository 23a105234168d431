// A text box's geometry through a native geometry effect loaded by the
// manager: the example hands its input back unchanged, a variant moves the
// vertices, another never answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/manager/PluginManager.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/text/TextBox.h"
#include "tests/engine/support/DejaVuTextData.h"
#include "tests/engine/support/EngineFixtures.h"

namespace kavo::pendrel {
namespace {

using lumo::lib::GeometryPart;
using lumo::lib::TextBoxGeometry;

std::shared_ptr<lumo::lib::Renderer> RoundTripRenderer() {
  auto renderer = std::make_shared<lumo::lib::Renderer>(nullptr, nullptr);
  renderer->SetTextData(enginetest::DejaVuTextData());
  return renderer;
}

TextBoxGeometry RoundTripInput(lumo::lib::Renderer& renderer) {
  auto format = project::TextTokenFormat::Create(30, L"DejaVu Sans");
  format->SetPostScriptName(L"DejaVuSans");
  format->SetFullName(L"DejaVu Sans");
  TextBoxGeometry geometry;
  lumo::lib::BuildTextBoxGeometry(geometry, renderer, project::TextBox::FromText(L"Ag", format), {}, 0, 0);
  return geometry;
}

// Runs the geometry effect named "Geometry Pass" found in `folder` on
// `input`; what it handed back.
TextBoxGeometry RoundTripThrough(const std::string& folder, TextBoxGeometry& input) {
  auto manager = enginetest::MakeManager(nullptr, PluginManager::LoadNative, platform::Utf8ToWide(folder));
  std::shared_ptr<project::AbstractPluginGeometry> effect;
  for (const auto& plugin : manager->FindPluginsByType(project::AbstractPlugin::TypeGeometry))
    if (plugin->Name() == L"Geometry Pass") effect = std::dynamic_pointer_cast<project::AbstractPluginGeometry>(plugin);
  EXPECT_NE(effect, nullptr) << folder;
  TextBoxGeometry output;
  if (!effect) return output;
  auto instance = enginetest::MakeInstance(manager.get());
  tagKavoGeometryMC* record = input.BuildNativeView().get();
  record->frame = 12;
  lumo::lib::PluginGeometryCall call(record, &output);
  EXPECT_EQ(effect->ProcessGeometry(instance.get(), record), 0);
  return output;
}

TEST(GeometryEffectRoundTrip, ThePassGivesBackEqualPartsAndVariantsTheirOwn) {
  auto renderer = RoundTripRenderer();
  TextBoxGeometry input = RoundTripInput(*renderer);
  ASSERT_EQ(input.parts.size(), 2u);

  const TextBoxGeometry same = RoundTripThrough(PENDREL_EXAMPLES_DIR, input);
  ASSERT_EQ(same.built, 1);
  ASSERT_EQ(same.parts.size(), input.parts.size());
  for (size_t i = 0; i < input.parts.size(); ++i) {
    const GeometryPart& a = input.parts[i];
    const GeometryPart& b = same.parts[i];
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof a.vertices[0]), 0);
    EXPECT_EQ(a.polygons, b.polygons);
    EXPECT_EQ(a.polygonFlags, b.polygonFlags);
    EXPECT_EQ(a.polygonMaterials, b.polygonMaterials);
    EXPECT_EQ(a.polygonBackMaterials, b.polygonBackMaterials);
    EXPECT_EQ(std::memcmp(a.transform.Data(), b.transform.Data(), 64), 0);
  }

  const TextBoxGeometry lifted = RoundTripThrough(std::string(PENDREL_TESTPLUGINS_DIR) + "/geometrypass_lift", input);
  ASSERT_EQ(lifted.parts.size(), input.parts.size());
  for (size_t i = 0; i < input.parts.size(); ++i) {
    ASSERT_EQ(lifted.parts[i].vertices.size(), input.parts[i].vertices.size());
    for (size_t k = 0; k < input.parts[i].vertices.size(); ++k)
      EXPECT_EQ(lifted.parts[i].vertices[k].position[1], input.parts[i].vertices[k].position[1] + 1.0f);
    EXPECT_EQ(lifted.parts[i].polygons, input.parts[i].polygons);
  }

  const TextBoxGeometry silent =
      RoundTripThrough(std::string(PENDREL_TESTPLUGINS_DIR) + "/geometrypass_silent", input);
  EXPECT_EQ(silent.built, 0);
  EXPECT_TRUE(silent.parts.empty());
}

}  // namespace
}  // namespace kavo::pendrel
