// Smart renders through the 2D effect adapter: the time base and input
// record, the layer checkouts, the output world of each depth, pre-render
// data, bad render scales, failing and throwing plug-ins, the frame clamp,
// aborts, reserved renderer textures and the camera tracker's pass-through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/adapters/FrameClamp.h"
#include "foundation/util/RenderResolution.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoConstants.h"
#include "tests/ae/AERenderFixture.h"

namespace {

using pendrel::test::AERenderFixture;

bool SmartRenderLogHas(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(AESmartRender, OneSecondAtThirtyFramesAndTheCallbacksOfBothPasses) {
  AERenderFixture f("ae_seqplain", 30.0);
  f.Effect().SetupInstance(&f.Instance());
  f.ClearLog();
  ASSERT_EQ(f.Render(1000, 30, 100), 0);
  const std::vector<std::string> log = f.Log();
  const std::vector<std::string> expected = {
      "prerender time=30720 step=1024 local=1024 scale=30720 total=102400 ds=1/1,1/1 size=100x50 bitdepth=8 "
      "quality=1",
      "prerender seq tag=LIVE value=1",
      "checkout_layer input=0 rect=0,0,100,50 ref=100x50",
      // Index 5 is no parameter of the plug-in's.
      "checkout_layer other=513",
      "checkout_layer layer=0",
      // A checkout id pre-render never received.
      "render pre=4242 unknown=513",
      "output 100x50 rowbytes=400 deep=0 input 100x50",
      // The layer parameter names no layer.
      "layer pixels=0 world=none",
      "delete pre-render 4242",
  };
  EXPECT_EQ(log, expected);
  // The plug-in copied its input: the source came through both worlds.
  EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f);
}

TEST(AESmartRender, EachDepthHasItsWorldAndKeepsThePixels) {
  struct Case {
    uint32_t format;
    const char* world;
    float tolerance;
  } cases[] = {
      {GL_RGBA8, "output 100x50 rowbytes=400 deep=0", 0.5f / 255.0f},
      {GL_RGBA16F, "output 100x50 rowbytes=800 deep=1", 1.0f / 1024.0f},
      {GL_RGBA32F, "output 100x50 rowbytes=1600 deep=1", 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    AERenderFixture f("ae_deeprender", 25.0, c.format);
    f.Effect().SetupInstance(&f.Instance());
    ASSERT_EQ(f.Render(0, 0, 10), 0);
    EXPECT_TRUE(SmartRenderLogHas(f.Log(), c.world));
    EXPECT_LE(f.OutputDifference(), c.tolerance);
  }
  EXPECT_EQ(kavo::pendrel::AEPluginFile::BitsPerChannelForFormat(GL_RGBA), 8);
  EXPECT_EQ(kavo::pendrel::AEPluginFile::BitsPerChannelForFormat(GL_RGBA8), 8);
  EXPECT_EQ(kavo::pendrel::AEPluginFile::BitsPerChannelForFormat(GL_RGBA16F), 16);
  EXPECT_EQ(kavo::pendrel::AEPluginFile::BitsPerChannelForFormat(GL_RGBA32F), 32);
}

// An effect gets the texture's depth only as far as its PiPL declares it
// (neither flag: 8; deep: 16; deep and float: 32), the picture converted
// both ways; each copies the way effects of its depth do, so a deeper
// world than it declared comes out wrong.
TEST(AESmartRender, WorldDepthIsCappedByTheDeclaredDepth) {
  struct Case {
    const char* plugin;
    uint32_t format;
    const char* render;  // what the effect was told and handed
  } cases[] = {
      {"ae_depth8", GL_RGBA8, "render bitdepth=8 format=argb deep=0"},
      {"ae_depth8", GL_RGBA16F, "render bitdepth=8 format=argb deep=0"},
      {"ae_depth8", GL_RGBA32F, "render bitdepth=8 format=argb deep=0"},
      {"ae_depth16", GL_RGBA8, "render bitdepth=8 format=argb deep=0"},
      {"ae_depth16", GL_RGBA16F, "render bitdepth=16 format=ae16 deep=1"},
      {"ae_depth16", GL_RGBA32F, "render bitdepth=16 format=ae16 deep=1"},
      {"ae_depth32", GL_RGBA8, "render bitdepth=8 format=argb deep=0"},
      {"ae_depth32", GL_RGBA16F, "render bitdepth=16 format=ae16 deep=1"},
      {"ae_depth32", GL_RGBA32F, "render bitdepth=32 format=ae32 deep=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.render);
    AERenderFixture f(c.plugin, 25.0, c.format);
    f.Effect().SetupInstance(&f.Instance());
    f.ClearLog();
    ASSERT_EQ(f.Render(0, 0, 10), 0);
    std::vector<std::string> passes;
    for (const std::string& line : f.Log())
      if (line.rfind("cmd=", 0) != 0) passes.push_back(line);
    const std::string bits = std::string(c.render).substr(7, std::string(c.render).find(' ', 7) - 7);
    // "PF Handle Suite" version 1 served: new, lock, size and dispose right.
    EXPECT_EQ(passes, (std::vector<std::string>{"prerender " + bits + " handles=0", c.render}));
    // Every source value is a multiple of 1/255: the 8-bit picture at
    // every depth, within a step of it.
    EXPECT_LE(f.OutputDifference(), 1.0f / 255.0f);
  }
  EXPECT_EQ(kavo::pendrel::AEPluginFile::DeclaredBitsPerChannel(0, 0x1400), 8) << "float without deep";
}

TEST(AESmartRender, RenderScalesGiveDownsamplesAndBadOnesAreRefused) {
  AERenderFixture f("ae_seqplain");
  f.Effect().SetupInstance(&f.Instance());
  struct Case {
    float scale;
    const char* downsample;  // null: refused, the plug-in not called
  } cases[] = {
      {0.5f, "ds=1/2,1/2"},
      {0.3f, "ds=1/3,1/3"},
      {0.25f, "ds=1/4,1/4"},
      {2.0f, "ds=1/1,1/1"},
      // Far below any real scale: the ratio stops at the largest it can hold.
      {1e-30f, "ds=1/2147483647,1/2147483647"},
      {0.0f, nullptr},
      {-0.5f, nullptr},
      {std::numeric_limits<float>::quiet_NaN(), nullptr},
      {std::numeric_limits<float>::infinity(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    f.ClearLog();
    const int result = f.Render(0, 0, 10, c.scale);
    const std::vector<std::string> log = f.Log();
    if (c.downsample == nullptr) {
      EXPECT_EQ(result, KAVO_ERR_INVALID_REQUEST);
      EXPECT_TRUE(log.empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find(c.downsample), std::string::npos) << log[0];
  }
  // The layer pictures the render asks for at those scales.
  EXPECT_EQ(kavo::pendrel::RenderResolutionFromScale(0.5f, 0.5f, 0), 1);
  EXPECT_EQ(kavo::pendrel::RenderResolutionFromScale(0.3f, 0.3f, 0), 2);
  EXPECT_EQ(kavo::pendrel::RenderResolutionFromScale(0.3f, 0.3f, 1), 3);
}

TEST(AESmartRender, FramesOutsideTheLayerAreClamped) {
  // compositionTime, time, compositionFrame, frame, length -> the same after.
  struct Case {
    int in[5];
    int out[4];
  } cases[] = {
      {{1000, -200, 25, -5, 10}, {1200, 0, 30, 0}},
      {{2000, 480, 50, 12, 10}, {1880, 360, 47, 9}},
      {{2000, 480, 50, 12, 0}, {2000, 480, 50, 12}},  // no length: no upper clamp
      {{0, 80, 2, 2, 10}, {0, 80, 2, 2}},
  };
  for (const Case& c : cases) {
    int t0 = c.in[0], t = c.in[1], f0 = c.in[2], f = c.in[3];
    kavo::pendrel::ClampFrame(t0, t, f0, f, c.in[4]);
    EXPECT_EQ((std::vector<int>{t0, t, f0, f}), (std::vector<int>(c.out, c.out + 4))) << c.in[3];
  }
  // Through the adapter at 25 frames a second (step 1024, scale 25600): the
  // plug-in sees frame 9 at 360 ms, not frame 12 at 480 ms.
  AERenderFixture fx("ae_seqplain");
  fx.Effect().SetupInstance(&fx.Instance());
  fx.ClearLog();
  ASSERT_EQ(fx.Render(480, 12, 10), 0);
  ASSERT_FALSE(fx.Log().empty());
  EXPECT_EQ(fx.Log()[0].rfind("prerender time=9216 step=1024 local=1024 scale=25600 total=10240 ", 0), 0u)
      << fx.Log()[0];
  fx.ClearLog();
  ASSERT_EQ(fx.Render(480, 12, 0), 0);
  EXPECT_EQ(fx.Log()[0].rfind("prerender time=12288 step=1024 local=1024 scale=25600 total=0 ", 0), 0u)
      << fx.Log()[0];
}

TEST(AESmartRender, AFailingRenderShowsTheSourceAndSaysSo) {
  AERenderFixture f("ae_failrender");
  f.Effect().SetupInstance(&f.Instance());
  testing::internal::CaptureStdout();
  const int result = f.Render(0, 0, 10);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, KAVO_ERR_DRAW_FAILED);
  EXPECT_NE(printed.find("Plugin error: net.pendrel.test.ae_failrender: smart render answered 512"),
            std::string::npos)
      << printed;
  // Not the zero-filled world the plug-in left.
  EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f);
  EXPECT_TRUE(SmartRenderLogHas(f.Log(), "delete pre-render 4242"));
}

TEST(AESmartRender, ExceptionsOfPluginAndHostStayInTheRender) {
  AERenderFixture f("ae_throws");
  f.Effect().SetupInstance(&f.Instance());
  const auto context = kavo::platform::CurrentGLContextHandle();
  f.SetHook([](PF_Cmd) { throw std::runtime_error("plug-in failure"); });
  testing::internal::CaptureStdout();
  int result = f.Render(0, 0, 10);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, KAVO_ERR_DRAW_FAILED);
  EXPECT_NE(printed.find("Plugin exception: net.pendrel.test.ae_throws"), std::string::npos) << printed;
  EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f);
  EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), context);
  f.SetHook(nullptr);

  // An output no world can hold fails in the host, before the plug-in runs.
  const tagKavoTexture saved = f.Output();
  f.Output().contentWidth = f.Output().allocatedWidth = 1 << 20;
  f.Output().contentHeight = f.Output().allocatedHeight = 1 << 20;
  testing::internal::CaptureStdout();
  result = f.Render(0, 0, 10);
  printed = testing::internal::GetCapturedStdout();
  f.Output() = saved;
  EXPECT_EQ(result, 2);
  EXPECT_EQ(printed.rfind("Plugin exception: net.pendrel.test.ae_throws", 0), 0u) << printed;
  EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), context);
}

TEST(AESmartRender, AnAbortedRenderCallsNothing) {
  AERenderFixture f("ae_seqplain");
  f.Effect().SetupInstance(&f.Instance());
  f.ClearLog();
  f.TheRenderer().SetRenderAborted(true);
  EXPECT_EQ(f.Render(0, 0, 10), 0);
  f.TheRenderer().SetRenderAborted(false);
  EXPECT_TRUE(f.Log().empty());
  uint32_t growth[4] = {7, 7, 7, 7};
  kavo::project::AbstractPlugin2D::LayerChain layers;
  int* g = reinterpret_cast<int*>(growth);
  EXPECT_EQ(f.Effect().GetRenderGrowth(&f.Instance(), layers, nullptr, f.Source(), 100, 50, 1.0f, 1.0f, true,
                                       nullptr, 0, 0, 0, 0, 10, &g[0], &g[1], &g[2], &g[3]),
            0);
  EXPECT_EQ(std::vector<uint32_t>(growth, growth + 4), std::vector<uint32_t>(4, 0u));
}

TEST(AESmartRender, TexturesReservedElsewhereDuringTheRenderStayReserved) {
  AERenderFixture f("ae_throws");
  f.Effect().SetupInstance(&f.Instance());
  kavo::lumo::lib::Renderer& renderer = f.TheRenderer();
  auto& resources = *renderer.GetResourceManager();
  auto before = renderer.GetResourcePool()->GetTexture(8, 8, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
  resources.ReserveTexture(before);
  std::shared_ptr<zytl::gl::ZyTexture> meanwhile;
  // Another render on the same renderer reserves one while the plug-in runs.
  f.SetHook([&](PF_Cmd) {
    meanwhile = renderer.GetResourcePool()->GetTexture(8, 8, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    resources.ReserveTexture(meanwhile);
  });
  ASSERT_EQ(f.Render(0, 0, 10), 0);
  f.SetHook(nullptr);
  ASSERT_TRUE(meanwhile);
  std::vector<uint32_t> reserved = resources.ReservedTextureIDs();
  std::sort(reserved.begin(), reserved.end());
  std::vector<uint32_t> expected = {before->Name(), meanwhile->Name()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reserved, expected);
  resources.ClearReservedTexture(before->Name());
  resources.ClearReservedTexture(meanwhile->Name());
}

TEST(AESmartRender, ALayerIsFetchedOnceAndItsTextureGivenBack) {
  AERenderFixture f("ae_seqplain");
  f.Effect().SetupInstance(&f.Instance());
  kavo::lumo::lib::Renderer& renderer = f.TheRenderer();
  auto& resources = *renderer.GetResourceManager();
  const zytl::ZyID layer = zytl::ZyID::FromString("0a1b2c3d-0000-4000-8000-000000000001");
  f.Instance().Properties()->SetStaticValue("1", layer);
  struct Asked {
    int count = 0;
    zytl::ZyID layer;
    int resolution = -1;
    std::shared_ptr<zytl::gl::ZyTexture> texture;
  } asked;
  // The composition render: a 40 x 20 picture the renderer keeps reserved.
  renderer.SetLayerTextureHookForTesting([&](const zytl::ZyID& id, int32_t, int32_t resolution,
                                             tagKavoTexture* record) {
    ++asked.count;
    asked.layer = id;
    asked.resolution = resolution;
    asked.texture = renderer.GetResourcePool()->GetTexture(40, 20, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    resources.ReserveTexture(asked.texture);
    *record = tagKavoTexture{};
    record->name = asked.texture->Name();
    record->target = GL_TEXTURE_2D;
    record->internalFormat = GL_RGBA8;
    record->allocatedWidth = asked.texture->Width();
    record->allocatedHeight = asked.texture->Height();
    record->contentWidth = 40;
    record->contentHeight = 20;
    record->extentU = 40.0f / static_cast<float>(asked.texture->Width());
    record->extentV = 20.0f / static_cast<float>(asked.texture->Height());
    return 0;
  });
  f.ClearLog();
  ASSERT_EQ(f.Render(0, 0, 10, 0.5f), 0);
  renderer.SetLayerTextureHookForTesting(nullptr);
  EXPECT_EQ(asked.count, 1);
  EXPECT_EQ(asked.layer, layer);
  EXPECT_EQ(asked.resolution, 1) << "half scale";
  EXPECT_TRUE(SmartRenderLogHas(f.Log(), "layer pixels=0 world=40x20"));
  EXPECT_TRUE(resources.ReservedTextureIDs().empty());
}

TEST(AESmartRender, TheCameraTrackerOnlyTrackingCopiesItsSource) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    auto properties = std::make_shared<kavo::project::PropertyManager>();
    properties->CreateProperty("114", mode);
    AERenderFixture f("tracker", 25.0, GL_RGBA8, "PENDREL_AE_PROBE_LOG", properties);
    f.Effect().SetupInstance(&f.Instance());
    f.ClearLog();
    ASSERT_EQ(f.Render(0, 0, 10), 0);
    const std::vector<std::string> log = f.Log();
    const bool called = SmartRenderLogHas(log, "cmd=23 ") || SmartRenderLogHas(log, "cmd=24 ");
    EXPECT_EQ(called, mode != 1);
    if (mode == 1) {
      EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f);
    }
  }
}

}  // namespace
