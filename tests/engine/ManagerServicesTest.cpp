// The manager's services: change reasons and effect instances per side,
// renderer hand-over with its contexts, background requests, identifier maps
// and the log.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "foundation/texturecache/TextureCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/Curves2DPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/support/GLTestEnvironment.h"
#include "tests/support/Pixels.h"
#include "tests/support/SharedContextThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/OnThread.h"

namespace kavo::pendrel {
namespace {

using project::EffectInstance;
using enginetest::MakeManager;
using enginetest::RequestCallbacks;

// The render thread is whichever thread the test names.
class ThreadRenderManager : public project::AbstractRenderManager {
 public:
  // A default-constructed thread id matches no running thread. So until a test stores an id, every
  // thread counts as the user-interface side.
  bool IsRenderThread() const override { return std::this_thread::get_id() == renderThread.load(); }
  // The render overrides are empty because these tests never render through them.
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool, const float*,
                            bool) override {}
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>&, int,
                                     const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&,
                                     bool, const float*, bool) override {}

  // Atomic because the test stores the id on one thread while the manager may read it on another.
  std::atomic<std::thread::id> renderThread{};
};

// The instance has no manager and empty IDs. The render flag alone picks which side it belongs to,
// and that side decides its project and whether its background requests are dropped.
std::shared_ptr<EffectInstance> MakeServicesInstance(bool render = false) {
  auto instance = std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                   project::NewObjectID(), nullptr, nullptr, zytl::ZyID(),
                                                   zytl::ZyID());
  instance->SetRenderInstance(render);
  return instance;
}

// The manager only asks a renderer for its own context record.
std::shared_ptr<kavo::lumo::lib::Renderer> MakeRenderer() {
  return std::make_shared<kavo::lumo::lib::Renderer>(nullptr, nullptr);
}

using ::pendrel::test::OnThread;

// Trace: the UI side pushes 3 then 1, so 1 is on top. Another thread also reads 1 while there is
// no render manager. Once a render thread is named, it starts with its own empty stack at 0,
// pushes 7, pops back to 0, and leaves 9 behind without touching the UI stack.
TEST(ManagerServicesTest, ChangeReasonsLiveOnOneStackPerSide) {
  auto manager = MakeManager();
  // No render manager: every call is on the user-interface side.
  EXPECT_EQ(manager->PropertyChangeReason(), 0);
  manager->SetPropertyChangeReason(3);
  manager->SetPropertyChangeReason(1);
  EXPECT_EQ(manager->PropertyChangeReason(), 1);
  // OnThread runs the lambda on another thread, and with no render manager yet that thread still
  // uses the user-interface stack.
  OnThread([&] { EXPECT_EQ(manager->PropertyChangeReason(), 1); });

  auto renderManager = std::make_shared<ThreadRenderManager>();
  manager->SetRenderManager(renderManager);
  EXPECT_EQ(manager->RenderManager(), renderManager);
  OnThread([&] {
    renderManager->renderThread = std::this_thread::get_id();
    EXPECT_EQ(manager->PropertyChangeReason(), 0);
    manager->SetPropertyChangeReason(7);
    EXPECT_EQ(manager->PropertyChangeReason(), 7);
    manager->ResetPropertyChangeReason();
    manager->ResetPropertyChangeReason();  // below the bottom: nothing happens
    EXPECT_EQ(manager->PropertyChangeReason(), 0);
    manager->SetPropertyChangeReason(9);
  });
  // The 9 pushed on the render side does not show here.
  EXPECT_EQ(manager->PropertyChangeReason(), 1);
  manager->ResetPropertyChangeReason();
  // Each reset pops one entry: 1 goes and 3 is exposed. Two more resets empty the stack and read
  // 0.
  EXPECT_EQ(manager->PropertyChangeReason(), 3);
  manager->ResetPropertyChangeReason();
  manager->ResetPropertyChangeReason();
  EXPECT_EQ(manager->PropertyChangeReason(), 0);
  manager->SetPropertyChangeReason(2);
  EXPECT_EQ(manager->PropertyChangeReason(), 2);

  // The render manager is held weakly.
  renderManager.reset();
  // Reads null once the test drops its pointer, so the manager does not keep the render manager
  // alive.
  EXPECT_EQ(manager->RenderManager(), nullptr);
}

// Guards push on construction and pop on destruction, nesting like scopes. On the render thread a
// guard pushes nothing, so the current instance there stays null even while a guard is alive.
TEST(ManagerServicesTest, TheEffectInstanceStackServesTheUserInterfaceSideOnly) {
  auto manager = MakeManager();
  auto a = MakeServicesInstance(), b = MakeServicesInstance(), c = MakeServicesInstance();
  EXPECT_EQ(manager->GetCurrentEffectInstance(), nullptr);
  {
    auto outer = manager->GetEffectInstanceGuard(a.get());
    EXPECT_EQ(manager->GetCurrentEffectInstance(), a.get());
    {
      auto inner = manager->GetEffectInstanceGuard(b.get());
      EXPECT_EQ(manager->GetCurrentEffectInstance(), b.get());
    }
    EXPECT_EQ(manager->GetCurrentEffectInstance(), a.get());

    auto renderManager = std::make_shared<ThreadRenderManager>();
    manager->SetRenderManager(renderManager);
    OnThread([&] {
      renderManager->renderThread = std::this_thread::get_id();
      EXPECT_EQ(manager->GetCurrentEffectInstance(), nullptr);
      auto renderGuard = manager->GetEffectInstanceGuard(c.get());
      EXPECT_EQ(manager->GetCurrentEffectInstance(), nullptr);
    });
    EXPECT_EQ(manager->GetCurrentEffectInstance(), a.get());

    // A guard taken on the render side that ends on the user-interface side
    // must not pop what it never pushed.
    renderManager->renderThread = std::this_thread::get_id();
    // This guard is taken while this thread counts as the render thread, so it pushes nothing.
    // Clearing the id means its destructor runs on the user-interface side, and a must still be on
    // top afterwards.
    auto crossing = manager->GetEffectInstanceGuard(c.get());
    renderManager->renderThread = std::thread::id();
    EXPECT_EQ(manager->GetCurrentEffectInstance(), a.get());
    // The render manager is removed before crossing and outer end, so both destructors run on the
    // user-interface side. Only outer pops, which leaves the stack empty.
    manager->SetRenderManager({});
  }
  EXPECT_EQ(manager->GetCurrentEffectInstance(), nullptr);
  {
    // Popping the empty stack is harmless.
    auto renderManager = std::make_shared<ThreadRenderManager>();
    manager->SetRenderManager(renderManager);
    renderManager->renderThread = std::this_thread::get_id();
    // Taken on the render side and ended on the user-interface side after the render manager is
    // gone. The stack it ends on is empty.
    auto guard = manager->GetEffectInstanceGuard(a.get());
    manager->SetRenderManager({});
  }
  EXPECT_EQ(manager->GetCurrentEffectInstance(), nullptr);
  // The stack still works afterwards: b becomes current.
  auto after = manager->GetEffectInstanceGuard(b.get());
  EXPECT_EQ(manager->GetCurrentEffectInstance(), b.get());
}

// A null or UI instance gets the UI project, and a render instance gets the render project. The
// render project is held weakly: resetting the test's pointer makes the answer null, and setting
// null keeps it null.
TEST(ManagerServicesTest, CurrentProjectFollowsTheInstancesSide) {
  auto manager = MakeManager();
  auto ui = std::make_shared<project::Project>(L"UI");
  auto render = std::make_shared<project::Project>(L"Render");
  manager->SetCurrentUIProject(ui);
  manager->SetCurrentRenderProject(render, false);
  auto uiInstance = MakeServicesInstance(false), renderInstance = MakeServicesInstance(true);
  EXPECT_EQ(manager->CurrentProjectForEffectInstance(nullptr), ui);
  EXPECT_EQ(manager->CurrentProjectForEffectInstance(uiInstance.get()), ui);
  EXPECT_EQ(manager->CurrentProjectForEffectInstance(renderInstance.get()), render);
  render.reset();
  EXPECT_EQ(manager->CurrentProjectForEffectInstance(renderInstance.get()), nullptr);
  manager->SetCurrentRenderProject(nullptr, true);
  EXPECT_EQ(manager->CurrentProjectForEffectInstance(renderInstance.get()), nullptr);
}

// The cache holds one freed entry and one in use. Only a non-null project with aging asked for
// increases the freed entry's counter, once per call even when the project is the same. The entry
// in use keeps reading -1.
TEST(ManagerServicesTest, ANewRenderProjectAgesTheTextureCacheOnlyWhenAsked) {
  auto manager = MakeManager();
  auto cache = GetTextureCache();
  auto handedBack = cache->AcquireTexture(8, 8, GL_RGBA8, true);
  auto inUse = cache->AcquireTexture(8, 8, GL_RGBA8, true);
  handedBack.reset();
  auto counters = [&] {
    std::vector<int> found;
    cache->ForEachEntry(
        [&](TextureCacheEntry& entry) { found.push_back(entry.IsFree() ? entry.counter : -1 - entry.counter); });
    return found;
  };
  ASSERT_EQ(counters(), (std::vector<int>{0, -1}));
  auto project = std::make_shared<project::Project>();
  struct Case {
    const char* name;
    std::shared_ptr<project::Project> project;
    bool age;
    std::vector<int> counters;  // free: passes counted; in use: -1
  };
  const std::vector<Case> cases = {
      {"no project", nullptr, true, {0, -1}},
      {"age false", project, false, {0, -1}},
      {"age", project, true, {1, -1}},
      {"age again", project, true, {2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetCurrentRenderProject(c.project, c.age);
    EXPECT_EQ(counters(), c.counters);
  }
}

TEST(ManagerServicesTest, TheRendererIsAnsweredOnlyWhereOneOfItsContextsIsCurrent) {
  auto manager = MakeManager();
  auto renderer = MakeRenderer();
  EXPECT_EQ(manager->GetOpenCLContext(), nullptr);
  // Handed in on the main thread with the main context current. The manager wraps that context
  // without owning it, makes two owned backups that differ, creates an OpenCL context, and leaves
  // the thread's current context unchanged.
  manager->SetLumoRenderer(renderer);  // the main context plays the renderer's

  ASSERT_NE(manager->GetLumoContext(), nullptr);
  EXPECT_EQ(manager->GetLumoContext()->Context(), ::pendrel::test::MainGLContext().context);
  EXPECT_FALSE(manager->GetLumoContext()->Owned());
  auto backup0 = manager->GetLumoBackupContext(false), backup1 = manager->GetLumoBackupContext(true);
  ASSERT_NE(backup0, nullptr);
  ASSERT_NE(backup1, nullptr);
  EXPECT_NE(backup0->Context(), backup1->Context());
  EXPECT_TRUE(backup0->Owned());
  EXPECT_NE(manager->GetOpenCLContext(), nullptr);
  EXPECT_EQ(kavo::platform::CurrentGLContext().context, ::pendrel::test::MainGLContext().context);

  // A texture filled in the renderer's context is read back in a backup one:
  // the contexts really share their objects.
  const uint8_t texel[4] = {200, 40, 90, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  // glFinish makes sure the upload is complete before other threads read the texture through
  // shared contexts.
  glFinish();

  auto* expected = renderer.get();
  // The renderer is answered only where one of its contexts is current (either backup counts) or
  // when force is set. A thread with no context and no force gets null.
  struct Case {
    const char* name;
    std::shared_ptr<OFX::OpenGLContext> current;  // null: no context on the thread
    bool force;
    kavo::lumo::lib::Renderer* answer;
  };
  const std::vector<Case> cases = {
      {"backup 1 current", backup1, false, expected},
      {"backup 0 current", backup0, false, expected},
      {"no context", nullptr, false, nullptr},
      {"no context, forced", nullptr, true, expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a fresh thread. It makes the chosen backup current, reads the texel back
    // through it, and releases it so the thread ends with no context.
    OnThread([&] {
      if (c.current) c.current->MakeCurrent();
      EXPECT_EQ(manager->GetLumoRenderer(c.force), c.answer);
      if (c.current) {
        EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(texture, 1, 1)[0], (::pendrel::test::RGBA8{200, 40, 90, 255}));
        kavo::platform::ReleaseGLContext();
      }
    });
  }
  // On the main thread the main context is the renderer's own, so no force is needed.
  EXPECT_EQ(manager->GetLumoRenderer(false), expected);
  ::pendrel::test::RunOnSharedContextThread([&] {
    // This thread's context shares objects with the main one but belongs to neither the renderer
    // nor its backups.
    EXPECT_EQ(manager->GetLumoRenderer(false), nullptr);  // a context, but not one of the renderer's
    EXPECT_EQ(manager->GetLumoRenderer(true), expected);
    // The renderer's own context counts when both handles are the thread's.
    const auto current = kavo::platform::CurrentGLContext();
    // The renderer's own context record counts only when both its display and its context equal
    // the thread's current ones. A null display, or the main context paired with this display,
    // gives null.
    auto own = std::make_shared<kavo::lumo::lib::RendererGLContext>();
    renderer->SetOwnGLContext(own);
    struct OwnCase {
      void* display;
      void* context;
      kavo::lumo::lib::Renderer* answer;
    };
    for (const OwnCase& c : {OwnCase{current.display, current.context, expected},
                             OwnCase{nullptr, current.context, nullptr},
                             OwnCase{current.display, ::pendrel::test::MainGLContext().context, nullptr}}) {
      own->deviceContext = c.display;
      own->glContext = c.context;
      EXPECT_EQ(manager->GetLumoRenderer(false), c.answer);
    }
    own->deviceContext = current.display;
    own->glContext = current.context;
    // The renderer keeps only a weak reference, so resetting the only shared pointer leaves
    // nothing to compare.
    own.reset();  // held weakly by the renderer: gone
    EXPECT_EQ(manager->GetLumoRenderer(false), nullptr);
  });
  glDeleteTextures(1, &texture);

  // A second renderer keeps the contexts of the first call.
  auto cl = manager->GetOpenCLContext();
  auto second = MakeRenderer();
  // Succeeds on a thread without a context because the contexts already exist. They are all kept,
  // and only the answered renderer changes.
  OnThread([&] { manager->SetLumoRenderer(second); });  // no context needed now
  EXPECT_EQ(manager->GetLumoContext()->Context(), ::pendrel::test::MainGLContext().context);
  EXPECT_EQ(manager->GetLumoBackupContext(false), backup0);
  EXPECT_EQ(manager->GetLumoBackupContext(true), backup1);
  EXPECT_EQ(manager->GetOpenCLContext(), cl);
  EXPECT_EQ(manager->GetLumoRenderer(false), second.get());

  // The renderer is held weakly.
  second.reset();
  // Even forced, a renderer that is gone answers null.
  EXPECT_EQ(manager->GetLumoRenderer(true), nullptr);
}

// Handing in the renderer makes neither the OpenCL context nor the backup
// contexts: each is made once, when first asked for, from any thread.
TEST(ManagerServicesTest, TheOpenCLAndBackupContextsAreMadeOnFirstUse) {
  auto manager = MakeManager();
  auto renderer = MakeRenderer();
  manager->SetLumoRenderer(renderer);
  EXPECT_FALSE(manager->HasOpenCLContext());

  // (Asked here: an OpenCL runtime first loaded on a short-lived thread
  // upsets the address sanitizer's clean-up of that thread.)
  const std::shared_ptr<zytl::opencl::ZyOpenCLContext> cl = manager->GetOpenCLContext();
  // Creating the OpenCL context leaves the main context current.
  ASSERT_NE(cl, nullptr);
  EXPECT_EQ(kavo::platform::CurrentGLContext().context, ::pendrel::test::MainGLContext().context);
  EXPECT_TRUE(manager->HasOpenCLContext());
  EXPECT_EQ(manager->GetOpenCLContext(), cl);
  auto second = MakeRenderer();
  // Replacing the renderer keeps the OpenCL context that was already made.
  manager->SetLumoRenderer(second);
  EXPECT_EQ(manager->GetOpenCLContext(), cl);

  // A backup made where the renderer's context is not current still shares
  // its objects, and leaves the thread as it was.
  const uint8_t texel[4] = {10, 20, 30, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();
  std::shared_ptr<OFX::OpenGLContext> backup;
  OnThread([&] {
    // The first request for backup true comes from a thread with no context. The request leaves
    // that thread without a context, and asking again returns the same object.
    backup = manager->GetLumoBackupContext(true);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(kavo::platform::CurrentGLContext().context, nullptr);
    EXPECT_EQ(manager->GetLumoBackupContext(true), backup);
    backup->MakeCurrent();
    // Made current, the backup reads the main context's texel, so it shares objects. Its being one
    // of the renderer's contexts is why second is answered unforced.
    EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(texture, 1, 1)[0], (::pendrel::test::RGBA8{10, 20, 30, 255}));
    EXPECT_EQ(manager->GetLumoRenderer(false), second.get());
    kavo::platform::ReleaseGLContext();
  });
  EXPECT_EQ(kavo::platform::CurrentGLContext().context, ::pendrel::test::MainGLContext().context);
  // Backup false is a separate context from the backup true just made.
  EXPECT_NE(manager->GetLumoBackupContext(false), backup);
  glDeleteTextures(1, &texture);
}

// On a thread with no GL context, the first hand-over throws and leaves no Lumo context, no
// backups and no OpenCL context. Repeating it on the main thread then succeeds.
TEST(ManagerServicesTest, AFirstRendererHandedInWithoutContextFailsAndCanBeRepeated) {
  auto manager = MakeManager();
  auto renderer = MakeRenderer();
  OnThread([&] {
    try {
      manager->SetLumoRenderer(renderer);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unable to Share GL Contexts");
    }
  });
  EXPECT_EQ(manager->GetLumoContext(), nullptr);
  EXPECT_EQ(manager->GetLumoBackupContext(false), nullptr);
  EXPECT_EQ(manager->GetOpenCLContext(), nullptr);
  manager->SetLumoRenderer(renderer);
  EXPECT_NE(manager->GetLumoBackupContext(true), nullptr);
  EXPECT_EQ(manager->GetLumoRenderer(false), renderer.get());
}

struct BackgroundFixture {
  // The manager reports each request to callbacks. A UI project is set because requests are
  // dropped without one, and the fixture owns it, since the manager holds it weakly.
  BackgroundFixture() : manager(MakeManager(&callbacks)), project(std::make_shared<project::Project>()) {
    manager->SetCurrentUIProject(project);
  }
  // What the plug-in file does around a background-process message.
  void DeliverEvent(const std::function<void()>& duringEvent = {}) {
    // Requests made between these two calls count as made during the event.
    manager->EnterBackgroundProcessEvent();
    if (duringEvent) duringEvent();
    manager->ExitBackgroundProcessEvent();
  }
  // Returns what was sent and empties the record, so each check sees only what arrived since the
  // previous one.
  std::vector<std::pair<EffectInstance*, int>> Take() { return std::exchange(callbacks.requests, {}); }

  RequestCallbacks callbacks;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<project::Project> project;
};

using Requests = std::vector<std::pair<EffectInstance*, int>>;

// a goes out at once and marks the manager busy, so b and c queue. The first event sends b. A
// request made during the next event goes out immediately in place of the queued c, which waits
// for the following event. The last event finds nothing queued.
TEST(ManagerServicesTest, BackgroundRequestsReachTheApplicationOneAtATime) {
  BackgroundFixture f;
  auto a = MakeServicesInstance(), b = MakeServicesInstance(), c = MakeServicesInstance(), d = MakeServicesInstance();
  f.manager->SqueduleBackgroundProcessing(a, 1);
  f.manager->SqueduleBackgroundProcessing(b, 2);
  f.manager->SqueduleBackgroundProcessing(c, 3);
  EXPECT_EQ(f.Take(), (Requests{{a.get(), 1}}));
  f.DeliverEvent();
  EXPECT_EQ(f.Take(), (Requests{{b.get(), 2}}));
  // A request during the event is answered at once and leaves the queue alone.
  f.DeliverEvent([&] { f.manager->SqueduleBackgroundProcessing(b, 5); });
  EXPECT_EQ(f.Take(), (Requests{{b.get(), 5}}));
  f.DeliverEvent();
  EXPECT_EQ(f.Take(), (Requests{{c.get(), 3}}));
  f.DeliverEvent();
  EXPECT_EQ(f.Take(), Requests{});
  // Busy is clear again: the next request goes out at once.
  f.manager->SqueduleBackgroundProcessing(d, 4);
  EXPECT_EQ(f.Take(), (Requests{{d.get(), 4}}));
}

// Queued instances are held weakly, and a gone instance is skipped when its turn comes. When all
// three are gone, the first event sends nothing, yet the manager is no longer busy.
TEST(ManagerServicesTest, QueuedRequestsOfInstancesThatAreGoneArePassedOver) {
  struct Case {
    const char* name;
    std::vector<bool> dies;  // of the three queued behind the first
    std::vector<int> sentNext;
  };
  const std::vector<Case> cases = {
      {"first queued is gone", {true, false, false}, {2, 3}},
      {"middle is gone", {false, true, false}, {1, 3}},
      {"all are gone", {true, true, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundFixture f;
    auto first = MakeServicesInstance();
    std::vector<std::shared_ptr<EffectInstance>> queued = {MakeServicesInstance(), MakeServicesInstance(),
                                                           MakeServicesInstance()};
    f.manager->SqueduleBackgroundProcessing(first, 0);
    // queued[i] is queued with value i + 1, and raw[value - 1] below maps a value back to its
    // instance.
    for (int i = 0; i < 3; ++i) f.manager->SqueduleBackgroundProcessing(queued[i], i + 1);
    std::vector<EffectInstance*> raw;
    for (auto& q : queued) raw.push_back(q.get());
    for (int i = 0; i < 3; ++i) {
      if (c.dies[i]) queued[i].reset();
    }
    f.Take();
    for (int value : c.sentNext) {
      f.DeliverEvent();
      EXPECT_EQ(f.Take(), (Requests{{raw[value - 1], value}}));
    }
    f.DeliverEvent();
    EXPECT_EQ(f.Take(), Requests{});
    // Nothing is left outstanding: a new request goes out at once.
    auto next = MakeServicesInstance();
    f.manager->SqueduleBackgroundProcessing(next, 9);
    EXPECT_EQ(f.Take(), (Requests{{next.get(), 9}}));
  }
}

TEST(ManagerServicesTest, BackgroundRequestsAreDroppedForRenderInstancesOrWithoutAUserInterfaceProject) {
  BackgroundFixture f;
  // A render instance and a null instance are both dropped without being sent.
  f.manager->SqueduleBackgroundProcessing(MakeServicesInstance(true), 1);
  f.manager->SqueduleBackgroundProcessing(nullptr, 1);
  EXPECT_EQ(f.Take(), Requests{});
  f.project.reset();  // held weakly: gone
  f.manager->SqueduleBackgroundProcessing(MakeServicesInstance(), 2);
  EXPECT_EQ(f.Take(), Requests{});
  // Nothing was marked busy by the dropped requests.
  auto project = std::make_shared<project::Project>();
  f.manager->SetCurrentUIProject(project);
  auto a = MakeServicesInstance();
  // Sent at once, so none of the dropped requests left the manager busy.
  f.manager->SqueduleBackgroundProcessing(a, 3);
  EXPECT_EQ(f.Take(), (Requests{{a.get(), 3}}));

  // Without a callback object nothing can be sent and nothing breaks.
  auto bare = MakeManager();
  bare->SetCurrentUIProject(project);
  // With no callback object, requests and events go through without any effect the test can see.
  bare->SqueduleBackgroundProcessing(a, 1);
  bare->EnterBackgroundProcessEvent();
  bare->ExitBackgroundProcessEvent();
}

TEST(ManagerServicesTest, IdentifierMapsFollowRegistrationOrder) {
  ::pendrel::test::TempDir dir;
  // With an empty plug-in folder, only the built-in curves are registered, and they take AE id 1.
  auto manager = MakeManager(nullptr, PluginManager::LoadNative, std::wstring(dir.Path().begin(), dir.Path().end()));
  const zytl::ZyID curves = project::Curves2DPlugin::PluginID();
  EXPECT_EQ(manager->GetEffectAEID(curves), 1);
  EXPECT_EQ(manager->GetEffectKVID(1), curves);
  EXPECT_EQ(manager->GetEffectKVID("com.torvenix.Curves"), curves);
  EXPECT_EQ(manager->GetEffectRDN(curves), "com.torvenix.Curves");

  const zytl::ZyID absent = zytl::ZyID::FromString("11111111-2222-3333-4444-555555555555");
  const std::vector<std::pair<const char*, std::function<void()>>> lookups = {
      {"AE id", [&] { manager->GetEffectAEID(absent); }},
      {"id of AE id", [&] { manager->GetEffectKVID(2); }},
      {"id of name", [&] { manager->GetEffectKVID(std::string("com.example.None")); }},
      {"name", [&] { manager->GetEffectRDN(absent); }},
  };
  // Every lookup of a key that is not registered throws std::out_of_range with the same message,
  // including AE id 2, which nothing holds.
  for (const auto& [name, lookup] : lookups) {
    SCOPED_TRACE(name);
    try {
      lookup();
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "bimap<>: invalid key");
    }
  }
}

// LogNothing drops every message, LogErrors keeps only errors, and LogAll keeps everything. Value
// variants append the value to the prefix. Passing false omits the newline, so under LogAll the
// last two messages run together.
TEST(ManagerServicesTest, TheLogModeFiltersEachMessage) {
  struct Case {
    PluginManager::LogMode mode;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {PluginManager::LogNothing, L""},
      {PluginManager::LogErrors, L"error\nerror: value\nerror, no line"},
      {PluginManager::LogAll, L"info\ninfo: value\nerror\nerror: value\ninfo, no lineerror, no line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto manager = MakeManager();
    manager->SetManagerLogMode(c.mode);
    EXPECT_EQ(manager->ManagerLogMode(), c.mode);
    manager->LogInfo(L"info");
    manager->LogInfoValue(L"info: ", L"value");
    manager->LogError(L"error");
    manager->LogErrorValue(L"error: ", L"value");
    manager->LogInfo(L"info, no line", false);
    manager->LogError(L"error, no line", false);
    EXPECT_EQ(manager->Log(), c.expected);
  }
  // A new mode applies from the next message on; earlier lines stay.
  auto manager = MakeManager();
  manager->SetManagerLogMode(PluginManager::LogErrors);
  manager->LogError(L"kept");
  manager->SetManagerLogMode(PluginManager::LogNothing);
  manager->LogError(L"dropped");
  EXPECT_EQ(manager->Log(), L"kept\n");
}

// Readers on several threads while another writes: each copy of the log is a
// whole, consistent text (the sanitizers see a copy made after the lock).
TEST(ManagerServicesTest, TheLogIsReadAndWrittenFromManyThreadsAtOnce) {
  auto manager = MakeManager();
  manager->SetManagerLogMode(PluginManager::LogAll);
  // A long log makes each copy slow enough to overlap another thread's.
  for (int i = 0; i < 2000; ++i) manager->LogInfo(L"earlier line " + std::to_wstring(i));
  constexpr int kReaders = 4;
  constexpr int kRounds = 150;
  std::atomic<int> ready{0};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  // Threads 0 to 3 read the log and thread 4, where t equals kReaders, writes 150 lines. Each
  // thread bumps ready and then spins until all five have arrived, so they start together.
  for (int t = 0; t <= kReaders; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() <= kReaders) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        if (t == kReaders) {
          manager->LogInfo(L"line " + std::to_wstring(i));
          continue;
        }
        // Element by element, so that the sanitizer checks every read.
        const std::wstring& log = manager->Log();
        std::wstring copy;
        for (wchar_t c : log) copy.push_back(c);
        // The 2000 earlier lines alone hold well over 2000 characters and each line ends in a
        // newline. A copy that is shorter, or ends in anything else, was taken mid-write.
        if (copy.size() < 2000 || copy.back() != L'\n') ++torn;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  const std::wstring log = manager->Log();
  size_t lines = 0;
  for (wchar_t c : log) lines += c == L'\n';
  // Each LogInfo adds exactly one newline: 2000 earlier lines plus 150 from the writer.
  EXPECT_EQ(lines, static_cast<size_t>(2000 + kRounds));
}

TEST(ManagerServicesTest, FlagsAndWeakReferencesKeptForTheApplication) {
  auto manager = MakeManager();
  EXPECT_FALSE(manager->IsBackgroundRender());
  // Begin and end toggle the background-render flag.
  manager->BeginBackgroundRender();
  EXPECT_TRUE(manager->IsBackgroundRender());
  manager->EndBackgroundRender();
  EXPECT_FALSE(manager->IsBackgroundRender());

  EXPECT_FALSE(manager->IsInOFXPluginEntryPoint());
  manager->SetInOFXPluginEntryPoint(true);
  EXPECT_TRUE(manager->IsInOFXPluginEntryPoint());

  auto owner = std::make_shared<int>(0);
  // This aliasing pointer shares owner's count, so it lives exactly as long as owner does. Once
  // both the alias and owner are reset, the manager's copy reads null, which shows it was held
  // weakly.
  auto textData = std::shared_ptr<kavo::lumo::LumoTextData>(owner, reinterpret_cast<kavo::lumo::LumoTextData*>(owner.get()));
  manager->SetLumoTextData(textData);
  EXPECT_EQ(manager->LumoTextData(), textData);
  textData.reset();
  owner.reset();
  EXPECT_EQ(manager->LumoTextData(), nullptr);
}

}  // namespace
}  // namespace kavo::pendrel
