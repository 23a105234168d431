// The pixel transforms of a layer's 2D effects, each asked through its
// pixel-transform message (19), and the time the 2D adapter puts in that
// message's record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/MatrixExpect.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeManager;
using enginetest::Matrix4;
using enginetest::MatrixNear;
using enginetest::Probe;
using enginetest::Translation;
using project::AbstractPluginInstance;
using project::EffectInstance;

Matrix4 Scaling(float s) {
  Matrix4 m;
  m.Scale(s, s, 1.0f);
  return m;
}

Matrix4 QuarterTurn() {
  Matrix4 m;
  m(0, 0) = m(1, 1) = 0.0f;
  m(0, 1) = -1.0f;
  m(1, 0) = 1.0f;
  return m;
}

// What the test plug-in answers in message 19, per instance.
struct Answers {
  std::map<const AbstractPluginInstance*, Matrix4> matrices;
  // Instances that first ask for the pixel transform of this layer.
  std::map<const AbstractPluginInstance*, std::string> askFirst;
  int asked = 0;
  int deepest = 0;
  int depth = 0;
  // What the record of the last message 19 held.
  int time = 0;
  int frame = 0;
  // The caller's own render: asks for this layer.
  std::string renderAsks;
  Matrix4 renderSaw;
  int renderStatus = 1;
};

int AnswerHook(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  auto* answers = static_cast<Answers*>(user);
  if (message == KAVO_MSG_RENDER && !answers->renderAsks.empty()) {
    answers->renderStatus = api->GetLayerPixelTransform(h, answers->renderAsks.c_str(), 500, answers->renderSaw.Data());
    return result;
  }
  if (message != KAVO_MSG_GET_PIXEL_DATA_TRANSFORM) return result;
  auto* rc = static_cast<tagKavoRenderContext2D*>(api->renderContext);
  ++answers->asked;
  answers->time = rc->time;
  answers->frame = rc->frame;
  ++answers->depth;
  answers->deepest = std::max(answers->deepest, answers->depth);
  Matrix4 answer;
  const auto own = answers->matrices.find(h->instance);
  if (own != answers->matrices.end()) answer = own->second;
  const auto ask = answers->askFirst.find(h->instance);
  if (ask != answers->askFirst.end()) {
    Matrix4 inner;
    if (api->GetLayerPixelTransform(h, ask->second.c_str(), rc->compositionTime, inner.Data()) == 0)
      answer = inner * answer;
  }
  std::memcpy(rc->pixelTransform, answer.Data(), sizeof(float) * 16);
  --answers->depth;
  return result;
}

class HostPixelTransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = MakeManager();
    manager_->SetCurrentUIProject(s_.project);
    plugin_ = probe_.Wrap(manager_.get());
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
    hook_ = std::make_unique<enginetest::HookGuard>(probe_.SetNotifyHook(AnswerHook, &answers_));
  }
  void TearDown() override {
    hook_.reset();
    s_ = project::testing::SampleProject();
    file_.reset();
    plugin_.reset();
  }

  // A 2D effect of the test plug-in on the child, answering `matrix`.
  std::shared_ptr<EffectInstance> OnChild(const Matrix4& matrix, bool enabled = true) {
    auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                   manager_.get(), s_.child->ID(), s_.main->ID());
    effect->SetEnabled(enabled);
    answers_.matrices[effect.get()] = matrix;
    s_.child->AddEffect(effect);
    return effect;
  }

  // `caller`'s render message, in which it asks for the child's product.
  Matrix4 AskedInRender(EffectInstance& caller) {
    answers_.renderAsks = s_.child->ID().ToString();
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    file_->Render(&caller, RenderContext2D, &rc, 0, true, nullptr, PluginFile::LayerChain());
    EXPECT_EQ(answers_.renderStatus, 0);
    return answers_.renderSaw;
  }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
  Answers answers_;
  std::unique_ptr<enginetest::HookGuard> hook_;
};

TEST_F(HostPixelTransformTest, EnabledTwoDimensionalEffectsMultiplyInListOrder) {
  const Matrix4 a = Translation(10.0f, 0.0f, 0.0f);
  const Matrix4 b = Scaling(2.0f);
  const Matrix4 c = QuarterTurn();
  OnChild(a);
  OnChild(Translation(0.0f, 99.0f, 0.0f), false);  // disabled
  OnChild(b);
  // A behaviour plug-in in the list has no pixel transform.
  Probe behavior("kind_behavior");
  auto notTwoD = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(),
                                                  behavior.Wrap(manager_.get()), manager_.get(), s_.child->ID(),
                                                  s_.main->ID());
  s_.child->AddEffect(notTwoD);
  OnChild(c);
  ASSERT_FALSE(MatrixNear(a * b * c, c * b * a));

  // Asked by an effect on another layer.
  auto caller = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), s_.title->ID(), s_.main->ID());
  EXPECT_TRUE(MatrixNear(a * b * c, AskedInRender(*caller)));
  EXPECT_EQ(answers_.asked, 3);

  // An effect of the child asking from its render is asked too.
  const Matrix4 own = Translation(0.0f, 7.0f, 0.0f);
  auto ownEffect = OnChild(own);
  answers_.asked = 0;
  EXPECT_TRUE(MatrixNear(a * b * c * own, AskedInRender(*ownEffect)));
  EXPECT_EQ(answers_.asked, 4);
}

TEST_F(HostPixelTransformTest, EffectsAskingWhileAnsweringAreNotAskedAgain) {
  const Matrix4 a = Translation(10.0f, 0.0f, 0.0f);
  const Matrix4 b = Scaling(3.0f);
  auto first = OnChild(a);
  auto second = OnChild(b);
  const std::string child = s_.child->ID().ToString();
  // Both ask for their own layer's product while answering: each sees the
  // others that are not answering already.
  answers_.askFirst[first.get()] = child;
  answers_.askFirst[second.get()] = child;
  auto caller = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), s_.title->ID(), s_.main->ID());
  // first (asks: second (asks: nobody)), then second (asks: first (asks: nobody)).
  EXPECT_TRUE(MatrixNear((b * a) * (a * b), AskedInRender(*caller)));
  EXPECT_EQ(answers_.asked, 4);
  EXPECT_EQ(answers_.deepest, 2);

  // The application asks one effect directly: it is inside its message, so
  // its own question leaves it out.
  answers_.asked = 0;
  answers_.askFirst.erase(second.get());
  const Matrix4 direct = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPixelDataTransform(first.get(), 1300);
  EXPECT_TRUE(MatrixNear(b * a, direct));
  EXPECT_EQ(answers_.asked, 2);
}

TEST_F(HostPixelTransformTest, RecordTimeIsRelativeToTheExactStartOfTheLayerOrClip) {
  // At 24 fps frame 195 starts at exactly 8125 ms; 1000 / 24 first would
  // have made it 8124.
  auto film = project::CompositionAsset::Create(L"Film", project::AudioVideoSettings(1920, 1080, 24.0, 1000));
  s_.project->Assets().Add(film);
  auto shot = project::AssetLayer::Create(L"Shot", s_.footage, 195, 400);
  film->AddLayer(shot);
  auto onShot = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), shot->ID(), film->ID());
  auto* adapter = static_cast<Plugin2DEffect*>(plugin_.get());
  adapter->GetPixelDataTransform(onShot.get(), 8125 + 10);
  EXPECT_EQ(answers_.time, 10);
  EXPECT_EQ(answers_.frame, 0);

  s_.sequence->Settings().SetFrameRate(24.0);
  s_.videoClip->SetFrames(195, 300);
  auto onClip = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), s_.videoClip->ID(), s_.sequence->ID());
  adapter->GetPixelDataTransform(onClip.get(), 8125);
  EXPECT_EQ(answers_.time, 0);
}

TEST_F(HostPixelTransformTest, ClipEffectsAreAskedOnTheSequence) {
  const Matrix4 a = Translation(4.0f, 5.0f, 0.0f);
  auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), s_.videoClip->ID(), s_.sequence->ID());
  answers_.matrices[effect.get()] = a;
  s_.videoClip->AddEffect(effect);
  auto caller = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin_,
                                                 manager_.get(), s_.textClip->ID(), s_.sequence->ID());
  answers_.renderAsks = s_.videoClip->ID().ToString();
  tagKavoRenderContext2D rc;
  std::memset(&rc, 0, sizeof rc);
  file_->Render(caller.get(), RenderContext2D, &rc, 0, true, nullptr, PluginFile::LayerChain());
  EXPECT_EQ(answers_.renderStatus, 0);
  EXPECT_TRUE(MatrixNear(a, answers_.renderSaw));
}

}  // namespace
}  // namespace kavo::pendrel
