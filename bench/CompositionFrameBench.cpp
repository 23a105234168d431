// One frame of a 1920x1080 composition (background solid, a 1920x1080 image
// at 50 %, a multiply-blended solid) drawn by the composition material at
// quality 2 with the frame cache emptied first, against the same three
// layers drawn by hand into a framebuffer set up once (textures uploaded
// once): a colour fill, the picture blended at half opacity, a multiply
// fill. glFinish after each side, alternated. Goal: ratio <= 1.3. Each
// side's draw calls per frame are printed beside it.
// A frame-cache hit against the same baseline (goal <= 0.05), and
// CompositionFrameCache::Store against a glBlitFramebuffer into a texture
// allocated once (goal <= 1.10).
#include <GL/glew.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
uint64_t g_draws = 0;

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

project::ImageAsset::PixelBuffer Pixels() {
  project::ImageAsset::PixelBuffer buffer;
  buffer.status = project::ImagePixels_Read;
  buffer.width = kWidth;
  buffer.height = kHeight;
  buffer.rowBytes = kWidth * 4;
  buffer.byteSize = int64_t{buffer.rowBytes} * kHeight;
  buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
  for (int64_t i = 0; i < buffer.byteSize; i += 4) {
    buffer.pixels[i] = static_cast<uint8_t>(i * 7);
    buffer.pixels[i + 1] = static_cast<uint8_t>(i * 3);
    buffer.pixels[i + 2] = 90;
    buffer.pixels[i + 3] = 255;
  }
  return buffer;
}

template <class L>
std::shared_ptr<L> Drawable(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

struct Scene {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<lumo::CompositionLayerMaterial> material;
  std::shared_ptr<lumo::TriangleList> list;
  std::shared_ptr<zytl::gl::ZyTexture> picture;
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  std::shared_ptr<zytl::gl::ZyTexture> blitTarget;
  GLuint directFb = 0;
  GLuint readFb = 0;
  GLuint drawFb = 0;

  Scene() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    renderer->SetProject(builder.Get());
    auto composition = builder.Composition(L"Main", kWidth, kHeight, 25.0, 50);
    auto image = std::make_shared<project::ImageAsset>(project::NewObjectID(), L"picture", kWidth, kHeight);
    image->SetPixels(Pixels());
    builder.Get()->Assets().Add(image);
    auto tint = builder.Add(composition, Drawable(project::AssetLayer::Create(
                                             L"tint", builder.Solid(L"t", kWidth, kHeight, {1.0f, 0.5f, 0.25f, 1.0f}), 0, 50)));
    tint->SetBlendMode(kavo::lumo::LumoBlendProgramSet::kMultiply);
    auto shown = builder.Add(composition, Drawable(project::AssetLayer::Create(L"picture", image, 0, 50)));
    shown->Properties()->SetStaticValue("opacity", 50.0f);
    builder.Add(composition, Drawable(project::AssetLayer::Create(
                                 L"bg", builder.Solid(L"b", kWidth, kHeight, {0.2f, 0.4f, 0.6f, 1.0f}), 0, 50)));
    material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 3, 0, 0, 3, 3, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    lumo::QuadCornerList corners = material->QuadCorners();
    lumo::TriangleListDescription description;
    lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
    description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
    lumo::TriangleListSharedRecords shared;
    shared.textureMode = lumo::TextureEnvMode::Create(0);
    shared.material = material;
    shared.materialProperties = lumo::MaterialProperties::Create();
    list = lumo::MakeSharedTriangleList(description, shared, {});

    auto buffer = Pixels();
    picture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, kWidth * 4,
                                                    buffer.pixels.get(), GL_LINEAR);
    directTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                         nullptr, GL_LINEAR);
    blitTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                       nullptr, GL_LINEAR);
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenFramebuffers(1, &readFb);
    glGenFramebuffers(1, &drawFb);
  }

  int32_t Frame() {
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    const int32_t result = material->RenderContent(nullptr, list, nullptr, *renderer, 2, 1.0f, {}, lookup);
    renderer->Surface()->Unbind(false);
    glFinish();
    return result;
  }
  void Ours() {
    renderer->FrameCache()->Clear();
    if (Frame() != 0) throw std::runtime_error("frame not drawn");
  }
  void Hit() {
    if (Frame() != 0) throw std::runtime_error("frame not served");
  }
  void Store() {
    renderer->FrameCache()->Clear();
    renderer->Surface()->Bind();
    renderer->FrameCache()->Store(3, *renderer, list, 2);
    renderer->Surface()->Unbind(false);
    glFinish();
  }

  void Fill(float r, float g, float b) {
    lumo::DrawQuadWithProgram(0.0f, 0.0f, kWidth, kHeight, *renderer->ShaderStateRef(), r, g, b, 1.0f);
  }
  // The three layers, straight GL.
  void Direct() {
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    Fill(0.2f, 0.4f, 0.6f);
    const auto& copy = renderer->ShaderStateRef()->ProgramTable()->At(3);
    const float w = kWidth;
    const float h = kHeight;
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    glUseProgram(copy.program->Name());
    glUniformMatrix4fv(copy.matrixLocation, 1, GL_FALSE, matrix.Data());
    glUniform1i(copy.samplerLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture->name);
    glEnable(GL_BLEND);
    glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    const float quad[16] = {0, 0, 0, 0, w, 0, 1, 0, 0, h, 0, 1, w, h, 1, 1};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    Fill(1.0f, 0.5f, 0.25f);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
  void Blit() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFb);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFb);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blitTarget->name, 0);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

template <class F>
uint64_t DrawsOf(F f) {
  const uint64_t before = g_draws;
  f();
  return g_draws - before;
}

void BM_CompositionFrame_Ratio(benchmark::State& state) {
  Scene& s = TheScene();
  state.counters["ours_draws"] = static_cast<double>(DrawsOf([&] { s.Ours(); }));
  state.counters["direct_draws"] = static_cast<double>(DrawsOf([&] { s.Direct(); }));
  pendrel::bench::AlternatedRatio(state, [&] { s.Ours(); }, [&] { s.Direct(); },
                                  "composition frame / direct draw of its layers", 1.3);
}
BENCHMARK(BM_CompositionFrame_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameCacheHit_Ratio(benchmark::State& state) {
  Scene& s = TheScene();
  s.Ours();
  state.counters["hit_draws"] = static_cast<double>(DrawsOf([&] { s.Hit(); }));
  pendrel::bench::AlternatedRatio(state, [&] { s.Hit(); }, [&] { s.Direct(); },
                                  "frame cache hit / direct draw of the layers", 0.05);
}
BENCHMARK(BM_FrameCacheHit_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameCacheStore_Ratio(benchmark::State& state) {
  Scene& s = TheScene();
  s.Ours();
  pendrel::bench::AlternatedRatio(state, [&] { s.Store(); }, [&] { s.Blit(); },
                                  "CompositionFrameCache::Store / blit into a texture made once", 1.10);
}
BENCHMARK(BM_FrameCacheStore_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Draw calls of this program, counted on their way to libOpenGL.
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using Draw = void (*)(GLenum, GLint, GLsizei);
  static const Draw real = reinterpret_cast<Draw>(dlsym(RTLD_NEXT, "glDrawArrays"));
  ++g_draws;
  real(mode, first, count);
}

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "A 1920x1080 composition frame against its layers drawn directly (ratio of summed times of alternated runs)");
}
