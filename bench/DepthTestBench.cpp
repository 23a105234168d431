// A depth-tested drawing scope at 1920x1080, quality 2: a DepthTest made and
// registered, seeded from a stored depth texture (two copies), a quad drawn
// against it, End and the registration released; against the same GL work
// by hand (two depth blits between framebuffers made once, the quad drawn
// with the same program and depth state). And the depth buffer copier's
// resolve of a four-sample depth render buffer into a texture against a
// direct glBlitFramebuffer between framebuffers made once. Each pair runs in
// every iteration, alternating which goes first, with glFinish after each.
// Goals: ratio <= 1.15 for the scope (it takes its buffers from the pool and
// gives them back every time), <= 1.10 for the resolve; the program exits
// with 1 when a ratio misses its goal.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

namespace lumo = kavo::lumo::lib;

// Size used by the library surface and by every depth texture and blit rectangle, so the library
// and the hand-written side move the same number of depth samples.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kScopeGoal = 1.15;
constexpr double kResolveGoal = 1.10;

// 32-bit float depth texture with nearest filtering; depths null gives storage only (zero stride,
// no data), as for the resolve targets and the baseline's copies.
std::shared_ptr<zytl::gl::ZyTexture> DepthTexture(const float* depths) {
  return std::make_shared<zytl::gl::ZyTexture>(GL_DEPTH_COMPONENT32F, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT,
                                               depths ? kWidth * 4 : 0, depths, GL_NEAREST);
}

// Makes a framebuffer with one image at attachment: the texture when texture is nonzero, otherwise
// the render buffer; throws if incomplete and leaves the default framebuffer bound.
GLuint FrameBufferWith(GLenum attachment, GLuint texture, GLuint renderBuffer) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  if (texture != 0)
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
  else
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderBuffer);
  // With no colour attachment the draw and read buffers are set to GL_NONE, which desktop GL needs
  // for a depth-only framebuffer to be complete; the setting is stored in this framebuffer object.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return fb;
}

struct Scene {
  std::shared_ptr<lumo::Renderer> renderer;
  lumo::CanvasSurface* surface = nullptr;
  // Stored depth map the DepthTest is seeded from; the baseline blits from the same texture
  // through storedFb.
  std::shared_ptr<lumo::DepthMapCacheItem> stored = std::make_shared<lumo::DepthMapCacheItem>();
  std::shared_ptr<zytl::gl::ZyRenderBuffer> multisampleDepth;
  std::shared_ptr<zytl::gl::ZyTexture> resolved;
  // The baseline's own buffers and framebuffers, made once.
  std::shared_ptr<zytl::gl::ZyTexture> directAttached;
  std::shared_ptr<zytl::gl::ZyTexture> directCopy;
  std::shared_ptr<zytl::gl::ZyTexture> directColour;
  std::shared_ptr<zytl::gl::ZyTexture> directResolved;
  GLuint storedFb = 0, attachedFb = 0, copyFb = 0, drawFb = 0, multisampleFb = 0, resolvedFb = 0;

  Scene() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    surface = renderer->Surface().get();

    std::vector<float> depths(static_cast<size_t>(kWidth) * kHeight);
    // Repeating ramp of 1000 steps: pixel 1500 gets 500 / 1000 = 0.5, and since a row is 1920
    // pixels the pattern shifts from row to row.
    for (size_t i = 0; i < depths.size(); ++i) depths[i] = static_cast<float>(i % 1000) / 1000.0f;
    stored->depthTexture = DepthTexture(depths.data());
    multisampleDepth = std::make_shared<zytl::gl::ZyRenderBuffer>(1, GL_DEPTH_COMPONENT32F, kWidth, kHeight);
    resolved = DepthTexture(nullptr);

    directAttached = DepthTexture(nullptr);
    directCopy = DepthTexture(nullptr);
    directColour = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                         nullptr, GL_LINEAR);
    directResolved = DepthTexture(nullptr);
    storedFb = FrameBufferWith(GL_DEPTH_ATTACHMENT, stored->depthTexture->name, 0);
    attachedFb = FrameBufferWith(GL_DEPTH_ATTACHMENT, directAttached->name, 0);
    copyFb = FrameBufferWith(GL_DEPTH_ATTACHMENT, directCopy->name, 0);
    multisampleFb = FrameBufferWith(GL_DEPTH_ATTACHMENT, 0, multisampleDepth->name);
    resolvedFb = FrameBufferWith(GL_DEPTH_ATTACHMENT, directResolved->name, 0);
    glGenFramebuffers(1, &drawFb);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directColour->name, 0);
    // directAttached is both a blit target in DirectScope and this framebuffer's depth, so the
    // quad is tested against the depths copied in.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, directAttached->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Shared by both sides so the scope and the baseline draw the same four-vertex strip with table
  // program 0; Release follows the draw to undo UseTableProgram.
  static void DrawQuad(lumo::ShaderState& state) {
    const float quad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    state.UseTableProgram(0, zytl::matl::ZyMatrix<4, 4, float>(), 0, 0);
    zytl::gl::DrawPosition3DArrays(quad, 4, GL_TRIANGLE_STRIP);
    state.Release();
  }

  void Scope() {
    surface->Bind();
    glViewport(0, 0, kWidth, kHeight);
    {
      // The registration lives only in this block, so it and the DepthTest made with it are torn
      // down before the surface is unbound and before glFinish, keeping that cost inside the timed
      // call.
      lumo::ScopedCacheRegistration registration(renderer.get());
      std::shared_ptr<lumo::DepthTest> test;
      // GL_LEQUAL matches the glDepthFunc used in DirectScope.
      lumo::CreateDepthTestWithBuffers(registration, test, nullptr, nullptr, GL_LEQUAL);
      // The depth source is set before Begin, which seeds the test from it.
      test->SetDepthSource(stored);
      test->Begin(*renderer, 2, *surface);
      DrawQuad(*renderer->ShaderStateRef());
      test->End(2, *surface);
    }
    surface->Unbind(false);
    glFinish();
  }

  void DirectScope() {
    // Two depth blits from the stored texture: one into the texture drawFb tests against, one into
    // a separate copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, storedFb);
    for (GLuint target : {attachedFb, copyFb}) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
      // GL requires GL_NEAREST for depth blits; the rectangles are equal, so nothing is scaled.
      glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFb);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The quad is depth-tested but writes no depth.
    glDepthMask(GL_FALSE);
    DrawQuad(*renderer->ShaderStateRef());
    // Depth test off and mask back on, GL's default depth state, so the next Scope starts as it
    // did before.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }

  void Resolve() {
    renderer->DepthCopier()->CopyRenderBufferToTexture(*renderer, multisampleDepth, resolved);
    glFinish();
  }

  void DirectResolve() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFb);
    // Blitting from the multisample framebuffer into a single-sample one resolves the samples; GL
    // requires equal source and destination rectangles for this, which the full-size rectangles
    // satisfy.
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER to 0 resets both the read and draw bindings set above.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
};

// Function-local static: built on first use and shared by both benchmarks, so the context and GL
// objects outlive every timed call.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_DepthTestScope_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Scope(); }, [&] { scene.DirectScope(); }, "DepthTest scope (seeded) / by hand",
          kScopeGoal);
}
BENCHMARK(BM_DepthTestScope_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DepthResolve_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Resolve(); }, [&] { scene.DirectResolve(); }, "Depth resolve (4 samples) / blit",
          kResolveGoal);
}
BENCHMARK(BM_DepthResolve_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Depth scopes and copies at 1920x1080 against the same GL work by hand (ratio of summed times)");
}
