// Text outlines as a native plug-in sees them: the test plug-in calls the
// text-outline callbacks through its own host table from inside a "Notify"
// call, on a text layer "Text" set in DejaVu Sans, with the manager's
// renderer holding the text data.
#include <gtest/gtest.h>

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
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/DejaVuTextData.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeManager;
using enginetest::Probe;
using project::EffectInstance;

// The fixture adds a text layer "Text" reading "O b" in DejaVu Sans at size 30 to the sample
// project's main composition. It puts the test plug-in's effect on the sample child layer. The
// renderer holds DejaVu text data but is not given to the manager until a test does so.
class HostTextOutlinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto format = project::TextTokenFormat::Create(30, L"DejaVu Sans");
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    box_ = project::TextBox::FromText(L"O b", format);
    text_ = project::TextLayer::Create(L"Text", 0, 250, box_);
    s_.main->AddLayer(text_);
    callbacks_.SetProject(s_.project);
    manager_ = MakeManager(&callbacks_);
    manager_->SetCurrentUIProject(s_.project);
    renderer_->SetTextData(enginetest::DejaVuTextData());
    plugin_ = probe_.Wrap(manager_.get());
    // The cast assumes the probe wraps the plug-in as a Plugin2DEffect. Its plug-in file is what
    // InPlugin renders through.
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
    effect_ = std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindEffect, project::NewObjectID(),
                                               plugin_, manager_.get(), s_.child->ID(), s_.main->ID());
  }
  // The effect is released before the plug-in and plug-in file it was built with. The project is
  // replaced only after the callbacks no longer point at it.
  void TearDown() override {
    callbacks_.SetProject(nullptr);
    effect_.reset();
    s_ = project::testing::SampleProject();
    file_.reset();
    plugin_.reset();
  }

  // Runs body once inside the test plug-in's render notify. It calls Render on the plug-in file
  // with a zeroed 2D context whose only set field is the renderer slot. It fails if the hook never
  // ran.
  void InPlugin(const std::function<void(KavoHost*, const tagKavoAPI&)>& body) {
    enginetest::NotifyHookRun run{KAVO_MSG_RENDER, body};
    auto hook = probe_.SetNotifyHook(enginetest::RunNotifyHookOnce, &run);
    tagKavoRenderContext2D rc;
    // Zeroing leaves parentID and instanceID null, so the body must name layers explicitly.
    std::memset(&rc, 0, sizeof rc);
    lumo::lib::Renderer* slot = renderer_.get();
    rc.renderer = &slot;
    file_->Render(effect_.get(), RenderContext2D, &rc, 0, true, renderer_.get(), PluginFile::LayerChain());
    ASSERT_TRUE(run.ran);
  }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  std::shared_ptr<project::TextBox> box_;
  std::shared_ptr<project::TextLayer> text_;
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
  std::shared_ptr<EffectInstance> effect_;
  // Constructed with two nulls. It serves only as the holder of text data here, and InPlugin
  // passes it to Render.
  std::shared_ptr<lumo::lib::Renderer> renderer_ = std::make_shared<lumo::lib::Renderer>(nullptr, nullptr);
};

TEST_F(HostTextOutlinesTest, APlugInReadsTheTextLayersOutlineVertices) {
  // Without a renderer the manager answers none: 0 and nothing written.
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = text_->ID().ToString();
    // With no renderer on the manager yet, the text layer reports 0 vertices.
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, ref.c_str(), 100), 0);
    tagTextOutlinePoint p;
    // The 0xAB fill shows any byte the call writes. Every byte must still be 0xAB afterwards.
    std::memset(&p, 0xAB, sizeof p);
    api.GetTextOutlinePoints(h, ref.c_str(), 100, 1, &p);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    for (size_t k = 0; k < sizeof p; ++k) EXPECT_EQ(bytes[k], 0xAB);
  });

  manager_->SetLumoRenderer(renderer_);
  // The engine's own answer: identity matrix, the layer's time (it starts at 0).
  const auto truth =
      renderer_->TextData()->GetTextOutlines(zytl::matl::ZyMatrix<4, 4, float>(), box_, 100, 100);
  ASSERT_EQ(truth.size(), 2u);  // "O", "b"; the space has no outline
  // total counts every vertex of every contour of every outline, which is what the host's vertex
  // count must match.
  int total = 0;
  for (const auto& o : truth)
    for (const auto& c : o) total += static_cast<int>(c.size());
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = text_->ID().ToString();
    ASSERT_EQ(api.GetNumberOfTextOutlineVerts(h, ref.c_str(), 100), total);
    // Other layers and unknown ones: nothing.
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, s_.child->ID().ToString().c_str(), 100), 0);
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, project::NewObjectID().ToString().c_str(), 100), 0);
    // A null layer reference is treated like an unknown one and answers 0.
    EXPECT_EQ(api.GetNumberOfTextOutlineVerts(h, nullptr, 100), 0);

    // One slot more than total, filled with 0xCD, so the last slot reveals any write past the
    // requested count.
    std::vector<tagTextOutlinePoint> all(static_cast<size_t>(total) + 1);
    std::memset(all.data(), 0xCD, all.size() * sizeof all[0]);
    api.GetTextOutlinePoints(h, ref.c_str(), 100, total, all.data());
    // Points arrive flattened in outline, then contour, then vertex order. i walks that order and
    // checks the indices and a sample of coordinates against truth.
    size_t i = 0;
    for (size_t o = 0; o < truth.size(); ++o)
      for (size_t c = 0; c < truth[o].size(); ++c)
        for (size_t v = 0; v < truth[o][c].size(); ++v, ++i) {
          const auto& r = all[i];
          EXPECT_EQ(r.outline, static_cast<int32_t>(o));
          EXPECT_EQ(r.contour, static_cast<int32_t>(c));
          EXPECT_EQ(r.vertex, static_cast<int32_t>(v));
          EXPECT_EQ(r.position[0], truth[o][c][v].x);
          EXPECT_EQ(r.outHandle[1], truth[o][c][v].outY);
          EXPECT_EQ(r.inHandle[0], truth[o][c][v].inX);
        }
    EXPECT_EQ(all.back().outline, static_cast<int32_t>(0xCDCDCDCD));  // beyond the count: untouched

    // A count below the total stops inside the O's outer contour.
    const int some = static_cast<int>(truth[0][0].size()) - 2;
    std::memset(all.data(), 0xCD, all.size() * sizeof all[0]);
    api.GetTextOutlinePoints(h, ref.c_str(), 100, some, all.data());
    EXPECT_EQ(all[static_cast<size_t>(some - 1)].vertex, some - 1);
    EXPECT_EQ(all[static_cast<size_t>(some)].outline, static_cast<int32_t>(0xCDCDCDCD));
    // Null buffers and counts of 0 or below write nothing.
    api.GetTextOutlinePoints(h, ref.c_str(), 100, 4, nullptr);
    api.GetTextOutlinePoints(h, ref.c_str(), 100, 0, all.data());
    api.GetTextOutlinePoints(h, ref.c_str(), 100, -3, all.data());
    // all[0].outline is 0 as left by the previous call, and slot some still holds the fill.
    // Neither of the last three calls touched the buffer.
    EXPECT_EQ(all[0].outline, 0);
    EXPECT_EQ(all[static_cast<size_t>(some)].outline, static_cast<int32_t>(0xCDCDCDCD));
  });
}

}  // namespace
}  // namespace kavo::pendrel
