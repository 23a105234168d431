/*
 * Checks that a composition refuses any layer that would make it show itself, directly or through
 * the compositions it shows. Also reads the layer and asset fields the scene builder uses: the
 * disabled-layer shadow and reflection flags, the depth layer ID, surface properties and parent
 * links.
 */
#include <memory>

#include <gtest/gtest.h>

#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace {

namespace project = kavo::project;
using project::testing::ProjectBuilder;

// An asset layer over frames 0 to 10 that shows the given composition and is named after it.
std::shared_ptr<project::AssetLayer> NestingLayer(const std::shared_ptr<project::CompositionAsset>& shown) {
  return project::AssetLayer::Create(L"shows " + shown->Name(), shown, 0, 10);
}

// A composition never shows itself, directly or through those it shows.
TEST(CompositionNestingTest, AddLayerRefusesLoops) {
  ProjectBuilder b;
  auto a = b.Composition(L"A", 64, 64, 25.0, 10);
  auto c = b.Composition(L"C", 64, 64, 25.0, 10);
  auto d = b.Composition(L"D", 64, 64, 25.0, 10);
  EXPECT_FALSE(a->AddLayer(NestingLayer(a)));
  EXPECT_TRUE(a->AddLayer(NestingLayer(c)));  // A shows C
  EXPECT_TRUE(c->AddLayer(NestingLayer(d)));  // C shows D
  EXPECT_FALSE(d->AddLayer(NestingLayer(a)));  // D -> A -> C -> D
  // InsertLayer applies the same loop check as AddLayer.
  EXPECT_FALSE(d->InsertLayer(0, NestingLayer(c)));
  // A solid shows no composition, so nothing can loop through it.
  EXPECT_TRUE(d->AddLayer(project::AssetLayer::Create(L"solid", b.Solid(L"s", 4, 4, {}), 0, 10)));
  EXPECT_TRUE(a->AddLayer(NestingLayer(d)));  // shown twice, no loop
  // Only the solid went in; the two refused layers left D's list unchanged.
  EXPECT_EQ(d->LayerCount(), 1u);
}

TEST(CompositionNestingTest, WhatTheSceneBuilderReadsOfLayersAndAssets) {
  ProjectBuilder b;
  auto model = project::Model3DLayer::Create(L"m", 0, 10);
  auto effect = project::Effect3DLayer::Create(L"e", 0, 10);
  // Both 3D layer kinds default the two disabled-layer flags to false.
  for (const project::AbstractLayer* layer : {static_cast<project::AbstractLayer*>(model.get()),
                                              static_cast<project::AbstractLayer*>(effect.get())}) {
    EXPECT_FALSE(project::StaticValueBool(*layer->Properties(), "castShadowsIfLayerDisabled"));
    EXPECT_FALSE(project::StaticValueBool(*layer->Properties(), "castReflectionsIfLayerDisabled"));
  }
  EXPECT_FALSE(model->HasDepthLayer());
  model->SetDepthLayerID(effect->ID());
  EXPECT_TRUE(model->HasDepthLayer());
  EXPECT_EQ(model->DepthLayerID(), effect->ID());
  // The copy constructor keeps the depth layer ID.
  EXPECT_EQ(project::Model3DLayer(*model).DepthLayerID(), effect->ID());

  // The application's kind of asset layer carries the surface properties.
  auto solid = b.Solid(L"s", 4, 4, {});
  // Create with only an asset and a start frame still points the reference at the asset's ID.
  auto made = project::AssetLayer::Create(solid, 0);
  EXPECT_EQ(made->Reference()->AssetID(), solid->ID());
  EXPECT_TRUE(made->Properties()->HasProperty("matAmbient"));
  EXPECT_TRUE(project::StaticValueBool(*made->Properties(), "illuminated"));
  EXPECT_FALSE(made->PromoteLights());
  EXPECT_FALSE(made->IncludeInDepthMap());

  auto comp = b.Composition(L"C", 64, 64, 25.0, 10);
  // SetParentComposition is one-sided: both parent accessors follow it, while the composition's
  // count below stays 0.
  made->SetParentComposition(comp);
  EXPECT_EQ(made->ParentComposition(), comp);
  EXPECT_EQ(made->ParentCompositionID(), comp->ID());
  EXPECT_EQ(comp->LayerCount(), 0u);  // not added to its list
}

}  // namespace
