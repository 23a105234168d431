/*
 * Tests DepthTest, which supplies a stored depth to the draws made between Begin and End on a
 * surface: at quality 2 through an attached depth texture, at quality 3 through an attached
 * multisample depth render buffer, with a single-sample copy texture kept alongside. Each test
 * registers the DepthTest through ScopedCacheRegistration so the resource manager counts its
 * bytes. The tests check what Begin fills or seeds, the depth state Begin sets and End restores,
 * when buffers are reallocated, how Clear waits while buffers are attached, the standalone clear
 * helpers and the model depth prepass.
 */
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/GLVendor.h"
#include "modules/lumo/lumolib/depth/DepthClears.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::DepthTest;
using lumo::ScopedCacheRegistration;
using pendrel::test::depth::Constant;
using pendrel::test::depth::DepthOf;
using pendrel::test::depth::DepthScene;
using pendrel::test::depth::DrawQuadAtDepth;
using pendrel::test::depth::kSide;
using pendrel::test::depth::RampDepths;

GLint IntegerOf(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

bool DepthWritesOn() {
  GLboolean on = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
  return on == GL_TRUE;
}

// The state End leaves behind: depth test off, GL_LEQUAL, and depth writes enabled.
void ExpectRestingDepthState() {
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(IntegerOf(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_TRUE(DepthWritesOn());
}

int64_t UsedBytes(DepthTest& test) {
  int64_t used = -1;
  int64_t limit = -1;
  test.Usage(used, limit);
  return used;
}

// The depth the scope draws against at `quality`.
std::vector<float> ScopeDepth(const DepthTest& test, int32_t quality) {
  // Quality 3 reads the multisample render buffer and any other quality the attached texture,
  // matching the buffer each quality attaches.
  return quality == 3 ? DepthOf(test.AttachedRenderBuffer()) : DepthOf(test.AttachedTexture());
}

std::shared_ptr<DepthTest> ActiveTest(ScopedCacheRegistration& registration) {
  std::shared_ptr<DepthTest> test;
  // No seed lists and no camera; the last argument sets only the model depth function, while the
  // draw function starts at GL_LEQUAL.
  lumo::CreateDepthTestWithBuffers(registration, test, nullptr, nullptr, GL_LEQUAL);
  return test;
}

struct QualityCase {
  int32_t quality;
  const char* name;
};
// Each case runs at quality 2 with a depth texture and at quality 3 with a four-sample depth
// render buffer.
const QualityCase kQualities[] = {{2, "quality 2"}, {3, "quality 3 (4 samples)"}};

TEST(DepthTest, UnseededBuffersHoldTheFarValueOfTheDepthFunction) {
  struct Case {
    GLenum function;
    float far;
  };
  for (const QualityCase& q : kQualities) {
    // The far value is the one no draw can lie beyond: 1.0 for GL_LEQUAL and GL_LESS, 0.0 for
    // GL_GREATER, where nearer means larger.
    for (const Case c : {Case{GL_LEQUAL, 1.0f}, Case{GL_LESS, 1.0f}, Case{GL_GREATER, 0.0f}}) {
      SCOPED_TRACE(std::string(q.name) + " function " + std::to_string(c.function));
      // A fresh scene each round, so buffers made for the previous function cannot carry over.
      DepthScene scene(q.quality);
      ScopedCacheRegistration registration(scene.renderer.get());
      auto test = ActiveTest(registration);
      test->SetDepthFunction(c.function);
      // With no source set, Begin fills both the scope's buffer and the copy texture with that far
      // value.
      test->Begin(*scene.renderer, q.quality, *scene.surface);
      test->End(q.quality, *scene.surface);
      EXPECT_EQ(DepthOf(test->CopyTexture()), Constant(kSide, kSide, c.far));
      EXPECT_EQ(ScopeDepth(*test, q.quality), Constant(kSide, kSide, c.far));
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

TEST(DepthTest, FillsOncePerSurfaceSizeAndCountsTheBytesItHolds) {
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    // Written into the scope's depth behind the test's back: a refill
    // would wipe it.
    glDepthMask(GL_TRUE);
    DrawQuadAtDepth(*scene.renderer, 0.5f);
    test->End(q.quality, *scene.surface);
    const int64_t firstBytes = UsedBytes(*test);
    const int64_t depthBytes = int64_t{kSide} * kSide * 4;
    // At quality 2 the attached texture and the copy texture each take kSide * kSide * 4 bytes; at
    // quality 3 the render buffer takes four times that and the copy one more, for five times.
    EXPECT_EQ(firstBytes, q.quality == 3 ? depthBytes + 4 * depthBytes : 2 * depthBytes);

    // A second Begin at the same size does not refill: the 0.5 drawn earlier survives and
    // FillCount stays 1.
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    test->End(q.quality, *scene.surface);
    EXPECT_EQ(ScopeDepth(*test, q.quality), Constant(kSide, kSide, 0.5f)) << "filled again at the same size";
    EXPECT_EQ(test->FillCount(), 1);
    EXPECT_EQ(UsedBytes(*test), firstBytes);

    // The surface shrinks to 32 x 32: new buffers, filled again, and only
    // the new ones count.
    constexpr int kSmall = 32;
    scene.surface->PrepareExactCanvas(false, kSmall, kSmall, kSmall, kSmall, scene.renderer->GetResourceManager(), 2);
    // Quality 3 needs a multisample colour render buffer of the new size; quality 2 just rebinds
    // the resized surface.
    if (q.quality == 3) {
      scene.colourRenderBuffer = scene.renderer->GetResourcePool()->GetRenderBuffer(
          kSmall, kSmall, GL_RGBA, pendrel::test::depth::kFourSamples, lumo::SizeMode_Exact);
      scene.surface->BeginMultisample(scene.colourRenderBuffer);
    } else {
      scene.surface->Bind();
    }
    glViewport(0, 0, kSmall, kSmall);
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    test->End(q.quality, *scene.surface);
    EXPECT_EQ(test->FillCount(), 2);
    EXPECT_EQ(ScopeDepth(*test, q.quality), Constant(kSmall, kSmall, 1.0f));
    EXPECT_EQ(DepthOf(test->CopyTexture()), Constant(kSmall, kSmall, 1.0f));
    const int64_t smallBytes = int64_t{kSmall} * kSmall * 4;
    // 32 * 32 * 4 = 4096 bytes per single-sample buffer, so 20480 at quality 3 and 8192 at quality
    // 2; the old kSide-sized buffers no longer count.
    EXPECT_EQ(UsedBytes(*test), q.quality == 3 ? smallBytes + 4 * smallBytes : 2 * smallBytes);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(DepthTest, InactiveTestChangesNothingAndQuality3WithoutColourBufferOnlySwitchesState) {
  {
    SCOPED_TRACE("inactive");
    DepthScene scene(2);
    ScopedCacheRegistration registration(scene.renderer.get());
    std::shared_ptr<DepthTest> test;
    // CreateDepthTest without buffers yields a test that is not active.
    lumo::CreateDepthTest(registration, test);
    ASSERT_TRUE(test);
    EXPECT_FALSE(test->IsActive());
    // An inactive test's Begin, Enable and End leave depth testing off and writes on, allocate
    // nothing and attach no depth buffer.
    test->Begin(*scene.renderer, 2, *scene.surface);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(DepthWritesOn());
    test->Enable(2, *scene.surface);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    test->End(2, *scene.surface);
    ExpectRestingDepthState();
    EXPECT_FALSE(test->CopyTexture());
    EXPECT_FALSE(test->AttachedTexture());
    EXPECT_EQ(UsedBytes(*test), 0);
    EXPECT_EQ(pendrel::test::AttachedName(scene.surface->FrameBuffer()->Name(), GL_DEPTH_ATTACHMENT), 0u);
  }
  {
    SCOPED_TRACE("quality 3, no colour render buffer");
    DepthScene scene(2);
    // The scene is built at quality 2, so it has no colour render buffer; binding its multisample
    // framebuffer directly sets up quality 3 without one.
    scene.surface->FrameBuffer()->Unbind();
    scene.surface->MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    test->SetDepthFunction(GL_GREATER);
    test->Begin(*scene.renderer, 3, *scene.surface);
    // Begin still enables the test with the chosen function and masks writes, but attaches no
    // render buffer and makes no copy texture.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(IntegerOf(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_FALSE(DepthWritesOn());
    EXPECT_FALSE(test->AttachedRenderBuffer());
    EXPECT_FALSE(test->CopyTexture());
    EXPECT_EQ(pendrel::test::AttachedName(scene.surface->MultisampleFrameBuffer()->Name(), GL_DEPTH_ATTACHMENT), 0u);
    test->End(3, *scene.surface);
    ExpectRestingDepthState();
    EXPECT_EQ(UsedBytes(*test), 0);
  }
}

TEST(DepthTest, SeedsBothBuffersFromAStoredDepthRamp) {
  const std::vector<float> ramp = RampDepths(kSide, kSide);
  struct Case {
    int32_t quality;
    int intel;  // forced vendor answer, -1 the driver's
    const char* name;
  };
  const Case cases[] = {{2, -1, "quality 2"}, {2, 1, "quality 2, Intel"}, {3, -1, "quality 3"},
                        {3, 1, "quality 3, Intel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepthScene scene(c.quality);
    // Forces the vendor answer the seeding path branches on; it is reset to -1 right after End so
    // later rounds see the driver's answer.
    zytl::gl::ForceIntelGLVendorForTesting(c.intel);
    auto source = std::make_shared<lumo::DepthMapCacheItem>();
    // Each path reads one buffer of the source: the other stays empty, so a
    // wrong branch seeds nothing and the buffers read 1.0.
    if (c.quality != 3 || c.intel == 1)
      source->depthTexture = pendrel::test::depth::DepthTextureOf(ramp, kSide, kSide);
    else
      source->depthRenderBuffer = pendrel::test::depth::DepthRenderBufferOf(ramp, kSide, kSide);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    test->SetDepthSource(source);
    test->Begin(*scene.renderer, c.quality, *scene.surface);
    // The scope draws into the framebuffer of its quality.
    const GLuint expectedFb = c.quality == 3 ? scene.surface->MultisampleFrameBuffer()->Name()
                                             : scene.surface->FrameBuffer()->Name();
    EXPECT_EQ(pendrel::test::FramebufferBinding(), expectedFb);
    test->End(c.quality, *scene.surface);
    zytl::gl::ForceIntelGLVendorForTesting(-1);
    // Both the scope's buffer and the copy texture must hold the ramp exactly.
    EXPECT_EQ(ScopeDepth(*test, c.quality), ramp);
    EXPECT_EQ(DepthOf(test->CopyTexture()), ramp);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(DepthTest, ModelSeedFillsTheCopyTextureWithTheResolvedMultisampleDepth) {
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    // Records every model depth call and writes 0.25 where the model covers.
    auto models = std::make_shared<pendrel::test::depth::RecordingModelDepth>(0.25f);
    scene.renderer->SetModel3DDepth(models);
    pendrel::test::PolygonArgs args;
    // A Model3D material makes this a model list, and three sample matrices give each model call a
    // sample count of 3.
    args.material = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Model3D, 100, 50);
    args.samples = {lumo::Matrix4(), lumo::Matrix4(), lumo::Matrix4()};
    auto modelList = pendrel::test::MakePolygonList(args);
    ScopedCacheRegistration registration(scene.renderer.get());
    std::shared_ptr<DepthTest> test;
    // GL_GREATER here becomes the model depth function handed to each model call.
    lumo::CreateDepthTestWithBuffers(registration, test, modelList, nullptr, GL_GREATER);
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    test->End(q.quality, *scene.surface);

    // Seeding calls the model pass twice: first at the scope's quality into its buffer, then at
    // quality 2 with no render buffer, to fill the copy texture.
    ASSERT_EQ(models->calls.size(), 2u);
    EXPECT_EQ(models->calls[0].quality, q.quality);
    EXPECT_EQ(models->calls[1].quality, 2);
    EXPECT_EQ(models->calls[1].hasRenderBuffer, false);
    for (const auto& call : models->calls) {
      EXPECT_EQ(call.list, modelList.get());
      EXPECT_EQ(call.sampleCount, 3);
      EXPECT_EQ(call.function, static_cast<uint32_t>(GL_GREATER));
      EXPECT_TRUE(call.clearFirst);
      EXPECT_FALSE(call.programB);
    }
    const std::vector<float> copy = DepthOf(test->CopyTexture());
    EXPECT_EQ(ScopeDepth(*test, q.quality), copy);
    // Left half the model's depth, right half GL_GREATER's far value.
    EXPECT_EQ(copy[0], 0.25f);
    // The last pixel of the first row lies outside the model, so it keeps GL_GREATER's far value,
    // 0.0.
    EXPECT_EQ(copy[kSide - 1], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(DepthTest, LayersDrawnInTheScopeAreOccludedByTheStoredDepth) {
  // Stored depth: 0.3 on the left half, 0.7 on the right.
  std::vector<float> stored(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) stored[static_cast<size_t>(y) * kSide + x] = x < kSide / 2 ? 0.3f : 0.7f;
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    scene.surface->DrawQuad(*scene.renderer->ShaderStateRef());
    if (q.quality == 3) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    auto source = std::make_shared<lumo::DepthMapCacheItem>();
    source->depthTexture = pendrel::test::depth::DepthTextureOf(stored, kSide, kSide);
    // Both buffers hold the same split, so whichever one a quality reads, the left half is 0.3 and
    // the right half 0.7.
    source->depthRenderBuffer = pendrel::test::depth::DepthRenderBufferOf(stored, kSide, kSide);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    test->SetDepthSource(source);
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    // MaskDepthWrites is on by default, so Begin turns writes off and the stored depth survives
    // the draws below.
    EXPECT_FALSE(DepthWritesOn());
    DrawQuadAtDepth(*scene.renderer, 0.5f);                       // behind the left, in front of the right
    DrawQuadAtDepth(*scene.renderer, 0.1f, -1.0f, 0.0f, 1.0f, 1.0f);  // in front of both, upper half
    test->End(q.quality, *scene.surface);
    ExpectRestingDepthState();
    EXPECT_EQ(ScopeDepth(*test, q.quality), stored) << "depth writes were masked";

    // At quality 3 the draws land in the multisample colour buffer and are resolved into the back
    // canvas before reading.
    if (q.quality == 3) scene.surface->ResolveMultisample();
    const auto& back = scene.surface->BackCanvas()->texture;
    const auto pixels = pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
    for (int y : {4, kSide / 2 - 4, kSide / 2 + 4, kSide - 4}) {
      for (int x : {4, kSide / 2 - 4, kSide / 2 + 4, kSide - 4}) {
        // A sample shows a drawn quad where either passes: the right half (0.5 against 0.7) or the
        // upper half (0.1 against both); only the lower left, stored 0.3, hides both.
        const bool visible = x >= kSide / 2 || y >= kSide / 2;
        EXPECT_EQ(pixels[static_cast<size_t>(y) * back->width + x][0], visible ? 255 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(DepthTest, WithoutMaskDepthWritesTheDepthMaskIsNeverTouched) {
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    // With masking off, Begin keeps whatever depth mask the caller set, and End keeps the opposite
    // value set in between.
    test->SetMaskDepthWrites(false);
    for (const GLboolean mask : {GL_FALSE, GL_TRUE}) {
      glDepthMask(mask);
      test->Begin(*scene.renderer, q.quality, *scene.surface);
      EXPECT_EQ(DepthWritesOn(), mask == GL_TRUE);
      glDepthMask(mask == GL_TRUE ? GL_FALSE : GL_TRUE);
      test->End(q.quality, *scene.surface);
      EXPECT_EQ(DepthWritesOn(), mask != GL_TRUE) << "End wrote the mask";
    }
    // Leaves depth writes on, the resting state other checks expect.
    glDepthMask(GL_TRUE);
  }
}

TEST(DepthTest, ClearingADepthTextureOfAnotherSizePutsColour0Back) {
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    auto& main = *scene.surface->FrameBuffer();
    // Colour attachment 0 before the clear, to show it is reattached afterwards.
    const auto colour0 = main.TextureAt(GL_COLOR_ATTACHMENT0);
    ASSERT_TRUE(colour0);
    auto small = pendrel::test::depth::DepthTextureOf(RampDepths(24, 40), 24, 40);
    // The 24 x 40 texture differs in size from the kSide framebuffer; the clear still fills all of
    // it with 0.625, then puts colour 0 back, leaves no depth attachment, rebinds the quality's
    // framebuffer and leaves every colour channel writable.
    lumo::ClearDepthTexture(*scene.renderer, q.quality, small, 0.625f);
    EXPECT_EQ(DepthOf(small), Constant(24, 40, 0.625f));
    EXPECT_EQ(main.TextureAt(GL_COLOR_ATTACHMENT0), colour0);
    EXPECT_EQ(pendrel::test::AttachedName(main.Name(), GL_COLOR_ATTACHMENT0), colour0->name);
    EXPECT_EQ(pendrel::test::AttachedName(main.Name(), GL_DEPTH_ATTACHMENT), 0u);
    const GLuint expectedFb =
        q.quality == 3 ? scene.surface->MultisampleFrameBuffer()->Name() : main.Name();
    EXPECT_EQ(pendrel::test::FramebufferBinding(), expectedFb);
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (GLboolean channel : colourMask) EXPECT_EQ(channel, GL_TRUE);

    // The multisample twin: another size than the colour render buffer.
    auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(pendrel::test::depth::kFourSamples,
                                                                   GL_DEPTH_COMPONENT32F, 24, 40);
    auto& multisample = *scene.surface->MultisampleFrameBuffer();
    // At quality 2 the multisample framebuffer may hold no colour render buffer, so the attached
    // name is then expected to be 0.
    const auto colourBuffer = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    lumo::ClearDepthRenderBuffer(*scene.renderer, q.quality, renderBuffer, 0.375f);
    EXPECT_EQ(DepthOf(renderBuffer), Constant(24, 40, 0.375f));
    EXPECT_EQ(multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0), colourBuffer);
    EXPECT_EQ(pendrel::test::AttachedName(multisample.Name(), GL_COLOR_ATTACHMENT0),
              colourBuffer ? colourBuffer->name : 0u);
    EXPECT_EQ(pendrel::test::FramebufferBinding(), expectedFb);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(DepthTest, AClearWhileTheBuffersAreAttachedWaitsForEndOrTheScopeEnd) {
  DepthScene scene(2);
  const GLuint mainFb = scene.surface->FrameBuffer()->Name();
  {
    SCOPED_TRACE("cleared between Begin and End");
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    test->Begin(*scene.renderer, 2, *scene.surface);
    const int64_t held = UsedBytes(*test);
    const auto attached = test->AttachedTexture();
    ASSERT_TRUE(attached);
    test->Clear();  // as the resource manager would, from any thread
    // While the buffers are attached, Clear only marks them: they stay attached and counted until
    // End.
    EXPECT_EQ(test->AttachedTexture(), attached);
    EXPECT_EQ(UsedBytes(*test), held);
    EXPECT_EQ(pendrel::test::AttachedName(mainFb, GL_DEPTH_ATTACHMENT), attached->name);
    // End carries out the waiting clear, so attachment, copy texture and bytes are all gone.
    test->End(2, *scene.surface);
    EXPECT_FALSE(test->AttachedTexture());
    EXPECT_FALSE(test->CopyTexture());
    EXPECT_EQ(UsedBytes(*test), 0);
    // The next Begin allocates again.
    test->Begin(*scene.renderer, 2, *scene.surface);
    EXPECT_TRUE(test->AttachedTexture());
    test->End(2, *scene.surface);
    // Outside Begin..End a clear is at once.
    test->Clear();
    EXPECT_FALSE(test->AttachedTexture());
    EXPECT_EQ(UsedBytes(*test), 0);
  }
  {
    SCOPED_TRACE("caller does End's GL steps itself");
    std::shared_ptr<DepthTest> test;
    {
      ScopedCacheRegistration registration(scene.renderer.get());
      test = ActiveTest(registration);
      test->Begin(*scene.renderer, 2, *scene.surface);
      test->Clear();
      // The caller undoes Begin's GL changes itself and never calls End; the waiting clear is then
      // carried out when the registration leaves scope.
      scene.surface->FrameBuffer()->Detach(GL_DEPTH_ATTACHMENT);
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      EXPECT_TRUE(test->AttachedTexture());
    }
    EXPECT_FALSE(test->AttachedTexture());
    EXPECT_EQ(UsedBytes(*test), 0);
  }
}

TEST(DepthTest, CreatedTestsStartAsTheScopeNeedsThem) {
  DepthScene scene(2);
  ScopedCacheRegistration registration(scene.renderer.get());
  auto camera = pendrel::test::MakeCamera(pendrel::test::Translation(0, 0, 100));
  pendrel::test::PolygonArgs args;
  auto list = pendrel::test::MakePolygonList(args);
  std::shared_ptr<DepthTest> test;
  lumo::CreateDepthTestWithBuffers(registration, test, list, camera, GL_GREATER);
  // The registration holds the created test as its cache.
  EXPECT_EQ(registration.Cache(), test);
  EXPECT_TRUE(test->IsActive());
  // The draw function starts at GL_LEQUAL; the GL_GREATER argument reaches only
  // ModelDepthFunction.
  EXPECT_EQ(test->DepthFunction(), static_cast<uint32_t>(GL_LEQUAL));
  EXPECT_EQ(test->ModelDepthFunction(), static_cast<uint32_t>(GL_GREATER));
  EXPECT_TRUE(test->MaskDepthWrites());
  EXPECT_EQ(test->GetCamera(), camera);
  // The single list passed becomes the one seed list.
  ASSERT_EQ(test->SeedLists().size(), 1u);
  int64_t used = -1;
  int64_t limit = -1;
  test->Usage(used, limit);
  EXPECT_EQ(used, 0);
  // The manager rebalances at most once a second; on a slow machine the
  // registration may already have handed the lone cache the whole budget.
  const int64_t budgetLimit = scene.renderer->GetResourceManager()->Budget() / lumo::kMiB * lumo::kMiB;
  EXPECT_TRUE(limit == 100 * lumo::kMiB || limit == budgetLimit) << limit;

  std::shared_ptr<DepthTest> empty;
  // A null list gives no seed lists rather than one null entry.
  lumo::CreateDepthTestWithBuffers(registration, empty, nullptr, camera, GL_LEQUAL);
  EXPECT_TRUE(empty->SeedLists().empty());
  // Release drops the registration's cache, so Cache returns null.
  registration.Release();
  EXPECT_FALSE(registration.Cache());
}

}  // namespace

namespace {

TEST(DepthTest, DepthPrepassDrawsTheModelListsIntoBothBuffersWithTheAlternativeProgram) {
  for (const QualityCase& q : kQualities) {
    SCOPED_TRACE(q.name);
    DepthScene scene(q.quality);
    ScopedCacheRegistration registration(scene.renderer.get());
    auto test = ActiveTest(registration);
    // Begin and End first, so a copy texture exists holding 1.0 everywhere.
    test->Begin(*scene.renderer, q.quality, *scene.surface);
    test->End(q.quality, *scene.surface);
    pendrel::test::PolygonArgs args;
    args.material = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Model3D, 100, 50);
    auto modelList = pendrel::test::MakePolygonList(args);
    args.material = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Solid, 100, 50);
    auto solidList = pendrel::test::MakePolygonList(args);

    // Without a model depth pass nothing is drawn.
    scene.renderer->SetModel3DDepth(nullptr);
    // A solid list and a model list are passed; 0.5 reaches each model call as its value.
    test->RenderDepthPrepass(*scene.renderer, q.quality, {solidList, modelList}, 0.5f);
    EXPECT_EQ(DepthOf(test->CopyTexture()), Constant(kSide, kSide, 1.0f));

    auto models = std::make_shared<pendrel::test::depth::RecordingModelDepth>(0.125f);
    scene.renderer->SetModel3DDepth(models);
    const auto back = scene.surface->BackCanvas();
    const GLuint backName = back->texture->name;
    // With a model pass present only the model list is drawn, once at the scope's quality and once
    // at quality 2, using GL_ALWAYS, no clear, the alternative program and value 0.5.
    test->RenderDepthPrepass(*scene.renderer, q.quality, {solidList, modelList}, 0.5f);
    EXPECT_EQ(scene.surface->BackCanvas(), back);
    EXPECT_EQ(back->texture->name, backName) << "the back canvas is put back";
    if (q.quality == 3) {
      EXPECT_EQ(pendrel::test::AttachedName(scene.surface->MultisampleFrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
                scene.colourRenderBuffer->name)
          << "the multisample colour buffer stays";
    }
    ASSERT_EQ(models->calls.size(), 2u);
    EXPECT_EQ(models->calls[0].quality, q.quality);
    EXPECT_EQ(models->calls[1].quality, 2);
    for (const auto& call : models->calls) {
      EXPECT_EQ(call.list, modelList.get());
      EXPECT_EQ(call.function, static_cast<uint32_t>(GL_ALWAYS));
      EXPECT_FALSE(call.clearFirst);
      EXPECT_TRUE(call.programB);
      EXPECT_EQ(call.value, 0.5f);
    }
    const auto copy = DepthOf(test->CopyTexture());
    EXPECT_EQ(copy[0], 0.125f);
    // Outside the model the prepass leaves the earlier 1.0, since it never clears first.
    EXPECT_EQ(copy[kSide - 1], 1.0f);
    EXPECT_EQ(ScopeDepth(*test, q.quality), copy);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
