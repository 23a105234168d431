// CopyToNewCanvas and CanvasCache::StoreActiveCanvas (key building included)
// of a 1920x1080 canvas with the pool warm, against a direct
// glBlitFramebuffer of the same pixels into a texture allocated once. Both
// run in each iteration, alternating which goes first, with glFinish after
// each. Goal: ratio <= 1.10 for each; the program exits with 1 when a ratio
// misses it.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/AlternatedPair.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CanvasCopies.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "bench/HeadlessContext.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoal = 1.10;

using pendrel::bench::EnsureContext;

struct Scene {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  GLuint directRead = 0;
  GLuint directDraw = 0;
  zytl::ZyID layer = zytl::ZyID(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});

  Scene() {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    const auto& source = renderer->Surface()->ActiveCanvas();
    directTarget = std::make_shared<zytl::gl::ZyTexture>(source->Texture()->internalFormat, kWidth, kHeight, GL_RGBA,
                                                         GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR);
    glGenFramebuffers(1, &directRead);
    glGenFramebuffers(1, &directDraw);
    glBindFramebuffer(GL_FRAMEBUFFER, directRead);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->TextureName(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, directDraw);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer->Surface()->Bind();
  }

  void Copy() {
    kavo::lumo::lib::CanvasPtr copy;
    kavo::lumo::lib::CopyToNewCanvas(copy, renderer->GetResourceManager(), *renderer->Surface()->ActiveCanvas(),
                                     *renderer->Surface(), 2);
    glFinish();
  }  // the copy goes back to the pool: the next one is served from it

  void Store() {
    renderer->GetCanvasCache()->StoreActiveCanvas(12, L"Layer", layer, renderer->Settings(), *renderer);
    glFinish();
  }

  void DirectBlit() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, directRead);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, directDraw);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glFinish();
    renderer->Surface()->Bind();
  }
};

void BM_CanvasCache_Ratio(benchmark::State& state) {
  EnsureContext();
  Scene scene;
  const bool store = state.range(0) == 1;
  auto contender = [&] { store ? scene.Store() : scene.Copy(); };
  contender();  // warms the pool
  const char* name = store ? "StoreActiveCanvas" : "CopyToNewCanvas";
  state.SetLabel(name);
  pendrel::bench::AlternatedRatio(state, contender, [&] { scene.DirectBlit(); }, std::string(name) + " / blit",
                                  kGoal);
}
BENCHMARK(BM_CanvasCache_Ratio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Canvas copy and cache of 1920x1080 against a direct blit (ratio of summed times of alternated runs)");
}
