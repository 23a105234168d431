// Scenes of projects built in code, which no reader has bounded: nesting
// deeper than the limit is refused with an exception naming the
// composition (never a stack overflow), a composition shown along many
// paths is built once per frame, and unrolled nesting, which cannot be
// shared, is refused past a bound on the scenes one frame builds.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/scene/SceneBuildScope.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

// Compositions "n0" ... each showing the next through `paths` layers (the
// last shows a solid); the first is returned.
std::shared_ptr<project::CompositionAsset> NestingScaleProject(project::testing::ProjectBuilder& builder,
                                                               int levels, int paths, int dimension) {
  auto solid = builder.Solid(L"s", 8, 8, project::KavoColor(1, 0, 1, 1));
  std::vector<std::shared_ptr<project::CompositionAsset>> all;
  for (int i = 0; i < levels; ++i)
    all.push_back(builder.Composition(L"n" + std::to_wstring(i), 32, 32, 25.0, 10));
  // Outermost first: each layer is added while the composition it shows is
  // empty, so that the loop check of AddLayer walks nothing.
  for (int i = 0; i < levels; ++i) {
    const bool last = i + 1 == levels;
    for (int k = 0; k < (last ? 1 : paths); ++k) {
      auto layer = project::AssetLayer::Create(
          L"l", last ? std::static_pointer_cast<project::AbstractAsset>(solid) : all[i + 1], 0, 10);
      project::CreateLayerMaterialProperties(*layer->Properties());
      if (!last) layer->SetDimensionMode(dimension);
      builder.Add(all[i], layer);
    }
  }
  return all.front();
}

std::shared_ptr<lumo::CompositionLayerMaterial> NestingScaleMaterial(
    project::testing::ProjectBuilder& builder, const std::shared_ptr<project::CompositionAsset>& composition) {
  return std::make_shared<lumo::CompositionLayerMaterial>(
      zytl::ZyID(), composition, builder.Get(), 0, 0, 0, 0, 0, 10, 0, nullptr, nullptr, lumo::CreateMaskDataList(),
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
}

double NestingScaleSeconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(CompositionNestingScale, DeepNestingIsRefusedNamingTheComposition) {
  const int limit = static_cast<int>(project::kMaxCompositionNesting);
  for (const int dimension : {project::DimensionFlat, project::DimensionUnrolled}) {
    SCOPED_TRACE(dimension);
    {
      project::testing::ProjectBuilder builder;
      EXPECT_NO_THROW(NestingScaleMaterial(builder, NestingScaleProject(builder, limit, 1, dimension)));
    }
    for (const int levels : {limit + 1, 5000}) {
      SCOPED_TRACE(levels);
      project::testing::ProjectBuilder builder;
      const auto top = NestingScaleProject(builder, levels, 1, dimension);
      try {
        NestingScaleMaterial(builder, top);
        ADD_FAILURE() << "built";
      } catch (const std::runtime_error& e) {
        // The first composition past the limit.
        EXPECT_NE(std::string(e.what()).find("composition 'n" + std::to_string(limit) + "'"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(std::to_string(limit)), std::string::npos) << e.what();
      }
      // Nothing of the refused build is left to the next one.
      project::testing::ProjectBuilder small;
      EXPECT_NO_THROW(NestingScaleMaterial(small, NestingScaleProject(small, 3, 1, dimension)));
    }
  }
}

TEST(CompositionNestingScale, ACompositionShownAlongManyPathsIsBuiltOnce) {
  project::testing::ProjectBuilder builder;
  const auto top = NestingScaleProject(builder, 60, 2, project::DimensionFlat);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(NestingScaleMaterial(builder, top));
  EXPECT_LT(NestingScaleSeconds(start), 10.0);
}

TEST(CompositionNestingScale, UnrolledNestingAlongTooManyPathsIsRefused) {
  {
    // 2^10 paths: drawn.
    project::testing::ProjectBuilder builder;
    EXPECT_NO_THROW(NestingScaleMaterial(builder, NestingScaleProject(builder, 10, 2, project::DimensionUnrolled)));
  }
  project::testing::ProjectBuilder builder;
  const auto top = NestingScaleProject(builder, 40, 2, project::DimensionUnrolled);
  const auto start = std::chrono::steady_clock::now();
  try {
    NestingScaleMaterial(builder, top);
    ADD_FAILURE() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(lumo::kMaxNestedScenesPerBuild)), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("composition 'n"), std::string::npos) << e.what();
  }
  EXPECT_LT(NestingScaleSeconds(start), 30.0);
}

// The bound counts nested scenes: exactly kMaxNestedScenesPerBuild of them
// (one composition shown unrolled by as many layers, each built apart) are
// drawn, one more is refused; the outermost composition is not one of them.
TEST(CompositionNestingScale, TheSceneBoundCountsNestedScenesOnly) {
  const int limit = static_cast<int>(lumo::kMaxNestedScenesPerBuild);
  for (const int layers : {limit, limit + 1}) {
    SCOPED_TRACE(layers);
    project::testing::ProjectBuilder builder;
    auto solid = builder.Solid(L"s", 8, 8, project::KavoColor(1, 0, 1, 1));
    auto top = builder.Composition(L"top", 32, 32, 25.0, 10);
    auto leaf = builder.Composition(L"leaf", 32, 32, 25.0, 10);
    auto shown = project::AssetLayer::Create(L"l", solid, 0, 10);
    project::CreateLayerMaterialProperties(*shown->Properties());
    builder.Add(leaf, shown);
    for (int k = 0; k < layers; ++k) {
      auto layer = project::AssetLayer::Create(L"l", leaf, 0, 10);
      project::CreateLayerMaterialProperties(*layer->Properties());
      layer->SetDimensionMode(project::DimensionUnrolled);
      builder.Add(top, layer);
    }
    try {
      NestingScaleMaterial(builder, top);
      EXPECT_EQ(layers, limit);
    } catch (const lumo::SceneBuildRefused& e) {
      EXPECT_EQ(layers, limit + 1) << e.what();
      EXPECT_NE(std::string(e.what()).find("composition 'leaf' would take more than " + std::to_string(limit)),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
