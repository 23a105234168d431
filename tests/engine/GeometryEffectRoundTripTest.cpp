// A text box's geometry through a native geometry effect loaded by the
// manager: the example hands its input back unchanged (an outlined text's
// bands nested at its stroke location), a variant moves the vertices,
// another never answers.
#include <gtest/gtest.h>

#include <cmath>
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

// The renderer gets only the DejaVu test text data, which BuildTextBoxGeometry reads to lay out
// the glyphs; both tests build their input geometry from it.
std::shared_ptr<lumo::lib::Renderer> RoundTripRenderer() {
  auto renderer = std::make_shared<lumo::lib::Renderer>(nullptr, nullptr);
  renderer->SetTextData(enginetest::DejaVuTextData());
  return renderer;
}

// Lays out "Ag" at size 30 in DejaVu Sans with no extra options; the first test requires exactly
// two parts from it before sending it through any effect.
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
  // Each call makes a fresh manager that loads native plug-ins from `folder`, so one folder's
  // effects never leak into another's run.
  auto manager = enginetest::MakeManager(nullptr, PluginManager::LoadNative, platform::Utf8ToWide(folder));
  std::shared_ptr<project::AbstractPluginGeometry> effect;
  // If several plug-ins are named "Geometry Pass", the last one found wins; a plug-in of that name
  // that is not a geometry effect leaves a null pointer.
  for (const auto& plugin : manager->FindPluginsByType(project::AbstractPlugin::TypeGeometry))
    if (plugin->Name() == L"Geometry Pass") effect = std::dynamic_pointer_cast<project::AbstractPluginGeometry>(plugin);
  EXPECT_NE(effect, nullptr) << folder;
  TextBoxGeometry output;
  // With no effect the output is still returned default-built, so the caller's ASSERTs on `built`
  // and `parts` fail instead of dereferencing null.
  if (!effect) return output;
  auto instance = enginetest::MakeInstance(manager.get());
  tagKavoGeometryMC* record = input.BuildNativeView().get();
  record->frame = 12;
  // `call` ties the native record to `output` while ProcessGeometry runs; whatever the effect
  // hands back is read from `output`, so both must outlive the call.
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
    // Compares bytes, not float values, so the pass must return each vertex bit for bit, with no
    // recomputation however small.
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof a.vertices[0]), 0);
    EXPECT_EQ(a.polygons, b.polygons);
    EXPECT_EQ(a.polygonFlags, b.polygonFlags);
    EXPECT_EQ(a.polygonMaterials, b.polygonMaterials);
    EXPECT_EQ(a.polygonBackMaterials, b.polygonBackMaterials);
    // Compares the first 64 bytes of each transform the same way, so a part's placement must
    // survive unchanged as well.
    EXPECT_EQ(std::memcmp(a.transform.Data(), b.transform.Data(), 64), 0);
  }

  // The lift variant must keep the polygons as they are and raise every vertex's y by exactly
  // 1.0f; float equality holds only if it adds nothing else.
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
  // An effect that never answers leaves `built` at 0 and no parts, the same as the default output.
  EXPECT_EQ(silent.built, 0);
  EXPECT_TRUE(silent.parts.empty());
}

// The largest polygon area of material `material` in `part`.
double LargestArea(const GeometryPart& part, int32_t material) {
  // Uses the shoelace formula; e.g. the square (0,0),(1,0),(1,1),(0,1) sums to 0+1+1+0 = 2, halved
  // to 1. The absolute value makes either winding count. Polygons of other materials are skipped,
  // so with no match the result is 0.
  double largest = 0.0;
  for (size_t p = 0; p < part.polygons.size(); ++p) {
    if (part.polygonMaterials[p] != material) continue;
    const auto& polygon = part.polygons[p];
    double area = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
      const auto& a = part.vertices[static_cast<size_t>(polygon[i])].position;
      const auto& b = part.vertices[static_cast<size_t>(polygon[(i + 1) % polygon.size()])].position;
      area += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
    }
    largest = std::max(largest, std::abs(area) * 0.5);
  }
  return largest;
}

// An outlined "O" handed to the pass: under the text (location 0) the fill
// keeps the glyph's size and the 4 px band lies all outside it; centred over
// the edge (2) the band reaches half as far and the fill shrinks under it,
// as the flat drawing shows them.
TEST(GeometryEffectRoundTrip, OutlinedTextReachesThePassNestedAtItsStrokeLocation) {
  auto renderer = RoundTripRenderer();
  // Indexed by the stroke location itself, so slots 0 and 2 are filled and slot 1 stays unused.
  double fillArea[3] = {}, bandArea[3] = {};
  for (int32_t location : {0, 2}) {
    SCOPED_TRACE(location);
    auto format = project::TextTokenFormat::Create(60, L"DejaVu Sans");
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    format->SetColor(project::KavoColor(0.0f, 0.0f, 1.0f, 1.0f));
    format->SetOutlines({{4.0f, project::KavoColor(1.0f, 0.0f, 0.0f, 1.0f)}});
    format->SetStroke(static_cast<project::TextTokenFormat::StrokeLocation>(location));
    TextBoxGeometry input;
    lumo::lib::BuildTextBoxGeometry(input, *renderer, project::TextBox::FromText(L"O", format), {}, 0, 0);
    ASSERT_EQ(input.parts.size(), 1u);
    int32_t fill = -1, band = -1;
    // Materials are told apart by their first colour: blue marks the fill, red the 4 px outline
    // band. Either index stays -1 if no material matches, which the ASSERTs below catch.
    for (size_t m = 0; m < input.materials.size(); ++m) {
      const auto& c = input.materials[m]->colors.at(0);
      if (c.b == 1.0f) fill = static_cast<int32_t>(m);
      if (c.r == 1.0f) band = static_cast<int32_t>(m);
    }
    ASSERT_GE(fill, 0);
    ASSERT_GE(band, 0);
    const TextBoxGeometry passed = RoundTripThrough(PENDREL_EXAMPLES_DIR, input);
    ASSERT_EQ(passed.parts.size(), 1u);
    fillArea[location] = LargestArea(passed.parts[0], fill);
    bandArea[location] = LargestArea(passed.parts[0], band);
    // At both locations the outline band is larger than the fill it surrounds.
    EXPECT_GT(bandArea[location], fillArea[location]);
  }
  // Centring the band on the edge must shrink the fill by more than 5% and the band by more than
  // 3%, compared with location 0.
  EXPECT_LT(fillArea[2], fillArea[0] * 0.95);
  EXPECT_LT(bandArea[2], bandArea[0] * 0.97);
}

}  // namespace
}  // namespace kavo::pendrel
