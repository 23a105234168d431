// Textures lent to plug-ins: the cache road (outside a render, the
// application's render manager draws) and the render road (the renderer of
// the call lends through its resource manager), called as a plug-in calls
// them, with the host record of one call.
#include <GL/glew.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/RenderContextType.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoMessageRecords.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using lumo::lib::Renderer;
using ::pendrel::test::RGBA8;
using project::testing::SampleProject;

// Every lent texture is painted this opaque green, so reading back the texel {0, 255, 0, 255}
// shows that the render manager drew the very texture the plug-in received.
constexpr float kPaint[4] = {0.0f, 1.0f, 0.0f, 1.0f};

// Paints every picture it is asked for in one colour and notes the request.
class PaintingRenderManager : public project::AbstractRenderManager {
 public:
  // One recorded render request. Each override stores the arguments that reach it, and the tests
  // compare these fields with what the plug-in asked for.
  struct Request {
    zytl::ZyID object;
    int frame;
    int resolution;
    // Null for requests that come through RenderAssetToTexture, which takes no stop effect.
    zytl::ZyID stopEffect;
    bool layerPicture;
  };

  // Reports that no call runs on the render thread.
  bool IsRenderThread() const override { return false; }
  // Records a layer request and paints the lent texture. The composition, the colour pointer and
  // the trailing flag arguments are not looked at.
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>& layer, int frame,
                            const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                            const zytl::ZyID& stopEffect, bool layerPicture, const float*, bool) override {
    requests.push_back({layer->ID(), frame, resolution, stopEffect, layerPicture});
    Paint(*texture);
  }
  // Asset requests carry no stop effect or picture flag, so the record gets a null ID and true in
  // their place.
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>& asset, int frame,
                            const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution) override {
    requests.push_back({asset->ID(), frame, resolution, zytl::ZyID(), true});
    Paint(*texture);
  }
  // Does the same as the layer override, but for a sequence clip.
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>& clip, int frame,
                                     const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                                     const zytl::ZyID& stopEffect, bool layerPicture, const float*, bool) override {
    requests.push_back({clip->ID(), frame, resolution, stopEffect, layerPicture});
    Paint(*texture);
  }

  // Public so that tests can clear and inspect it. Entries are appended in call order.
  std::vector<Request> requests;

 private:
  // Clears the whole texture to kPaint through a temporary framebuffer. It then rebinds the
  // framebuffer that was bound before, so the caller's GL binding is left as it found it. It needs
  // a current GL context.
  static void Paint(const zytl::gl::ZyTexture& texture) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Attaches level 0 of the texture as the only colour target, so glClear touches nothing else.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
    glClearColor(kPaint[0], kPaint[1], kPaint[2], kPaint[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
  }
};

// The fixture holds a sample project, a plug-in manager with that project current, an effect
// instance on the child layer, a renderer, and the painting render manager. Tests call
// PluginHostAPI directly with hand-built host records.
class TexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in path does not exist. The tests need the manager and its project, not a loaded
    // plug-in.
    manager_ = PluginManager::Create(nullptr, L"/nonexistent", L"", L"Test Host", 2000, nullptr, 0,
                                     PluginManager::LogAll, false, false, nullptr);
    // Loading must finish before the project is set and the instance created on this manager.
    manager_->WaitOnPluginLoad();
    manager_->SetCurrentUIProject(s_.project);
    // The instance sits on s_.child inside s_.main. Source requests resolve their layer from it
    // and use its ID as the stop effect.
    instance_ = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          project::NewObjectID(), nullptr, manager_.get(),
                                                          s_.child->ID(), s_.main->ID());
    // Kept as members so that the c_str pointers placed in render contexts stay valid for the
    // whole test.
    parentText_ = s_.child->ID().ToString();
    instanceText_ = instance_->ID().ToString();
  }
  void TearDown() override {
    // The renderer is released before the manager.
    renderer_.reset();
    manager_.reset();
  }

  // The host record of one call: inside a render or not, with or without the
  // application's render manager.
  std::unique_ptr<KavoHost> Host(bool inRender, bool withRenderManager, int frame = 7) {
    // The render manager is set on the shared plug-in manager, not on the record. An empty
    // weak_ptr means no render manager, and the most recent Host call decides this for every live
    // host record.
    manager_->SetRenderManager(withRenderManager ? std::weak_ptr<project::AbstractRenderManager>(renderManager_)
                                                 : std::weak_ptr<project::AbstractRenderManager>());
    auto h = std::make_unique<KavoHost>();
    h->manager = manager_.get();
    h->instance = instance_.get();
    h->inRender = inRender;
    // Outside a render the frame is -1, whatever frame is passed.
    h->frame = inRender ? frame : -1;
    // The fixture's renderer is set even outside a render. The road is chosen by inRender and the
    // render manager, not by this pointer.
    h->renderer = renderer_.get();
    return h;
  }

  // A 2D render context as the 2D adapter fills it for the effect on `child`.
  tagKavoRenderContext2D Context2D(KavoHost& h) {
    // PluginHostAPI reads the context pointer by this type, so it must match the struct that is
    // passed with it.
    h.renderContextType = RenderContext2D;
    tagKavoRenderContext2D rc{};
    // The context's renderer field points at a Renderer pointer. It is aimed at a member slot so
    // that it stays valid after the returned struct is copied.
    rendererSlot_ = renderer_.get();
    rc.renderer = &rendererSlot_;
    rc.parentID = parentText_.c_str();
    rc.instanceID = instanceText_.c_str();
    rc.renderScaleX = rc.renderScaleY = 1.0f;
    rc.width = 1920;
    rc.height = 1080;
    // The length is the child layer's length, which SourceFramesOutsideTheLayerAreRefused asserts
    // to be 100.
    rc.length = s_.child->Length();
    return rc;
  }

  // A layer reference as a plug-in passes it: the layer's ID as text.
  static std::string Ref(const std::shared_ptr<project::AbstractLayer>& layer) { return layer->ID().ToString(); }

  // Member initializers run before SetUp, so the project, render manager and renderer already
  // exist when SetUp uses them.
  SampleProject s_ = project::testing::BuildSampleProject();
  std::shared_ptr<PluginManager> manager_;
  std::shared_ptr<PaintingRenderManager> renderManager_ = std::make_shared<PaintingRenderManager>();
  std::shared_ptr<Renderer> renderer_ = lumo::CreateLumoRenderer();
  Renderer* rendererSlot_ = nullptr;
  std::shared_ptr<project::EffectInstance> instance_;
  std::string parentText_;
  std::string instanceText_;
};

// True when every entry of the global texture cache is free. A cache texture lent to a plug-in
// keeps its entry taken until the host record of the call is gone.
bool AllCacheTexturesFree() {
  bool free = true;
  GetTextureCache()->ForEachEntry([&](TextureCacheEntry& e) { free = free && e.IsFree(); });
  return free;
}

TEST_F(TexturesTest, LayersWithoutPictureAnswerInvalidAndLeaveTheRecordUntouched) {
  // None of these three layers has a picture to lend.
  for (const auto& layer : std::vector<std::shared_ptr<project::AbstractLayer>>{s_.camera, s_.keyLight, s_.grandparent}) {
    auto h = Host(false, true);
    tagKavoTexture record;
    // Fills the record with a byte pattern, so that any write by the calls shows up in the memcmp
    // below.
    std::memset(&record, 0xAB, sizeof record);
    tagKavoTexture before = record;
    // Both versions of the call answer -10 here and leave the record untouched.
    EXPECT_EQ(PluginHostAPI::GetLayerTexture(h.get(), nullptr, Ref(layer).c_str(), &record), -10);
    EXPECT_EQ(PluginHostAPI::GetLayerTextureV2(h.get(), nullptr, Ref(layer).c_str(), 3, &record), -10);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  }
  // None of these calls reached the render manager.
  EXPECT_TRUE(renderManager_->requests.empty());
}

TEST_F(TexturesTest, CacheRoadPictureHasTheLayersSizeInsideALargerCacheTexture) {
  struct Case {
    std::shared_ptr<project::AbstractLayer> layer;
    int primeWidth, primeHeight;  // a free cache texture at least that large
    int width, height;            // the picture
  } cases[] = {
      {s_.child, 2048, 1152, 1920, 1080},   // footage
      {s_.precomp, 1024, 1024, 800, 600},   // the nested composition
      {s_.title, 1920, 1080, 1920, 1080},   // not an asset layer: the composition's size
  };
  // Each case first leaves a free cache texture of the prime size. The lookup then reuses it
  // because it is at least as large as the picture, so the allocated size equals the prime size
  // and not the picture size.
  for (const Case& c : cases) {
    // The returned handle is dropped at once, which leaves the entry free for the call below.
    GetTextureCache()->AcquireTexture(c.primeWidth, c.primeHeight, GL_RGBA, true);  // and let go: free now
    renderManager_->requests.clear();
    {
      // The host record lives only inside this block. Its destruction at the closing brace is
      // where the lent cache texture is given back.
      auto h = Host(false, true);
      tagKavoTexture record{};
      // The ":IgnoreInvisible" suffix is appended to the layer ID, and the call still succeeds.
      ASSERT_EQ(PluginHostAPI::GetLayerTexture(h.get(), nullptr, (Ref(c.layer) + ":IgnoreInvisible").c_str(), &record),
                0);
      EXPECT_NE(record.name, 0u);
      EXPECT_EQ(record.target, static_cast<uint32_t>(GL_TEXTURE_2D));
      EXPECT_EQ(record.internalFormat, GL_RGBA);
      EXPECT_EQ(record.allocatedWidth, c.primeWidth);
      EXPECT_EQ(record.allocatedHeight, c.primeHeight);
      EXPECT_EQ(record.contentWidth, c.width);
      EXPECT_EQ(record.contentHeight, c.height);
      // The extents are the used fraction of the allocation. For the footage both are 1920/2048 =
      // 1080/1152 = 0.9375; for the precomp they are 800/1024 = 0.78125 and 600/1024 = 0.5859375.
      EXPECT_FLOAT_EQ(record.extentU, static_cast<float>(c.width) / c.primeWidth);
      EXPECT_FLOAT_EQ(record.extentV, static_cast<float>(c.height) / c.primeHeight);
      EXPECT_EQ(record.contentOffsetX, 0.0f);
      EXPECT_EQ(record.renderScaleX, 1.0f);
      EXPECT_EQ(record.renderScaleY, 1.0f);
      // Reads the whole allocation. Texel 0 lies inside the picture area, which starts at offset
      // 0, so it must hold kPaint.
      const std::vector<RGBA8> texels = ::pendrel::test::ReadTextureRGBA8(record.name, c.primeWidth, c.primeHeight);
      EXPECT_EQ(texels[0], (RGBA8{0, 255, 0, 255}));

      ASSERT_EQ(renderManager_->requests.size(), 1u);
      const auto& request = renderManager_->requests[0];
      EXPECT_EQ(request.object, c.layer->ID());
      EXPECT_EQ(request.frame, -1);        // as the plug-in passed it
      EXPECT_EQ(request.resolution, 2);    // no render context: scale 1, mode 100
      EXPECT_TRUE(request.stopEffect.IsNull());
      EXPECT_TRUE(request.layerPicture);
      // While the host record lives, the lent cache texture stays taken.
      EXPECT_FALSE(AllCacheTexturesFree());
    }
    EXPECT_TRUE(AllCacheTexturesFree());  // back with the end of the call
  }
}

TEST_F(TexturesTest, SourceFramesOutsideTheLayerAreRefused) {
  // The frame cases below are built from this length, so the assert keeps their bounds meaningful.
  const int length = s_.child->Length();
  ASSERT_EQ(length, 100);
  struct Case {
    int frame;
    int expected;
  } cases[] = {{-1, -6}, {length, -6}, {0, 0}, {length - 1, 0}};
  // Every frame is tried once without a render context and once with a 2D context at scale 0.5.
  for (bool withContext : {false, true}) {
    for (const Case& c : cases) {
      renderManager_->requests.clear();
      auto h = Host(false, true);
      tagKavoRenderContext2D rc = Context2D(*h);
      // Half scale shows up as resolution code 1 in the request. Without a context the scale is 1
      // and the code is 2.
      rc.renderScaleX = rc.renderScaleY = 0.5f;
      tagKavoTexture record{};
      EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), withContext ? &rc : nullptr, c.frame, &record), c.expected)
          << "frame " << c.frame << (withContext ? " with" : " without") << " a context";
      // Refused frames must not reach the render manager, so they skip the request checks.
      if (c.expected != 0) continue;
      ASSERT_EQ(renderManager_->requests.size(), 1u);
      const auto& request = renderManager_->requests[0];
      EXPECT_EQ(request.object, s_.child->ID());
      EXPECT_EQ(request.frame, c.frame);
      EXPECT_EQ(request.stopEffect, instance_->ID());  // the picture before this effect
      // A source request asks for the picture before this effect, not the finished layer picture.
      EXPECT_FALSE(request.layerPicture);
      EXPECT_EQ(request.resolution, withContext ? 1 : 2);
      EXPECT_EQ(record.contentWidth, 1920);
    }
  }
}

TEST_F(TexturesTest, ClearingTwiceSucceedsOnceOnBothRoads) {
  // Runs outside a render, where the cache road is taken, and then inside one, where the renderer
  // lends.
  for (bool inRender : {false, true}) {
    auto h = Host(inRender, true);
    tagKavoRenderContext2D rc = Context2D(*h);
    int width = 0, height = 0;
    // Asks for a 64 x 32 texture. The size written to width and height must be the one requested.
    const unsigned name = PluginHostAPI::GetScratchTexture(h.get(), &rc, 64, 32, GL_RGBA8, GL_RGBA,
                                                           GL_UNSIGNED_BYTE, 4, nullptr, &width, &height, 1);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    // The first clear returns 0. Clearing the same name again, or a name that was never lent such
    // as -3, returns -8.
    EXPECT_EQ(PluginHostAPI::ClearReservedTexture(h.get(), &rc, static_cast<int>(name)), 0);
    EXPECT_EQ(PluginHostAPI::ClearReservedTexture(h.get(), &rc, static_cast<int>(name)), -8);
    EXPECT_EQ(PluginHostAPI::ClearReservedTexture(h.get(), &rc, -3), -8);
  }
}

TEST_F(TexturesTest, RoadDependsOnRenderAndRenderManager) {
  struct Case {
    bool inRender;
    bool renderManager;
    bool cacheRoad;
  } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    renderManager_->requests.clear();
    auto h = Host(c.inRender, c.renderManager);
    tagKavoRenderContext2D rc = Context2D(*h);
    tagKavoTexture record{};
    // Set to 99 so the failing cases show that the call resets the name to 0.
    record.name = 99;
    const int status = PluginHostAPI::GetLayerTextureV2(h.get(), &rc, Ref(s_.child).c_str(), 5, &record);
    if (c.cacheRoad) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(renderManager_->requests.size(), 1u);
    } else {
      EXPECT_EQ(status, -7);  // the renderer has no project here: nothing to draw
      EXPECT_EQ(record.name, 0u);
      EXPECT_TRUE(renderManager_->requests.empty());
    }
  }
}

TEST_F(TexturesTest, DepthAndFileTexturesExistOnlyOnTheRenderRoad) {
  ::pendrel::test::TempDir dir;
  // Top row opaque red, green; bottom row blue, and white at half alpha.
  QImage image(2, 2, QImage::Format_RGBA8888);
  image.setPixelColor(0, 0, QColor(255, 0, 0));
  image.setPixelColor(1, 0, QColor(0, 255, 0));
  image.setPixelColor(0, 1, QColor(0, 0, 255));
  image.setPixelColor(1, 1, QColor(255, 255, 255, 128));
  const std::string path = dir.File("picture.png");
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  // The file call takes its path as UTF-16 text.
  const std::u16string widePath = platform::Utf8ToUtf16(path);

  auto outside = Host(false, true);
  tagKavoRenderContext2D rc = Context2D(*outside);
  tagKavoTexture record{};
  // Outside a render the depth call answers -3 and the file call -10. Neither is served by the
  // cache road.
  EXPECT_EQ(PluginHostAPI::GetLayerDepthTexture(outside.get(), &rc, Ref(s_.child).c_str(), 30, &record), -3);
  EXPECT_EQ(PluginHostAPI::GetTextureFromFile(outside.get(), &rc, widePath.c_str(), false, &record), -10);

  auto inside = Host(true, true);
  rc = Context2D(*inside);
  // Inside a render, a known layer gets -7 from the renderer and an identifier that names no
  // object gets -4.
  EXPECT_EQ(PluginHostAPI::GetLayerDepthTexture(inside.get(), &rc, Ref(s_.child).c_str(), 30, &record), -7);
  EXPECT_EQ(PluginHostAPI::GetLayerDepthTexture(inside.get(), &rc, project::NewObjectID().ToString().c_str(), 30,
                                                &record),
            -4);
  // Set beforehand so that the check below shows the file call leaves the render scale as it was.
  record.renderScaleX = 7.0f;
  // The renderer's GL members exist during a render.
  lumo::CreateLumoRendererGLMembers(*renderer_);
  // Loading happens only after the renderer's GL members exist.
  ASSERT_EQ(PluginHostAPI::GetTextureFromFile(inside.get(), &rc, widePath.c_str(), false, &record), 0);
  EXPECT_NE(record.name, 0u);
  // The file texture's allocation is exactly the picture's size, so its extent is 1.
  EXPECT_EQ(record.allocatedWidth, 2);
  EXPECT_EQ(record.contentHeight, 2);
  EXPECT_EQ(record.extentU, 1.0f);
  EXPECT_EQ(record.renderScaleX, 7.0f);  // not the file texture's to say
  EXPECT_EQ(record.internalFormat, GL_RGBA);
  // The picture, top row first, premultiplied.
  const auto texels = ::pendrel::test::ReadTextureRGBA8(record.name, 2, 2);
  EXPECT_EQ(texels[0], (::pendrel::test::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(texels[1], (::pendrel::test::RGBA8{0, 255, 0, 255}));
  EXPECT_EQ(texels[2], (::pendrel::test::RGBA8{0, 0, 255, 255}));
  // The expected colour channels are white scaled by alpha 128/255, converted to uint8_t by
  // truncation.
  const auto half = static_cast<uint8_t>(255.0f * (128.0f / 255.0f));
  EXPECT_EQ(texels[3], (::pendrel::test::RGBA8{half, half, half, 128}));
  // Kept for the plug-in until its call ends, even when the cache lets go.
  renderer_->GetNamedResourceCache()->Clear();
  EXPECT_TRUE(renderer_->GetResourceManager()->ClearReservedTexture(record.name));
  const std::u16string missing = platform::Utf8ToUtf16(dir.File("missing.png"));
  // Both a missing file and a null record answer -3.
  EXPECT_EQ(PluginHostAPI::GetTextureFromFile(inside.get(), &rc, missing.c_str(), false, &record), -3);
  EXPECT_EQ(PluginHostAPI::GetTextureFromFile(inside.get(), &rc, widePath.c_str(), false, nullptr), -3);
}

TEST_F(TexturesTest, AssetInfoDescribesTheAssetOfAnAssetLayer) {
  struct Case {
    std::string reference;
    int frameCount;
    double frameRate;
    int kind;
  } cases[] = {
      {Ref(s_.title), -1, 0.0, 5},    // a text layer shows no asset
      {"not an identifier", -1, 0.0, 5},
      {project::NewObjectID().ToString(), -1, 0.0, 5},
      {Ref(s_.child), 250, 25.0, 0},
      {Ref(s_.precomp), 100, 25.0, 3},
  };
  // One host record serves every case, since GetAssetInfo is called outside a render.
  auto h = Host(false, true);
  for (const Case& c : cases) {
    const tagKavoAssetInfo info = PluginHostAPI::GetAssetInfo(h.get(), c.reference.c_str());
    EXPECT_EQ(info.frameCount, c.frameCount) << c.reference;
    EXPECT_EQ(info.frameRate, c.frameRate) << c.reference;
    EXPECT_EQ(info.kind, c.kind) << c.reference;
  }
  // The first frame is taken from the asset the child layer references.
  EXPECT_EQ(PluginHostAPI::GetAssetInfo(h.get(), Ref(s_.child).c_str()).firstFrame,
            s_.child->Reference()->FirstFrame());
}

TEST_F(TexturesTest, AssetTexturesOnBothRoads) {
  renderManager_->requests.clear();
  auto outside = Host(false, true);
  tagKavoTexture record{};
  // On the cache road the request names the nested composition, the asset itself, not the precomp
  // layer. It carries frame 4 as passed and the asset's width of 800.
  ASSERT_EQ(PluginHostAPI::GetAssetTexture(outside.get(), nullptr, Ref(s_.precomp).c_str(), 4, &record), 0);
  EXPECT_EQ(record.contentWidth, 800);
  ASSERT_EQ(renderManager_->requests.size(), 1u);
  EXPECT_EQ(renderManager_->requests[0].object, s_.nested->ID());
  EXPECT_EQ(renderManager_->requests[0].frame, 4);
  // The title layer has no asset and answers -4. A null record answers -10.
  EXPECT_EQ(PluginHostAPI::GetAssetTexture(outside.get(), nullptr, Ref(s_.title).c_str(), 4, &record), -4);
  EXPECT_EQ(PluginHostAPI::GetAssetTexture(outside.get(), nullptr, Ref(s_.child).c_str(), 4, nullptr), -10);

  auto inside = Host(true, true);
  tagKavoRenderContext2D rc = Context2D(*inside);
  // Inside a render the asset texture call answers -3.
  EXPECT_EQ(PluginHostAPI::GetAssetTexture(inside.get(), &rc, Ref(s_.precomp).c_str(), 4, &record), -3);
}

// The record a video transition hands out ends at byte 104: reading it as a
// 2D record would read the caller's memory beyond it (the sanitizer sees it
// here, as the record is a heap block of exactly that size).
TEST_F(TexturesTest, OtherContextVariantsAreReadOnlyWhereTheyHaveFields) {
  // Inside a render with no render manager, so every call goes to the renderer named in the
  // context.
  auto h = Host(true, false);
  rendererSlot_ = renderer_.get();
  // Only the renderer slot and the render scale are set; make_unique value-initializes the rest.
  auto transition = std::make_unique<tagKavoRenderContextVideoTransition>();
  transition->renderer = &rendererSlot_;
  transition->renderScaleX = transition->renderScaleY = 1.0f;
  h->renderContextType = RenderContextVideoTransition;
  tagKavoTexture record{};
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), transition.get(), 0, &record), -7);  // the renderer's answer
  // Frame 100 equals the child layer's length of 100, so it is refused as in
  // SourceFramesOutsideTheLayerAreRefused.
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), transition.get(), 100, &record), -6);  // the layer's length
  int width = 0, height = 0;
  // A scratch texture is still lent through a transition context.
  EXPECT_NE(PluginHostAPI::GetScratchTexture(h.get(), transition.get(), 8, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                             4, nullptr, &width, &height, 1),
            0u);

  Renderer* none = nullptr;
  auto audio = std::make_unique<tagKavoRenderContextAudio>();
  // The audio record's renderer slot holds a null pointer.
  audio->renderer = &none;
  h->renderContextType = RenderContextAudio;
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), audio.get(), 0, &record), -7);  // the call's renderer

  // A custom user-interface record starts with a text, not a renderer.
  const std::string objectID = Ref(s_.child);
  auto custom = std::make_unique<tagKavoCustomUIContext>();
  custom->objectID = objectID.c_str();
  h->renderContextType = RenderContextCustomUI;
  // With the host renderer cleared as well, nothing can lend: the layer call answers -3 and the
  // scratch call 0.
  h->renderer = nullptr;
  EXPECT_EQ(PluginHostAPI::GetLayerTexture(h.get(), custom.get(), Ref(s_.child).c_str(), &record), -3);
  EXPECT_EQ(PluginHostAPI::GetScratchTexture(h.get(), custom.get(), 8, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                                             nullptr, &width, &height, 1),
            0u);
}

TEST_F(TexturesTest, SourceWithNeitherContextNorRendererIsInvalid) {
  auto h = Host(true, false);
  h->renderer = nullptr;
  tagKavoTexture record{};
  // With no context and no host renderer the answer is -10, whether or not a record is given.
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), nullptr, 0, &record), -10);
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), nullptr, 0, nullptr), -10);
  // It stays -10 even when the host record has no instance.
  h->instance = nullptr;
  EXPECT_EQ(PluginHostAPI::GetSourceTexture(h.get(), nullptr, 0, &record), -10);
}

TEST_F(TexturesTest, BadSizesAndGLFailuresGiveNoScratchTexture) {
  struct Case {
    int width, height;
    unsigned internalFormat;
  } cases[] = {{0, 16, GL_RGBA8}, {16, 0, GL_RGBA8}, {-4, 16, GL_RGBA8}, {16, -1, GL_RGBA8},
               {1 << 20, 1 << 20, GL_RGBA8},  // more than GL allows
               {16, 16, 0x1234}};             // no such format
  for (bool inRender : {false, true}) {
    for (const Case& c : cases) {
      auto h = Host(inRender, true);
      tagKavoRenderContext2D rc = Context2D(*h);
      // Outputs start at -5 so that a write on failure would show.
      int width = -5, height = -5;
      EXPECT_EQ(PluginHostAPI::GetScratchTexture(h.get(), &rc, c.width, c.height, c.internalFormat, GL_RGBA,
                                                 GL_UNSIGNED_BYTE, 4, nullptr, &width, &height, 1),
                0u)
          << c.width << " x " << c.height << (inRender ? " in" : " outside") << " a render";
      // Failure leaves width unwritten.
      EXPECT_EQ(width, -5);
      // Drains GL errors left by failed allocations, so they cannot leak into the next case.
      while (glGetError() != GL_NO_ERROR) {
      }
    }
  }
}

TEST_F(TexturesTest, CallReleasesOnlyTheRendererTexturesItWasLent) {
  auto& resources = *renderer_->GetResourceManager();
  // Reserved before the call by the test itself, not lent through any host record.
  auto earlier = renderer_->GetResourcePool()->GetTexture(16, 16, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
  resources.ReserveTexture(earlier);
  std::shared_ptr<zytl::gl::ZyTexture> concurrent;
  {
    // Inside a render with no render manager, so both scratch textures come from the renderer's
    // resource manager.
    auto h = Host(true, false);
    tagKavoRenderContext2D rc = Context2D(*h);
    int width = 0, height = 0;
    const unsigned first = PluginHostAPI::GetScratchTexture(h.get(), &rc, 32, 32, GL_RGBA8, GL_RGBA,
                                                            GL_UNSIGNED_BYTE, 4, nullptr, &width, &height, 1);
    const unsigned second = PluginHostAPI::GetScratchTexture(h.get(), &rc, 32, 32, GL_RGBA8, GL_RGBA,
                                                             GL_UNSIGNED_BYTE, 4, nullptr, &width, &height, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The plug-in gives the first texture back during the call, leaving only the second lent by
    // this host record.
    EXPECT_EQ(PluginHostAPI::ClearReservedTexture(h.get(), &rc, static_cast<int>(first)), 0);
    // Another render on the same renderer reserves one meanwhile.
    concurrent = renderer_->GetResourcePool()->GetTexture(8, 8, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    resources.ReserveTexture(concurrent);
    std::vector<uint32_t> during = resources.ReservedTextureIDs();
    // The reservations are earlier, second and concurrent, which makes three.
    EXPECT_EQ(during.size(), 3u);
    EXPECT_NE(std::find(during.begin(), during.end(), second), during.end());
  }
  // After the host record is gone, only the texture it lent and still held is released. Earlier
  // and concurrent stay reserved.
  std::vector<uint32_t> after = resources.ReservedTextureIDs();
  // Both lists are sorted because the order of reserved IDs is not asserted.
  std::sort(after.begin(), after.end());
  std::vector<uint32_t> expected = {earlier->Name(), concurrent->Name()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
  // The test gives back its own reservations, so the fixture's renderer ends with none.
  resources.ClearReservedTexture(earlier->Name());
  resources.ClearReservedTexture(concurrent->Name());
}

}  // namespace
}  // namespace kavo::pendrel
