// The host record of one plug-in call: what it starts with, what it gives
// back when it goes, and how callbacks find the calling effect's timeline.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace {

using kavo::pendrel::PluginManager;
using kavo::pendrel::hostapi::EffectTimeline;
using kavo::pendrel::hostapi::FindEffectTimeline;
using kavo::pendrel::hostapi::FindTextureTimeline;
using kavo::project::AbstractPluginInstance;

// Every field of a fresh host is checked. message and frame both start at -1, so nothing reads as
// a message in progress or a frame being rendered. The cursor starts at 0, both flags start false,
// no manager or instance is attached, no textures are reserved and the XML document is empty.
TEST(KavoHost, StartsOutsideAnyMessageAndRender) {
  KavoHost host;
  EXPECT_EQ(host.message, -1);
  EXPECT_NE(host.message, 11) << "must not read as a restore call";
  EXPECT_EQ(host.frame, -1);
  EXPECT_EQ(host.cursor, 0);
  EXPECT_FALSE(host.inRender);
  EXPECT_FALSE(host.inCustomUI);
  EXPECT_EQ(host.manager, nullptr);
  EXPECT_EQ(host.instance, nullptr);
  EXPECT_TRUE(host.reservedTextures.empty());
  EXPECT_TRUE(host.xmlDocument.IsEmpty());
}

// Two textures are lent to a host that lives only inside the inner scope. Destroying the host must
// run each texture's release callback exactly once. The callback hands back a GL name that is
// still live, so after the scope exactly two names are recorded and the last texture has no owner
// left.
TEST(KavoHost, LentTexturesGoBackWhenTheCallEnds) {
  std::vector<uint32_t> returned;
  std::weak_ptr<zytl::gl::ZyTexture> watch;
  {
    KavoHost host;
    for (int i = 0; i < 2; ++i) {
      auto texture = zytl::gl::ZyTexture::MakeShared(
          new zytl::gl::ZyTexture(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
      // Zeroing the record's name after recording it is what lets glIsTexture still find the name
      // below. The test then deletes each name itself.
      texture->SetReleaseCallback([&returned](uint32_t name, zytl::gl::ZyTextureImpl* record) {
        returned.push_back(name);
        record->name = 0;  // taken back, as the cache does
      });
      // The list is filled only while reservedTexturesLock is held.
      std::lock_guard<std::mutex> lock(host.reservedTexturesLock);
      host.reservedTextures.push_back(texture);
      // Only the last texture is watched. When each loop pass ends its local pointer goes away, so
      // the host's list is the only owner left.
      watch = texture;
    }
    // While the host is alive, nothing has been given back yet.
    EXPECT_TRUE(returned.empty());
  }
  // The host was destroyed at the closing brace, and that released both textures.
  EXPECT_EQ(returned.size(), 2u);
  for (uint32_t name : returned) {
    EXPECT_NE(name, 0u);
    EXPECT_EQ(glIsTexture(name), GL_TRUE) << "handed back, not deleted";
    glDeleteTextures(1, &name);
  }
  EXPECT_TRUE(watch.expired());
}

// A project with one composition and an editor sequence, the UI project of a
// manager.
struct Scene {
  // Builds a manager with logging off and a project holding one composition asset and an editor
  // sequence. It then installs that project as the manager's current UI project, which is where
  // the timeline lookups below search.
  Scene() {
    manager = PluginManager::Create(nullptr, L"", L"", L"Test Host", 2000, nullptr, 0, PluginManager::LogNothing,
                                    false, false, nullptr);
    project = std::make_shared<kavo::project::Project>();
    const kavo::project::AudioVideoSettings settings(1920, 1080, 25.0, 250);
    composition = kavo::project::CompositionAsset::Create(L"Comp", settings);
    project->Assets().Add(composition);
    sequence = kavo::project::EditorSequence::Create(settings);
    project->SetSequence(sequence);
    manager->SetCurrentUIProject(project);
  }
  // Every effect gets two fresh object IDs, so only the kind and the parent timeline ID differ
  // between cases.
  std::unique_ptr<kavo::project::EffectInstance> Effect(AbstractPluginInstance::InstanceKind kind,
                                                        const zytl::ZyID& timeline) {
    return std::make_unique<kavo::project::EffectInstance>(kind, kavo::project::NewObjectID(), nullptr,
                                                           manager.get(), kavo::project::NewObjectID(), timeline);
  }
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<kavo::project::Project> project;
  std::shared_ptr<kavo::project::CompositionAsset> composition;
  std::shared_ptr<kavo::project::EditorSequence> sequence;
};

enum class Where { Composition, Sequence, Nowhere };

// The composition is checked first, so a result that has both set reads as Composition.
Where Place(const EffectTimeline& t) {
  if (t.composition) return Where::Composition;
  if (t.sequence) return Where::Sequence;
  return Where::Nowhere;
}

// The parent timeline ID decides the answer whatever the kind. A composition's ID finds the
// composition, the sequence's ID finds the sequence, and an unknown ID gives
// KAVO_ERR_INVALID_REQUEST with neither set.
TEST(KavoHost, EffectsFindTheirTimelineByTheParentTimeline) {
  Scene scene;
  const zytl::ZyID unknown = kavo::project::NewObjectID();
  const struct {
    const char* what;
    AbstractPluginInstance::InstanceKind kind;
    zytl::ZyID timeline;
    int status;
    Where where;
  } cases[] = {
      {"layer effect", AbstractPluginInstance::KindEffect, scene.composition->ID(), 0, Where::Composition},
      {"behaviour", AbstractPluginInstance::KindBehavior, scene.composition->ID(), 0, Where::Composition},
      {"clip effect", AbstractPluginInstance::KindEffect, scene.sequence->ID(), 0, Where::Sequence},
      {"geometry on clip", AbstractPluginInstance::KindGeometry, scene.sequence->ID(), 0, Where::Sequence},
      {"unknown timeline", AbstractPluginInstance::KindEffect, unknown, KAVO_ERR_INVALID_REQUEST, Where::Nowhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = scene.Effect(c.kind, c.timeline);
    KavoHost host;
    host.manager = scene.manager.get();
    host.instance = effect.get();
    // For an effect, the effect lookup and the texture lookup must give the same answer.
    for (const EffectTimeline& t : {FindEffectTimeline(&host), FindTextureTimeline(&host)}) {
      EXPECT_EQ(t.status, c.status);
      EXPECT_EQ(Place(t), c.where);
      // The project is compared only on success, because a failed lookup is not expected to fill
      // it.
      if (c.status == 0) {
        EXPECT_EQ(t.project, scene.project);
      }
    }
  }
}

// A transition is found through the project's editor sequence, but only by the texture lookup.
TEST(KavoHost, TransitionsLiveOnTheEditorSequenceForTextures) {
  Scene scene;
  kavo::project::Transition transition(kavo::project::NewObjectID(), nullptr, scene.manager.get(),
                                       kavo::project::NewObjectID(), kavo::project::NewObjectID(), 0, 25);
  KavoHost host;
  host.manager = scene.manager.get();
  host.instance = &transition;
  const EffectTimeline textures = FindTextureTimeline(&host);
  EXPECT_EQ(textures.status, 0);
  EXPECT_EQ(textures.sequence, scene.sequence);
  EXPECT_EQ(textures.timelineID, scene.sequence->ID());
  // A transition has no parent timeline of its own.
  EXPECT_EQ(FindEffectTimeline(&host).status, KAVO_ERR_INVALID_REQUEST);

  // With no sequence in the project, the texture lookup has nowhere left to go and reports an
  // invalid request.
  scene.project->SetSequence(nullptr);
  EXPECT_EQ(FindTextureTimeline(&host).status, KAVO_ERR_INVALID_REQUEST);
}

// Three ways to lose context: no instance, no current UI project, or no manager. Each yields
// KAVO_ERR_NO_CONTEXT, which is kept apart from KAVO_ERR_INVALID_REQUEST.
TEST(KavoHost, NoProjectOrNoInstanceIsNoContext) {
  Scene scene;
  auto effect = scene.Effect(AbstractPluginInstance::KindEffect, scene.composition->ID());
  KavoHost host;
  host.manager = scene.manager.get();
  EXPECT_EQ(FindEffectTimeline(&host).status, KAVO_ERR_NO_CONTEXT);
  host.instance = effect.get();
  // With the instance set, clearing the UI project alone is enough to fail both lookups.
  scene.manager->SetCurrentUIProject(nullptr);
  EXPECT_EQ(FindEffectTimeline(&host).status, KAVO_ERR_NO_CONTEXT);
  EXPECT_EQ(FindTextureTimeline(&host).status, KAVO_ERR_NO_CONTEXT);
  host.manager = nullptr;
  EXPECT_EQ(FindEffectTimeline(&host).status, KAVO_ERR_NO_CONTEXT);
}

}  // namespace
