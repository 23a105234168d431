#pragma once
// Puts a world's effect instance on a layer of a composition whose pixel
// aspect ratio is `ratio`: a grade layer when positions are stored
// corrected for it (`applies`), else a layer showing an image of that
// ratio.
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/ParamWorld.h"

namespace kavo::pendrel::ofxtest {

inline void UsePixelAspect(ParamWorld& world, double ratio, bool applies) {
  project::testing::ProjectBuilder builder;
  auto composition = builder.Composition(L"Main", 1920, 1080, 25, 100);
  std::shared_ptr<project::AbstractLayer> layer;
  if (applies) {
    composition->Settings().SetPixelAspectRatio(ratio);
    layer = builder.Add(composition, project::GradeLayer::Create(L"grade", 0, 100, 1920, 1080));
  } else {
    auto image = builder.Image(L"still", 720, 576);
    image->SetPixelAspectRatio(ratio);
    layer = builder.Add(composition, project::AssetLayer::Create(L"still", image, 0, 100));
  }
  world.effect->SetParentID(layer->ID());
  world.effect->SetParentTimelineID(composition->ID());
  world.manager.currentProject = builder.Get();
}

}  // namespace kavo::pendrel::ofxtest
