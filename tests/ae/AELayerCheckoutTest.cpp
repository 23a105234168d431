// Layer parameters checked out: the geometry of the named layer, the
// pre-render marker, the per-call world cache, the render manager's
// pixels, the frame of a time in any scale, and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ae/host/AECallbackTables.h"
#include "ae/host/PFProg.h"
#include "ae/params/LayerParamCheckout.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "tests/ae/AERenderFixture.h"

namespace {

using pendrel::test::AERenderFixture;
namespace project = kavo::project;
namespace ae = kavo::pendrel;

// Paints every layer in one colour and notes the frames; may throw instead.
class LayerCheckoutRenderManager : public project::AbstractRenderManager {
 public:
  bool IsRenderThread() const override { return false; }
  // Records the frame, layer, resolution and stop effect before checking fail, so a throwing call
  // still leaves its arguments in the vectors. Otherwise it clears the whole texture through a
  // framebuffer made only for this call.
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>& layer, int frame,
                            const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                            const zytl::ZyID& stopEffect, bool, const float*, bool) override {
    frames.push_back(frame);
    layers.push_back(layer->ID());
    resolutions.push_back(resolution);
    stopEffects.push_back(stopEffect);
    if (fail) throw std::runtime_error("render manager failed");
    // Saves the bound framebuffer so that rebinding it below leaves the caller's GL state as it
    // was; without this the caller would be left drawing into a deleted framebuffer.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->Name(), 0);
    // Opaque green in RGBA. The tests read it back as straight 8-bit ARGB (alpha 255, green 255)
    // and as "pixel=ff00ff00" in the plug-in's log.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
  }
  // The asset and sequence-object entries do nothing and record nothing, so frames counts only
  // layer draws.
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>&, int,
                                     const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool,
                                     const float*, bool) override {}

  // One entry per layer draw. A cache hit adds none, which lets the tests tell a draw from a
  // reuse.
  std::vector<int> frames;
  std::vector<zytl::ZyID> layers;
  std::vector<int> resolutions;
  std::vector<zytl::ZyID> stopEffects;
  // When true, each layer draw throws after recording its arguments and before touching the
  // texture.
  bool fail = false;
};

// A plug-in with one layer parameter (index 1) on the third layer of its
// composition: a 40 x 30 picture, after a text layer and the input.
class LayerCheckoutFixture : public AERenderFixture {
 public:
  // Adds the text layer and then the 40 x 30 picture layer to the composition. onThird_ is an
  // effect instance on the picture layer within that composition. The counting render manager is
  // installed last, so every later layer draw goes through it.
  explicit LayerCheckoutFixture(const char* plugin = "ae_seqplain", const char* logVariable = "PENDREL_AE_RENDER_LOG")
      : AERenderFixture(plugin, 25.0, GL_RGBA8, logVariable) {
    text_ = project::TextLayer::Create(L"Title", 0, 250, nullptr);
    Composition()->AddLayer(text_);
    auto picture = project::ImageAsset::Create(L"Small", 40, 30, L"");
    TheProject()->Assets().Add(picture);
    third_ = project::AssetLayer::Create(L"Small", picture, 0, 250);
    Composition()->AddLayer(third_);
    onThird_ = MakeInstance(third_->ID(), Composition()->ID());
    Manager().SetRenderManager(renderManager_);
  }
  // Releases the instance in the body, before any member or the base fixture is destroyed. Member
  // order alone would still leave renderManager_ to go first.
  ~LayerCheckoutFixture() { onThird_.reset(); }

  // Each call makes a fresh instance with a new object ID on the fixture's effect. A parent that
  // is not a layer of the timeline (the sequence layer with a new timeline ID) gives the "no
  // geometry" cases below.
  std::shared_ptr<project::EffectInstance> MakeInstance(const zytl::ZyID& parent, const zytl::ZyID& timeline) {
    return std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                     project::NewObjectID(), EffectPointer(), &Manager(), parent,
                                                     timeline, nullptr);
  }
  // Binds a command to the manager, the plug-in file and an instance. The default command is a
  // parameter change, so checkouts happen outside any render.
  ae::PFProg Call(project::AbstractPluginInstance* instance, PF_Cmd command = PF_Cmd_USER_CHANGED_PARAM) {
    return ae::PFProg(command, &Manager(), &File(), instance);
  }

  std::shared_ptr<project::TextLayer> text_;
  std::shared_ptr<project::AssetLayer> third_;
  std::shared_ptr<project::EffectInstance> onThird_;
  std::shared_ptr<LayerCheckoutRenderManager> renderManager_ = std::make_shared<LayerCheckoutRenderManager>();
};

// Checkout stores small integers (layer position, bits per channel) in the pointer-typed reserved
// fields. This reads them back as numbers.
intptr_t WordOf(void* word) { return reinterpret_cast<intptr_t>(word); }

TEST(AELayerCheckout, GeometryOfTheNamedLayerAsATable) {
  LayerCheckoutFixture f;
  f.File().InitializeProperties();
  auto sequenceEffect = f.MakeInstance(f.Layer()->ID(), project::NewObjectID());
  auto unknown = f.MakeInstance(f.third_->ID(), f.Composition()->ID());
  unknown->Properties()->SetStaticValue("1", project::PropertyValue(project::NewObjectID()));
  auto onText = f.MakeInstance(f.third_->ID(), f.Composition()->ID());
  onText->Properties()->SetStaticValue("1", project::PropertyValue(f.text_->ID()));
  // position is the layer's place in its composition: 3 for the picture after the input and the
  // text layer, 2 for the text layer. The text layer takes the composition's 100 x 50.
  struct Case {
    const char* what;
    project::AbstractPluginInstance* instance;
    int index;
    PF_Cmd command;
    intptr_t position;  // 0: no geometry
    int width, height;
    bool marker;
  } cases[] = {
      {"input of the third layer", f.onThird_.get(), 0, PF_Cmd_USER_CHANGED_PARAM, 3, 40, 30, false},
      {"input during pre-render", f.onThird_.get(), 0, PF_Cmd_SMART_PRE_RENDER, 3, 40, 30, true},
      {"the text layer, composition-sized", onText.get(), 1, PF_Cmd_USER_CHANGED_PARAM, 2, 100, 50, false},
      {"an unknown layer", unknown.get(), 1, PF_Cmd_USER_CHANGED_PARAM, 0, 0, 0, false},
      {"an unknown layer in pre-render", unknown.get(), 1, PF_Cmd_SMART_PRE_RENDER, 0, 0, 0, false},
      {"an effect on a sequence clip", sequenceEffect.get(), 0, PF_Cmd_USER_CHANGED_PARAM, 0, 0, 0, false},
      {"a sequence clip in pre-render", sequenceEffect.get(), 0, PF_Cmd_SMART_PRE_RENDER, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ae::PFProg prog = f.Call(c.instance, c.command);
    PF_ParamDef def{};
    // Every case checks out at time 0 out of 1000 and asks for pixels. Whether a draw happens
    // depends on the command and on whether a layer was found.
    ASSERT_EQ(f.File().CheckoutParam(prog, c.instance, c.index, ae::AETime{0, 1000}, def, true), PF_Err_NONE);
    EXPECT_EQ(def.param_type, PF_Param_LAYER);
    EXPECT_EQ(WordOf(def.u.ld.reserved1), c.position);
    // reserved0 holds the bits per channel: 8 for any found layer, 0 when there is no geometry.
    EXPECT_EQ(WordOf(def.u.ld.reserved0), c.position != 0 ? 8 : 0);
    EXPECT_EQ(def.u.ld.width, c.width);
    EXPECT_EQ(def.u.ld.height, c.height);
    EXPECT_EQ(def.ui_width, c.width);
    EXPECT_EQ(def.u.ld.extent_hint.right, c.width);
    EXPECT_EQ(def.u.ld.extent_hint.bottom, c.height);
    // Pre-render checkouts hand back the marker instead of pixels. This holds even for the
    // sequence-clip effect, which has no geometry.
    if (c.marker) {
      EXPECT_EQ(def.u.ld.data, ae::PreRenderMarker());
    }
    // A marker or a missing layer means no world was made, so nothing may be cached for the call.
    if (c.marker || c.position == 0) {
      EXPECT_TRUE(prog.worldCache.empty());
    }
  }
}

TEST(AELayerCheckout, RenderManagerPixelsAndTheWorldCache) {
  LayerCheckoutFixture f;
  f.File().InitializeProperties();
  ae::PFProg prog = f.Call(f.onThird_.get());
  PF_ParamDef first{}, second{}, later{};
  // Frame 25 at 25 fps, given in milliseconds and in the composition's scale.
  ASSERT_EQ(f.File().CheckoutParam(prog, f.onThird_.get(), 0, ae::AETime{1000, 1000}, first, true), PF_Err_NONE);
  // 25600 out of 25600 is one second, the same frame 25 as 1000 out of 1000. It should hit the
  // cached world rather than draw again.
  ASSERT_EQ(f.File().CheckoutParam(prog, f.onThird_.get(), 0, ae::AETime{25600, 25600}, second, true), PF_Err_NONE);
  ASSERT_EQ(f.renderManager_->frames, std::vector<int>{25}) << "the second checkout comes from the cache";
  EXPECT_EQ(f.renderManager_->layers[0], f.third_->ID());
  EXPECT_EQ(f.renderManager_->resolutions[0], 2);
  // The stop effect is the checking-out instance itself, so the layer is drawn with only the
  // effects before it.
  EXPECT_EQ(f.renderManager_->stopEffects[0], f.onThird_->ID());
  ASSERT_NE(first.u.ld.data, nullptr);
  EXPECT_EQ(second.u.ld.data, first.u.ld.data);
  EXPECT_EQ(WordOf(first.u.ld.reserved1), 3);
  EXPECT_EQ(first.u.ld.width, 40);
  EXPECT_EQ(first.u.ld.height, 30);
  // Every pixel is the manager's green, in straight 8-bit ARGB.
  bool allGreen = true;
  // Rows are walked by rowbytes rather than by width times four, since a world's rows may be
  // padded.
  for (int y = 0; y < first.u.ld.height; ++y) {
    const auto* row = reinterpret_cast<const PF_Pixel*>(reinterpret_cast<const char*>(first.u.ld.data) +
                                                        static_cast<ptrdiff_t>(y) * first.u.ld.rowbytes);
    for (int x = 0; x < first.u.ld.width; ++x)
      allGreen = allGreen && row[x].alpha == 255 && row[x].red == 0 && row[x].green == 255 && row[x].blue == 0;
  }
  EXPECT_TRUE(allGreen);
  ASSERT_EQ(prog.worldCache.size(), 1u);
  // One cache entry serves both checkouts of frame 25; its use count is the number of checkouts
  // not yet checked in.
  EXPECT_EQ(prog.worldCache[0].useCount, 2);
  // Another frame is another world.
  ASSERT_EQ(f.File().CheckoutParam(prog, f.onThird_.get(), 0, ae::AETime{1040, 1000}, later, true), PF_Err_NONE);
  EXPECT_EQ(f.renderManager_->frames, (std::vector<int>{25, 26}));
  EXPECT_NE(later.u.ld.data, first.u.ld.data);
  // Two checkouts, one check-in: alive; the second check-in frees it.
  f.File().CheckinParam(prog, f.onThird_.get(), first);
  ASSERT_EQ(prog.worldCache.size(), 2u);
  EXPECT_EQ(prog.worldCache[0].useCount, 1);
  // At zero uses the frame 25 entry is removed, leaving only frame 26's world.
  f.File().CheckinParam(prog, f.onThird_.get(), second);
  ASSERT_EQ(prog.worldCache.size(), 1u);
  EXPECT_EQ(prog.worldCache[0].world->data, later.u.ld.data);
  // Without pixels asked for: geometry only, nothing drawn.
  PF_ParamDef plain{};
  // With pixels not asked for, data stays null and no draw is added: the frame count remains 2.
  ASSERT_EQ(f.File().CheckoutParam(prog, f.onThird_.get(), 0, ae::AETime{0, 1000}, plain, false), PF_Err_NONE);
  EXPECT_EQ(plain.u.ld.data, nullptr);
  EXPECT_EQ(f.renderManager_->frames.size(), 2u);
}

TEST(AELayerCheckout, AFailingRenderManagerAnswers512ThroughTheCallback) {
  LayerCheckoutFixture f;
  f.File().InitializeProperties();
  f.renderManager_->fail = true;
  ae::PFProg prog = f.Call(f.onThird_.get());
  PF_InteractCallbacks callbacks{};
  // The test goes through the plug-in-facing callback table rather than CheckoutParam. That covers
  // the conversion of a thrown error into an error code.
  ae::FillInteractCallbacks(callbacks);
  const void* context = kavo::platform::CurrentGLContextHandle();
  PF_ParamDef def{};
  // Index 0, time 1000 with step 40 in scale 1000, which is frame 25. The manager's exception must
  // come back as PF_Err_INTERNAL_STRUCT_DAMAGED (512) and not escape the callback.
  EXPECT_EQ(callbacks.checkout_param(prog.Ref(), 0, 1000, 40, 1000, &def), PF_Err_INTERNAL_STRUCT_DAMAGED);
  // Even though the draw threw, the GL context current before the call is current again after it.
  EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), context);
  // A failed draw leaves no world behind in the call's cache.
  EXPECT_TRUE(prog.worldCache.empty());
}

TEST(AELayerCheckout, ANullReferenceAtTheRenderTimeGivesAnAllZeroLayer) {
  LayerCheckoutFixture f;
  f.File().InitializeProperties();
  auto keyed = f.MakeInstance(f.third_->ID(), f.Composition()->ID());
  auto keys = keyed->Properties()->KeyFrames("1");
  ASSERT_TRUE(keys);
  // The reference names the text layer from key 0 and no layer (a default ID) from key 500.
  keys->Set(0, project::PropertyValue(f.text_->ID()));
  keys->Set(500, project::PropertyValue(zytl::ZyID()));
  tagKavoRenderContext2D rc{};
  rc.source = &f.Source();
  rc.output = &f.Output();
  rc.renderScaleX = rc.renderScaleY = 1.0f;
  // The render time 600 lies past the null key, while the checkout below asks for time 0, where
  // the key names the text layer. An all-zero result therefore shows that the reference was read
  // at the render's time.
  rc.time = 600;
  ae::PFProg prog = f.Call(keyed.get(), PF_Cmd_SMART_RENDER);
  // Marks the call as inside a render with its context and renderer. Layer pixels must then come
  // from the renderer, not the render manager.
  prog.inRender = true;
  prog.renderContext = &rc;
  prog.renderer = &f.TheRenderer();
  PF_ParamDef def{};
  ASSERT_EQ(f.File().CheckoutParam(prog, keyed.get(), 1, ae::AETime{0, 1000}, def, true), PF_Err_NONE);
  PF_LayerDef zero{};
  // Every byte of the layer definition is zero: no geometry, no marker and no data.
  EXPECT_EQ(std::memcmp(&def.u.ld, &zero, sizeof zero), 0);
  EXPECT_TRUE(prog.worldCache.empty());
  EXPECT_TRUE(f.renderManager_->frames.empty());
}

// The plug-in that checks out its input and its layer parameter in every
// command, logging what it got.
class LayerParamPluginFixture : public LayerCheckoutFixture {
 public:
  // Loads the plug-in that logs each checkout. Properties are initialized and the log is cleared
  // here, so each test's log holds only its own calls.
  LayerParamPluginFixture() : LayerCheckoutFixture("ae_layerparam", "PENDREL_AE_LAYERPARAM_LOG") {
    File().InitializeProperties();
    ClearLog();
  }
  // Runs one completely general command at the given time. In it the plug-in checks out index 0
  // (the input) and index 1 (the layer parameter).
  void Generic(project::AbstractPluginInstance* instance, A_Time time) {
    File().EffectCallGeneric(instance, &time, PF_Cmd_COMPLETELY_GENERAL, nullptr);
  }
};

using LayerParamLog = std::vector<std::string>;

TEST(AELayerCheckout, ThePluginChecksOutLayersThroughTheRenderManagerOutsideRenders) {
  LayerParamPluginFixture f;
  auto onSequence = f.MakeInstance(f.Layer()->ID(), project::NewObjectID());
  auto unknown = f.MakeInstance(f.third_->ID(), f.Composition()->ID());
  unknown->Properties()->SetStaticValue("1", project::PropertyValue(project::NewObjectID()));
  // The instance on the third layer now refers to the text layer through parameter 1.
  f.onThird_->Properties()->SetStaticValue("1", project::PropertyValue(f.text_->ID()));
  const std::string green = "pixel=ff00ff00";
  struct Case {
    const char* what;
    project::AbstractPluginInstance* instance;
    A_Time time;
    LayerParamLog log;
    // With an unknown reference, only index 0 draws (the third layer at frame 0). On a sequence
    // clip nothing is drawn.
    std::vector<int> frames;  // the render manager's, one per layer drawn
  } cases[] = {
      {"the third layer and the text layer, in milliseconds",
       f.onThird_.get(),
       {1000, 1000},
       {"generic index=0 err=0 pos=3 bits=8 size=40x30 data=world same=1 kept=1 " + green,
        "generic index=1 err=0 pos=2 bits=8 size=100x50 data=world same=1 kept=1 " + green},
       {25, 25}},
      {"the same frame in the composition's own scale",
       f.onThird_.get(),
       {25600, 25600},
       {"generic index=0 err=0 pos=3 bits=8 size=40x30 data=world same=1 kept=1 " + green,
        "generic index=1 err=0 pos=2 bits=8 size=100x50 data=world same=1 kept=1 " + green},
       {25, 25}},
      {"a reference to no layer of the composition",
       unknown.get(),
       {0, 1000},
       {"generic index=0 err=0 pos=3 bits=8 size=40x30 data=world same=1 kept=1 " + green,
        "generic index=1 err=0 pos=0 bits=0 size=0x0 data=null same=1 kept=1 pixel=00000000"},
       {0}},
      {"an effect on a sequence clip",
       onSequence.get(),
       {0, 1000},
       {"generic index=0 err=0 pos=0 bits=0 size=0x0 data=null same=1 kept=1 pixel=00000000",
        "generic index=1 err=0 pos=0 bits=0 size=0x0 data=null same=1 kept=1 pixel=00000000"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log and recorded frames are reset per case, because the render manager's vectors
    // accumulate across calls.
    f.ClearLog();
    f.renderManager_->frames.clear();
    f.renderManager_->layers.clear();
    f.Generic(c.instance, c.time);
    EXPECT_EQ(f.Log(), c.log);
    // Three checkouts of a layer in one call draw it once; each call anew.
    EXPECT_EQ(f.renderManager_->frames, c.frames);
  }
}

TEST(AELayerCheckout, AChangedLayerParameterIsCheckedOutInTheChangeCalls) {
  LayerParamPluginFixture f;
  f.onThird_->Properties()->SetStaticValue("1", project::PropertyValue(f.text_->ID()));
  // Changing parameter 1 makes the plug-in check out layers in the change call, in the copy it is
  // handed, and in the update that follows.
  f.File().NotifyPropertyChanged(f.onThird_.get(), "1", 0, nullptr, 1000, 25, false, nullptr, {});
  const std::string world = " bits=8 size=40x30 data=world same=1 kept=1 pixel=ff00ff00";
  const std::string text = " bits=8 size=100x50 data=world same=1 kept=1 pixel=ff00ff00";
  // The copy the plug-in is handed has the layer's geometry, not its pixels.
  EXPECT_EQ(f.Log(), (LayerParamLog{"changed index=0 err=0 pos=3" + world, "changed index=1 err=0 pos=2" + text,
                                    "copy index=1 err=0 pos=2 bits=8 size=100x50 data=null same=1 kept=1 pixel=00000000",
                                    "update index=0 err=0 pos=3" + world, "update index=1 err=0 pos=2" + text}));
  // The change and update calls each draw both layers at frame 25. The copy draws nothing because
  // it carries geometry only, and no cache is shared between calls.
  EXPECT_EQ(f.renderManager_->frames, (std::vector<int>{25, 25, 25, 25})) << "one world cache per call";
}

TEST(AELayerCheckout, ThePluginGetsMarkersBeforeARenderAndTheRenderersPixelsInIt) {
  LayerParamPluginFixture f;
  kavo::lumo::lib::Renderer& renderer = f.TheRenderer();
  auto& resources = *renderer.GetResourceManager();
  // The plug-in's layer parameter refers to the third layer during the fixture's render.
  f.Instance().Properties()->SetStaticValue("1", project::PropertyValue(f.third_->ID()));
  int asked = 0;
  std::shared_ptr<zytl::gl::ZyTexture> drawn;
  // The composition's picture of the layer: 40 x 20, blue, kept reserved.
  renderer.SetLayerTextureHookForTesting([&](const zytl::ZyID&, int32_t, int32_t, tagKavoTexture* record) {
    ++asked;
    drawn = renderer.GetResourcePool()->GetTexture(40, 20, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    const GLubyte blue[4] = {0, 0, 255, 255};
    glClearTexImage(drawn->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    resources.ReserveTexture(drawn);
    *record = tagKavoTexture{};
    record->name = drawn->Name();
    record->target = GL_TEXTURE_2D;
    record->internalFormat = GL_RGBA8;
    record->allocatedWidth = drawn->Width();
    record->allocatedHeight = drawn->Height();
    record->contentWidth = 40;
    record->contentHeight = 20;
    // The extent is the fraction of the allocated texture that the 40 x 20 content covers. It is 1
    // only when the pool allocated exactly that width or height.
    record->extentU = 40.0f / static_cast<float>(drawn->Width());
    record->extentV = 20.0f / static_cast<float>(drawn->Height());
    return 0;
  });
  ASSERT_EQ(f.Render(0, 0, 10), 0);
  // The hook is removed right after the render, since it captures locals of this test by
  // reference.
  renderer.SetLayerTextureHookForTesting(nullptr);
  const LayerParamLog log = f.Log();
  ASSERT_EQ(log.size(), 4u);
  // Pre-render gets markers with full geometry and no pixels. Position 1 is the layer the instance
  // sits on, which is composition-sized.
  EXPECT_EQ(log[0], "prerender index=0 err=0 pos=1 bits=8 size=100x50 data=marker same=1 kept=1 pixel=00000000");
  EXPECT_EQ(log[1], "prerender index=1 err=0 pos=3 bits=8 size=40x30 data=marker same=1 kept=1 pixel=00000000");
  // The input is the render's source; the other layer the renderer's picture.
  EXPECT_EQ(log[2].rfind("render index=0 err=0 pos=1 bits=8 size=100x50 data=world same=1 kept=1 pixel=ff", 0), 0u)
      << log[2];
  // The size follows the record's 40 x 20 content rather than the layer's 30 rows. Blue reads as
  // ff0000ff in straight ARGB.
  EXPECT_EQ(log[3], "render index=1 err=0 pos=3 bits=8 size=40x20 data=world same=1 kept=1 pixel=ff0000ff");
  EXPECT_EQ(asked, 1);
  // The texture reserved by the hook must have been released once the render ended.
  EXPECT_TRUE(resources.ReservedTextureIDs().empty());
  EXPECT_TRUE(f.renderManager_->frames.empty()) << "renders draw through the renderer";
  // The output stays within half an 8-bit step of the expected image.
  EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f);
}

}  // namespace
