/*
 * Checks the dimension mode of layers. Text layers start flat until Set3D(true) makes them 3D
 * planes, and 3D effect layers start as planes. A mode set on a model layer survives copying, and
 * SetDimensionMode overrides the mode that Set3D gave.
 */
#include <gtest/gtest.h>

#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"

namespace kavo::project {
namespace {

TEST(LayerDimensionModeTest, ThreeDLayersArePlanesUntilToldOtherwiseAndCopiesKeepTheMode) {
  auto text = TextLayer::Create(L"t", 0, 10, nullptr);
  EXPECT_EQ(text->DimensionMode(), DimensionFlat);
  text->Set3D(true);
  EXPECT_EQ(text->DimensionMode(), DimensionPlane3D);
  EXPECT_EQ(Effect3DLayer::Create(L"e", 0, 10)->DimensionMode(), DimensionPlane3D);

  auto model = Model3DLayer::Create(L"m", 0, 10);
  model->SetDimensionMode(DimensionUnrolled);
  EXPECT_EQ(model->DimensionMode(), DimensionUnrolled);
  EXPECT_EQ(Model3DLayer(*model).DimensionMode(), DimensionUnrolled);
  text->SetDimensionMode(DimensionFlat);
  EXPECT_EQ(text->DimensionMode(), DimensionFlat);  // a set mode holds whatever Is3D says
}

}  // namespace
}  // namespace kavo::project
