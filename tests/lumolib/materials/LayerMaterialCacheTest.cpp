/*
 * Checks the layer material cache, which keeps one edit session per renderer settings identifier:
 * the position being edited, the record a lookup returns and the canvases stored during a render.
 * A session starts with BeginEditing or from registered changes. Lookup tells a render where to
 * resume and where to store, and the Store calls then copy the renderer surface's canvases into
 * the record. The fixture takes the cache from a GL renderer's canvas cache and enables it under
 * settings identifier 500. Other tests cover stepping positions back, comparing them and
 * registering changes.
 */
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::LastMaskIndex;
using kavo::lumo::lib::LayerChangeState;
using kavo::lumo::lib::LayerMaterialCache;
using kavo::lumo::lib::LayerStagePosition;
using kavo::lumo::lib::LayerStageRecord;
using kavo::lumo::lib::Renderer;
using kavo::lumo::lib::RendererSettings;
using kavo::project::AbstractLayer;

// Identifiers that differ only in their first part, so 7, 8 and 500 name different layers and
// settings.
zytl::ZyID MakeID(uint32_t n) { return zytl::ZyID(n, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}); }

// An asset layer with the given number of masks, each on an empty motion path; whether a layer has
// masks decides which position comes before its first effect.
std::shared_ptr<AbstractLayer> MakeLayer(uint32_t id, int masks) {
  auto layer = std::make_shared<kavo::project::AssetLayer>(MakeID(id), L"Layer", nullptr, 0, 100);
  for (int i = 0; i < masks; ++i)
    layer->AddMask(std::make_shared<kavo::project::Mask>(std::make_shared<kavo::project::MotionPath>()));
  return layer;
}

LayerStagePosition At(int32_t stage, int32_t index, const std::shared_ptr<AbstractLayer>& layer) {
  LayerStagePosition p;
  p.stage = stage;
  p.index = index;
  p.layer = layer;
  return p;
}

// Bit flags, combined with |, for the stores StoreAll performs.
enum Store { Content = 1, Masked = 2, Stage = 4, Partial = 8 };

class LayerMaterialCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    settings_.settingsId = MakeID(500);
    cache_.SetEnabled(true);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Stores run in a fixed order: content, masked content, stage canvas, partial mask.
  void StoreAll(int stores) {
    if (stores & Content) cache_.StoreContent(settings_, *renderer_);
    if (stores & Masked) cache_.StoreMaskedContent(settings_, *renderer_);
    if (stores & Stage) cache_.StoreStageCanvas(settings_, *renderer_);
    if (stores & Partial) cache_.StorePartialMask(settings_, *renderer_);
  }

  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 32);
  // Declared after renderer_ because it is bound during member initialisation to the cache inside
  // that renderer.
  LayerMaterialCache& cache_ = *renderer_->GetCanvasCache()->GetLayerMaterialCache();
  RendererSettings settings_;
};

// One edit session each: the edit position, then lookups with what each
// render stores after it.
TEST_F(LayerMaterialCacheTest, EachRenderResumesJustBeforeTheElementBeingEdited) {
  // storesAfter holds the flags for what the render following this lookup stores; the other fields
  // are the positions the lookup must return.
  struct Lookup {
    int storesAfter;
    int32_t resumeStage, resumeIndex, storeStage, storeIndex;
  };
  struct Case {
    const char* what;
    int masks;
    int32_t editStage, editIndex;
    std::vector<Lookup> lookups;
  } cases[] = {
      {"effect 3", 1, 4, 3,
       {{Content | Masked | Stage, 0, -1, 4, 2}, {Stage, 4, 2, 4, 2}, {0, 4, 2, 4, 2}}},
      {"mask 0", 2, 2, 0, {{Content | Stage | Masked, 0, -1, 1, -1}, {0, 1, -1, 1, -1}}},
      {"mask 1", 2, 2, 1, {{Content | Stage | Partial | Masked, 0, -1, 2, 0}, {0, 2, 0, 2, 0}}},
      {"effect 0 without masks", 0, 4, 0, {{Content | Stage, 0, -1, 1, -1}, {0, 1, -1, 1, -1}}},
      {"effect 0 with masks", 2, 4, 0, {{Content | Masked | Stage, 0, -1, 3, 0}, {0, 3, 0, 3, 0}}},
      // Nothing stored at the store position: fall back to the masked
      // content, then to the content.
      {"effect 2, only masked kept", 1, 4, 2, {{Content | Masked, 0, -1, 4, 1}, {0, 3, -1, 4, 1}}},
      {"mask 1, only content kept", 2, 2, 1, {{Content, 0, -1, 2, 0}, {0, 1, -1, 2, 0}}},
  };
  // Each case begins a session on a fresh layer 7, then looks up and stores in turn. In "effect 3"
  // the first lookup stores at (4, 2), the position before the edit, with nothing to resume; once
  // the stage canvas is stored, later lookups resume and store at (4, 2). In "effect 2, only
  // masked kept" nothing lands at (4, 1), so the second lookup falls back to resuming at (3, -1).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = MakeLayer(7, c.masks);
    cache_.BeginEditing(settings_, At(c.editStage, c.editIndex, layer));
    for (size_t i = 0; i < c.lookups.size(); ++i) {
      SCOPED_TRACE(i);
      const Lookup& l = c.lookups[i];
      // Held as a const copy, so the expectations see the record as it was at lookup time.
      const LayerStageRecord record = cache_.Lookup(settings_, layer->ID());
      EXPECT_EQ(record.resume.stage, l.resumeStage);
      EXPECT_EQ(record.resume.index, l.resumeIndex);
      EXPECT_EQ(record.store.stage, l.storeStage);
      EXPECT_EQ(record.store.index, l.storeIndex);
      EXPECT_EQ(LayerStageRecord::LayerID(record), layer->ID());
      // Whenever a resume stage is given, a canvas to resume from comes with it.
      if (l.resumeStage != 0) {
        EXPECT_TRUE(LayerStageRecord::ResumeCanvas(record));
      }
      StoreAll(l.storesAfter);
    }
  }
}

TEST_F(LayerMaterialCacheTest, ResumingFromTheStoredEffectOutputUsesItsPicture) {
  auto layer = MakeLayer(7, 1);
  cache_.BeginEditing(settings_, At(4, 3, layer));
  cache_.Lookup(settings_, layer->ID());
  StoreAll(Content | Masked | Stage);
  const LayerStageRecord record = cache_.Lookup(settings_, layer->ID());
  // The second lookup resumes from the stage canvas the first render stored, and GetContent hands
  // back the same content item as the record.
  ASSERT_TRUE(record.stageCanvas && record.stageCanvas->canvas);
  EXPECT_EQ(LayerStageRecord::ResumeCanvas(record), record.stageCanvas);
  EXPECT_EQ(cache_.GetContent(settings_), record.contentCanvas);
  // Copies, not the surface's canvases.
  EXPECT_NE(record.stageCanvas->canvas, renderer_->Surface()->ActiveCanvas());
  EXPECT_NE(record.stageCanvas->canvas->Texture(), renderer_->Surface()->ActiveCanvas()->Texture());
}

TEST_F(LayerMaterialCacheTest, ALookupForAnotherLayerIsFreshAndLeavesTheRecord) {
  auto layer = MakeLayer(7, 0);
  auto other = MakeLayer(8, 0);
  cache_.BeginEditing(settings_, At(4, 1, layer));
  cache_.Lookup(settings_, layer->ID());
  StoreAll(Content | Stage);

  // A lookup for layer 8 during layer 7's session resumes and stores nothing, carries an empty
  // stage canvas item and no content, and leaves the session record alone.
  const LayerStageRecord fresh = cache_.Lookup(settings_, other->ID());
  EXPECT_EQ(fresh.resume.stage, 0);
  EXPECT_EQ(fresh.store.stage, 0);
  EXPECT_TRUE(fresh.stageCanvas);
  EXPECT_FALSE(fresh.stageCanvas->canvas);
  EXPECT_FALSE(fresh.contentCanvas);

  const LayerStageRecord* kept = cache_.Record(settings_);
  ASSERT_TRUE(kept);
  // The kept record stores at (4, 0), the position before effect 1 on a layer without masks.
  EXPECT_EQ(kept->store.stage, 4);
  EXPECT_EQ(kept->store.index, 0);
  EXPECT_TRUE(kept->contentCanvas);
  EXPECT_TRUE(kept->stageCanvas);

  // A record whose layer has gone is about no layer.
  cache_.BeginEditing(settings_, At(4, 1, other));
  // The position holds the layer weakly: once the last shared pointer is gone, the record's layer
  // identifier is empty and a lookup by the old identifier resumes nothing.
  other.reset();
  EXPECT_EQ(LayerStageRecord::LayerID(*cache_.Record(settings_)), zytl::ZyID());
  EXPECT_EQ(cache_.Lookup(settings_, MakeID(8)).resume.stage, 0);
}

TEST_F(LayerMaterialCacheTest, StoringWhileDisabledOrWithoutARecordDoesNothing) {
  // With no session for these settings, every store is dropped.
  StoreAll(Content | Masked | Stage | Partial);  // no record
  EXPECT_FALSE(cache_.Record(settings_));
  EXPECT_FALSE(cache_.GetContent(settings_));

  auto layer = MakeLayer(7, 0);
  cache_.BeginEditing(settings_, At(4, 0, layer));
  // Disabling after BeginEditing keeps the record but drops the stores, and lookups return a fresh
  // record.
  cache_.SetEnabled(false);
  StoreAll(Content | Masked | Stage | Partial);
  const LayerStageRecord* record = cache_.Record(settings_);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->contentCanvas);
  EXPECT_FALSE(record->maskedCanvas);
  EXPECT_FALSE(record->partialMaskCanvas);
  EXPECT_FALSE(record->stageCanvas->canvas);
  EXPECT_EQ(cache_.Lookup(settings_, layer->ID()).store.stage, 0);  // disabled: fresh

  // Another settings identifier has no record either.
  cache_.SetEnabled(true);
  // A copy under identifier 501 has no session, so storing under it keeps nothing under either
  // identifier.
  RendererSettings other = settings_;
  other.settingsId = MakeID(501);
  cache_.StoreContent(other, *renderer_);
  EXPECT_FALSE(cache_.GetContent(other));
  EXPECT_FALSE(cache_.GetContent(settings_));
}

TEST_F(LayerMaterialCacheTest, PositionsStepBackAndCompareOnOneLayer) {
  auto masked = MakeLayer(7, 2);
  auto plain = MakeLayer(8, 0);
  struct Case {
    LayerStagePosition from;
    int32_t stage, index;
  } cases[] = {
      {At(0, -1, plain), 0, -1}, {At(1, -1, plain), 0, -1}, {At(2, 1, masked), 2, 0},
      {At(2, 0, masked), 1, -1}, {At(3, -1, masked), 3, -1}, {At(4, 2, plain), 4, 1},
      {At(4, 0, masked), 3, 0},  {At(4, 0, plain), 1, -1},
  };
  // Previous steps back one element. An effect index drops by one; effect 0 goes to (3, 0) on a
  // layer with masks and to (1, -1) without; mask 1 goes to mask 0 and mask 0 to (1, -1). (0, -1)
  // and (1, -1) both give (0, -1), (3, -1) stays where it is, and the layer is kept.
  for (const Case& c : cases) {
    const LayerStagePosition p = LayerStagePosition::Previous(c.from);
    EXPECT_EQ(p.stage, c.stage) << c.from.stage << "," << c.from.index;
    EXPECT_EQ(p.index, c.index) << c.from.stage << "," << c.from.index;
    EXPECT_EQ(p.layer.lock(), c.from.layer.lock());
  }
  // IsBefore needs both positions on the same live layer; an earlier stage comes first, and within
  // stage 4 a lower index comes before a higher one.
  EXPECT_TRUE(LayerStagePosition::IsBefore(At(1, -1, masked), At(2, 0, masked)));
  EXPECT_TRUE(LayerStagePosition::IsBefore(At(4, 1, masked), At(4, 2, masked)));
  EXPECT_FALSE(LayerStagePosition::IsBefore(At(1, -5, masked), At(1, 0, masked)));  // index counts above 1 only
  EXPECT_FALSE(LayerStagePosition::IsBefore(At(1, -1, masked), At(2, 0, plain)));   // other layer
  EXPECT_FALSE(LayerStagePosition::IsBefore(At(1, -1, nullptr), At(2, 0, masked)));

  // LastMaskIndex is the mask count less one, and -1 for a layer without masks or a light layer.
  EXPECT_EQ(LastMaskIndex(masked), 1);
  EXPECT_EQ(LastMaskIndex(plain), -1);
  EXPECT_EQ(LastMaskIndex(std::make_shared<kavo::project::LightLayer>(MakeID(9), L"Light", 0, 10)), -1);
}

TEST_F(LayerMaterialCacheTest, RegisteredChangesGiveTheEditPosition) {
  auto layer = MakeLayer(7, 3);
  // With nothing registered, the edit position is stage 0.
  EXPECT_EQ(cache_.EditPositionFromChanges(settings_, layer).stage, 0);
  LayerChangeState effects;
  effects.layer = layer;
  effects.effectsChanged = true;
  effects.firstChangedEffect = 2;
  // An effects change starting at effect 2 gives the edit position (4, 2).
  cache_.RegisterChange(settings_, effects);
  LayerStagePosition edit = cache_.EditPositionFromChanges(settings_, layer);
  EXPECT_EQ(edit.stage, 4);
  EXPECT_EQ(edit.index, 2);
  LayerChangeState masks;
  masks.layer = layer;
  masks.masksChanged = true;
  masks.firstChangedMask = 1;
  // A later mask change starting at mask 1 moves the edit to (2, 1), ahead of the effects; a
  // session begun there stores at stage 2, on the mask before it.
  cache_.RegisterChange(settings_, masks);
  edit = cache_.EditPositionFromChanges(settings_, layer);
  EXPECT_EQ(edit.stage, 2);
  EXPECT_EQ(edit.index, 1);
  cache_.BeginEditing(settings_, edit);
  EXPECT_EQ(cache_.Lookup(settings_, layer->ID()).store.stage, 2);

  // Clear drops both the sessions and the registered changes.
  cache_.Clear();
  EXPECT_FALSE(cache_.Record(settings_));
  EXPECT_TRUE(cache_.ChangeList(settings_).empty());
}

}  // namespace

namespace {

// BeginEditingLayerElement takes an explicit stage and index or, without them, the position from
// registered changes; when neither gives a position it returns false and opens no session.
TEST_F(LayerMaterialCacheTest, TheApplicationStartsAnEditSession) {
  auto layer = MakeLayer(7, 1);
  // The renderer's settings take the fixture's identifier so the session it opens is the one
  // cache_ looks up.
  renderer_->Settings().settingsId = settings_.settingsId;
  EXPECT_FALSE(kavo::lumo::BeginEditingLayerElement(*renderer_, layer));  // nothing registered
  EXPECT_FALSE(cache_.Record(settings_));
  ASSERT_TRUE(kavo::lumo::BeginEditingLayerElement(*renderer_, layer, 4, 1));
  // Editing effect 1 stores at effect 0.
  EXPECT_EQ(cache_.Lookup(settings_, layer->ID()).store.index, 0);

  LayerChangeState masks;
  masks.layer = layer;
  masks.masksChanged = true;
  masks.firstChangedMask = 0;
  cache_.RegisterChange(settings_, masks);
  ASSERT_TRUE(kavo::lumo::BeginEditingLayerElement(*renderer_, layer));
  // The registered mask change, starting at mask 0, sets the edit to stage 2, and the store moves
  // back to stage 1.
  EXPECT_EQ(cache_.Record(settings_)->edit.stage, 2);
  EXPECT_EQ(cache_.Lookup(settings_, layer->ID()).store.stage, 1);
}

}  // namespace
