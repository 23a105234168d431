// Masks as a native plug-in sees them: the test plug-in calls the mask
// callbacks through its own host table from inside a "Notify" call, over
// the stand-in's sample project (25 fps; the child layer starts at frame
// 20, 800 ms).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeManager;
using enginetest::Probe;
using project::AbstractLayer;
using project::EffectInstance;
using project::Point2D;
using project::Vector2D;

using MaskBody = std::function<void(KavoHost*, const tagKavoAPI&)>;


// True when all n bytes equal value, and also when n is 0. The tests fill records with 0xAB or
// 0xCD first, so a match means the host wrote nothing there.
bool AllBytes(const void* p, size_t n, uint8_t value) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t k = 0; k < n; ++k)
    if (b[k] != value) return false;
  return true;
}

// Each test gets a fresh sample project whose child layer holds a three-point mask and an
// invisible empty mask. The test plug-in's effect sits on that child inside the main composition.
class HostMasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Child: a linear corner, a smooth point, a linear point; rotation 0
    // at local 0 ms and 180 degrees at 100 ms, scale (2, 1), position
    // (5, 7).
    auto path = std::make_shared<project::MotionPath>();
    // A point with no handles; its handles come back equal to its own placed position.
    path->AddPoint(std::make_shared<project::PathPoint>(Point2D{10, 0}));
    // As the expected values show, {3, 1} is the left handle's offset from the point and {-2, 4}
    // the right one's.
    path->AddPoint(std::make_shared<project::PathPoint>(Point2D{0, 10}, Vector2D{3, 1}, Vector2D{-2, 4}, false));
    path->AddPoint(std::make_shared<project::PathPoint>(Point2D{-4, -6}));
    // An open path is reported as isClosed 0.
    path->SetClosed(false);
    shape_ = std::make_shared<project::Mask>(path);
    auto& p = *shape_->Properties();
    p.SetStaticValue("position", Point2D(5.0f, 7.0f));
    p.SetStaticValue("scale", Vector2D(2.0f, 1.0f));
    p.KeyFrames("rotation")->Set(0, 0.0f);
    p.KeyFrames("rotation")->Set(100, 180.0f);
    // An empty, invisible mask at index 1: it reports 0 points and isVisible 0, yet it is still
    // counted.
    hidden_ = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
    hidden_->SetVisible(false);
    s_.child->AddMask(shape_);
    s_.child->AddMask(hidden_);
    // Cameras have no masks, whatever the project holds.
    s_.camera->AddMask(std::make_shared<project::Mask>(path));

    // The callbacks must hold the project before the manager is made from them; then the probe
    // wraps the test plug-in and an effect instance of it is attached to the child layer.
    callbacks_.SetProject(s_.project);
    manager_ = MakeManager(&callbacks_);
    manager_->SetCurrentUIProject(s_.project);
    plugin_ = probe_.Wrap(manager_.get());
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
    effect_ = std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindEffect, project::NewObjectID(),
                                               plugin_, manager_.get(), s_.child->ID(), s_.main->ID());
  }
  // Clears the callbacks' project, then releases the effect before the project is replaced and the
  // plug-in file and plug-in are released.
  void TearDown() override {
    callbacks_.SetProject(nullptr);
    effect_.reset();
    s_ = project::testing::SampleProject();
    file_.reset();
    plugin_.reset();
  }

  // Runs body once from inside the plug-in's render message. The render context is zeroed, and its
  // renderer field points at a pointer to renderer_. The assertion fails the test if the hook
  // never ran, but it only returns from this helper.
  void InPlugin(const MaskBody& body) {
    enginetest::NotifyHookRun run{KAVO_MSG_RENDER, body};
    auto hook = probe_.SetNotifyHook(enginetest::RunNotifyHookOnce, &run);
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    lumo::lib::Renderer* slot = &renderer_;
    rc.renderer = &slot;
    file_->Render(effect_.get(), RenderContext2D, &rc, 0, true, &renderer_, PluginFile::LayerChain());
    ASSERT_TRUE(run.ran);
  }

  // Layers are named to the callbacks by their ID string.
  static std::string Ref(const std::shared_ptr<AbstractLayer>& layer) { return layer->ID().ToString(); }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  std::shared_ptr<project::Mask> shape_;
  std::shared_ptr<project::Mask> hidden_;
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
  std::shared_ptr<EffectInstance> effect_;
  lumo::lib::Renderer renderer_{nullptr, nullptr};
};

// GetNumberOfMasks counts the hidden mask even with the ":IgnoreInvisible" suffix.
TEST_F(HostMasksTest, APlugInReadsTheLayersMasksAndTheirPlacedPoints) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string child = Ref(s_.child);
    EXPECT_EQ(api.GetNumberOfMasks(h, child.c_str()), 2);
    EXPECT_EQ(api.GetNumberOfMasks(h, (child + ":IgnoreInvisible").c_str()), 2);
    tagMaskInfo info;
    // The 0xAB fill lets the reserved fields reading 0 prove that the host cleared them.
    std::memset(&info, 0xAB, sizeof info);
    api.GetMaskInfo(h, child.c_str(), 0, &info);
    EXPECT_EQ(info.numPoints, 3);
    EXPECT_EQ(info.isClosed, 0);
    EXPECT_EQ(info.isVisible, 1);
    EXPECT_EQ(info.reserved0[0], 0);
    EXPECT_EQ(info.reserved0[1], 0);
    api.GetMaskInfo(h, child.c_str(), 1, &info);
    EXPECT_EQ(info.numPoints, 0);
    EXPECT_EQ(info.isVisible, 0);

    // Composition time 850 ms is the layer's 50 ms: a quarter turn. A point
    // (x, y) lands at (5 - y, 7 + 2x).
    tagMaskPoint points[4];
    std::memset(points, 0xCD, sizeof points);
    // The rotation goes from 0 to 180 degrees over 100 ms, so at 50 ms it is 90. Scaling by (2,
    // 1), turning and moving by (5, 7) maps (10, 0) to (5, 27), (0, 10) to (-5, 7) and (-4, -6) to
    // (11, -1). Four records are offered for three points.
    api.GetMaskPoints(h, child.c_str(), 850, 0, 4, points);
    struct Want {
      float x, y;
      uint8_t linear;
      float rx, ry, lx, ly;
    } want[] = {
        {5, 27, 1, 5, 27, 5, 27},
        {-5, 7, 0, -9, 3, -6, 13},  // right (0,10)+(-2,4) = (-2,14); left (3,11)
        {11, -1, 1, 11, -1, 11, -1},
    };
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(points[i].position[0], want[i].x, 1e-3f) << i;
      EXPECT_NEAR(points[i].position[1], want[i].y, 1e-3f) << i;
      EXPECT_EQ(points[i].isLinear, want[i].linear) << i;
      // Linear points report handles equal to their position, and the three reserved bytes are
      // zeroed.
      EXPECT_TRUE(AllBytes(points[i].reserved0, 3, 0)) << i;
      EXPECT_NEAR(points[i].rightHandle[0], want[i].rx, 1e-3f) << i;
      EXPECT_NEAR(points[i].rightHandle[1], want[i].ry, 1e-3f) << i;
      EXPECT_NEAR(points[i].leftHandle[0], want[i].lx, 1e-3f) << i;
      EXPECT_NEAR(points[i].leftHandle[1], want[i].ly, 1e-3f) << i;
    }
    EXPECT_TRUE(AllBytes(&points[3], sizeof points[3], 0xCD));  // beyond the path: untouched
  });
}

// Bad layers and indexes answer 0 or write nothing, and none of them may fail the call.
TEST_F(HostMasksTest, MaskEdgeCasesAnswerSilently) {
  // A point whose properties are gone makes the project throw.
  auto broken = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
  broken->Path()->AddPoint(std::make_shared<project::PathPoint>(Point2D{1, 1}));
  broken->Path()->Points()[0]->Properties()->Clear();
  s_.child->AddMask(broken);
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string child = Ref(s_.child);
    const std::string camera = Ref(s_.camera);
    const std::string missing = project::NewObjectID().ToString();
    // infoZero means GetMaskInfo must zero the whole record. For valid layer and index pairs the
    // record's contents are not checked here.
    struct Case {
      const char* name;
      std::string layer;
      int index;
      int count;
      bool nullBuffer;
      int wantMasks;
      int wantPoints;  // records written
      bool infoZero;
    } cases[] = {
        {"camera layer", camera, 0, 4, false, 0, 0, true},
        {"unknown layer", missing, 0, 4, false, 0, 0, true},
        {"not an identifier", "layer?", 0, 4, false, 0, 0, true},
        {"null reference", "", 0, 4, false, 0, 0, true},
        {"index -1", child, -1, 4, false, 3, 0, true},
        {"index = count", child, 3, 4, false, 3, 0, true},
        {"count 0", child, 0, 0, false, 3, 0, false},
        {"count below the points", child, 0, 2, false, 3, 2, false},
        {"negative count", child, 0, -1, false, 3, 0, false},
        {"null buffer", child, 0, 4, true, 3, 0, false},
        {"properties gone", child, 2, 4, false, 3, 0, false},
    };
    for (const Case& c : cases) {
      // Only the "null reference" case passes a null pointer; its empty layer string is not used.
      const char* ref = std::strcmp(c.name, "null reference") == 0 ? nullptr : c.layer.c_str();
      EXPECT_EQ(api.GetNumberOfMasks(h, ref), c.wantMasks) << c.name;
      tagMaskInfo info;
      std::memset(&info, 0xAB, sizeof info);
      api.GetMaskInfo(h, ref, c.index, &info);
      if (c.infoZero) {
        EXPECT_TRUE(AllBytes(&info, sizeof info, 0)) << c.name;
      }
      // A null info record must be accepted without writing.
      api.GetMaskInfo(h, ref, c.index, nullptr);
      tagMaskPoint points[4];
      std::memset(points, 0xCD, sizeof points);
      api.GetMaskPoints(h, ref, 850, c.index, c.count, c.nullBuffer ? nullptr : points);
      int written = 0;
      // Counts changed records anywhere in the buffer. The tail check after it then shows the
      // written ones are the first wantPoints, e.g. 2 of 3 for a count of 2.
      for (const auto& p : points) written += AllBytes(&p, sizeof p, 0xCD) ? 0 : 1;
      EXPECT_EQ(written, c.wantPoints) << c.name;
      for (int i = c.wantPoints; i < 4; ++i) EXPECT_TRUE(AllBytes(&points[i], sizeof points[i], 0xCD)) << c.name;
    }
    // Text outlines wait for the text track.
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, child.c_str(), 0), 0);
    // Both the child and the title layer answer 0 text outline vertices.
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, Ref(s_.title).c_str(), 0), 0);
  });
}

}  // namespace
}  // namespace kavo::pendrel
