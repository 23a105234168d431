// DepthOfFieldRenderer::RenderLayer of a 640x360 layer at a depth that needs
// 10 passes per direction (quality 2), against a hand-written GL blur of the
// same kernel: the renderer library's blur program driven by hand, 2 x 10
// additive passes with the same texture reads per pass over a fixed radius
// map, into textures and framebuffers made once. RenderModel (map from a
// depth texture, dilation, one blur pass per direction) is read against the
// same hand-written blur with one pass per direction, without a goal. Each
// pair runs in every iteration, alternating which goes first, with glFinish
// after each. Goal: RenderLayer <= 1.25 (its blur-circle map and clipped
// depth are the extra passes); the program exits with 1 when it misses.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/AlternatedPair.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListRecords.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

namespace lumo = kavo::lumo::lib;

// Layer size shared by the library renderer's surface, every texture and the hand-written blur's
// viewport, so both sides of each pair touch the same number of pixels.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr double kLayerGoal = 1.25;
// 19.5 px at the layer's depth: 10 passes of 2 px.
constexpr double kRadius = 19.5;
// Scene places the layer at kDepth - 50.25 and LensRadius adds the 50.25 back, so the radius is
// evaluated with d = kDepth = 2500.
constexpr double kFocal = 50.0, kFStop = 2.0, kFocus = 1000.0, kDepth = 2500.0;

// Absolute blur radius from focal length, f-stop and focus distance: a is 50 / 2 = 25, p is 1 /
// (1/50 - 1/1000) + 1000 ≈ 1052.63, and for z = 2449.75 the distance d is 2500, giving |(1052.63 -
// 2500) * 50 * 25 / (2450 * 1052.63)| ≈ 0.7015.
double LensRadius(double z) {
  const double a = kFocal / kFStop;
  const double p = 1.0 / (1.0 / kFocal - 1.0 / kFocus) + kFocus;
  const double d = z + 50.25;
  return std::fabs((p - d) * kFocal * a / ((d - kFocal) * p));
}

// Makes a kWidth x kHeight RGBA8 texture with nearest filtering; with pixels null it passes a zero
// row stride and no data, so only storage is made, which is how the blur's middle and target
// textures are created. The 2D binding on the active unit is reset to 0 before returning.
std::shared_ptr<zytl::gl::ZyTexture> RgbaTexture(const std::vector<uint8_t>* pixels) {
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                       pixels ? kWidth * 4 : 0, pixels ? pixels->data() : nullptr,
                                                       GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Wraps an existing texture as the only colour attachment of a new framebuffer; an incomplete
// result throws, and since this runs inside Scene's constructor the failure stops the run before
// any timing. The default framebuffer is bound again on return.
GLuint FrameBufferOf(GLuint texture) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return fb;
}

// Everything both pairs use, built once: the library renderer with its surface, camera and layer
// geometry, the layer and depth canvases for the library calls, and the hand-written blur's own GL
// objects, so neither side of a pair pays for creation inside the timed calls.
struct Scene {
  std::shared_ptr<lumo::Renderer> renderer;
  lumo::CanvasSurface* surface = nullptr;
  std::shared_ptr<lumo::Camera> camera;
  std::shared_ptr<lumo::TriangleList> list;
  lumo::CanvasPtr layer;
  lumo::CanvasPtr depth;
  int passes = 0;
  // The baseline's own textures, framebuffers and program.
  std::shared_ptr<zytl::gl::ZyTexture> source, middle, target, map;
  GLuint middleFb = 0, targetFb = 0;
  std::shared_ptr<zytl::gl::ZyShaderProgram> blur;
  // Uniform locations looked up once; they start at -1, which glUniform calls ignore, and are
  // filled in at the end of the constructor.
  GLint passIndex = -1, direction = -1, sourceMap = -1;

  Scene() {
    // The headless context must be current before the renderer or any texture is made, since every
    // later step issues GL calls.
    kavo::platform::CreateAndMakeCurrentHeadless();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    surface = renderer->Surface().get();

    const double distance = kDepth - 50.25;
    auto frustum = lumo::PerspectiveViewFrustum::Construct(lumo::Matrix4(), 1.0f, 10000.0f,
                                                           static_cast<float>(kWidth) / kHeight, 1.0f);
    camera = lumo::Camera::Construct(kWidth, kHeight, 1.0f, std::move(frustum));
    // The fifth argument is kRadius / LensRadius(distance), about 19.5 / 0.7015 ≈ 27.8; the
    // pass-count check below is what confirms the layer then needs 10 passes.
    camera->SetLens(true, static_cast<float>(kFocal), static_cast<float>(kFStop), static_cast<float>(kFocus),
                    static_cast<float>(kRadius / LensRadius(distance)), 1.0f);
    lumo::Matrix4 placement;
    // Moves the layer's triangle list to -distance along z, the depth LensRadius was evaluated
    // for, and by -50000 in x and y.
    placement.Translate(-50000.0f, -50000.0f, -static_cast<float>(distance));
    list = lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0.0f, 0.0f}, {1.0f, 1.0f}, 100000, 100000,
                                           lumo::Matrix4(), placement, {}, 0.0f, lumo::TextureEnvMode::Create(0),
                                           lumo::TriangleListCallerData{}, nullptr, zytl::ZyID(), L"layer", L"",
                                           nullptr, lumo::TriangleListType_3D, lumo::TriangleListOptionBytes{},
                                           zytl::ZyID(), 0, 0, 0, 0, nullptr);
    // A count other than 10 throws rather than timing a different kernel, since the baseline runs
    // scene.passes passes and the radius map below is scaled by it.
    passes = renderer->DepthOfField()->BlurPassCount({list}, *camera);
    if (passes != 10) throw std::runtime_error("the layer does not need 10 passes");

    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // Deterministic, non-uniform bytes so the blur reads varied texels; the same buffer seeds the
    // library's layer canvas and the baseline's source, so both blur identical input.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) % 251);
    auto layerTexture = RgbaTexture(&pixels);
    layer = std::make_shared<lumo::Canvas>(layerTexture);
    layer->SetSize(kWidth, kHeight, 2);
    std::vector<float> depths(static_cast<size_t>(kWidth) * kHeight);
    // Depth canvas for RenderModel: the left half of each row is 0.9990 and the right half 0.9998,
    // e.g. column 330 (past 320) gets 0.9998, so the depth has two regions.
    for (size_t i = 0; i < depths.size(); ++i) depths[i] = (i % kWidth) < kWidth / 2 ? 0.9990f : 0.9998f;
    auto depthTexture = std::make_shared<zytl::gl::ZyTexture>(GL_DEPTH_COMPONENT32F, kWidth, kHeight,
                                                              GL_DEPTH_COMPONENT, GL_FLOAT, kWidth * 4, depths.data(),
                                                              GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    depth = std::make_shared<lumo::Canvas>(depthTexture);
    depth->SetSize(kWidth, kHeight, 2);

    source = RgbaTexture(&pixels);
    middle = RgbaTexture(nullptr);
    target = RgbaTexture(nullptr);
    // Every texel of the baseline's fixed radius map holds kRadius as a fraction of passes *
    // kDepthOfFieldBlurStep, scaled to 0..255 and truncated; that product is the same reach Direct
    // gives maxRadius when n equals passes.
    std::vector<uint8_t> radius(static_cast<size_t>(kWidth) * kHeight * 4,
                                static_cast<uint8_t>(kRadius / (passes * kavo::lumo::kDepthOfFieldBlurStep) * 255.0));
    map = RgbaTexture(&radius);
    middleFb = FrameBufferOf(middle->name);
    targetFb = FrameBufferOf(target->name);
    blur = kavo::lumo::MakeCanvasProgram(kavo::lumo::kDepthOfFieldPassVertexShader,
                                         kavo::lumo::DepthOfFieldBlurFragmentShader());
    const GLuint p = blur->Name();
    glUseProgram(p);
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    glUniformMatrix4fv(glGetUniformLocation(p, "matrix"), 1, GL_FALSE, matrix.Data());
    // The blur reads the radius map from texture unit 1 and its source from unit 0 (set per call
    // in Direct); Direct binds the textures to match.
    glUniform1i(glGetUniformLocation(p, "circleMap"), 1);
    glUniform1f(glGetUniformLocation(p, "blurStep"), kavo::lumo::kDepthOfFieldBlurStep);
    glUniform4f(glGetUniformLocation(p, "sourceRect"), 0, 0, 1, 1);
    glUniform4f(glGetUniformLocation(p, "mapRect"), 0, 0, 1, 1);
    // One texel step in normalized coordinates, 1/640 by 1/360.
    glUniform2f(glGetUniformLocation(p, "sourceTexelScale"), 1.0f / kWidth, 1.0f / kHeight);
    passIndex = glGetUniformLocation(p, "passIndex");
    direction = glGetUniformLocation(p, "direction");
    sourceMap = glGetUniformLocation(p, "sourceMap");
    // The program is unbound so the library's own rendering does not start with the baseline's
    // program in use.
    glUseProgram(0);
  }

  // Library side of the layer pair at quality 2; glFinish makes the GPU work complete inside the
  // timed call.
  void Layer() {
    surface->Bind();
    renderer->DepthOfField()->RenderLayer(*renderer, *surface, 2, *renderer->GetResourcePool(), nullptr, nullptr,
                                          layer, nullptr, list, list->HalfPlanes(), camera);
    surface->Unbind(false);
    glFinish();
  }

  // Library side of the model pair, bound to the same surface as Layer, reading the layer canvas
  // and the two-region depth canvas.
  void Model() {
    surface->Bind();
    renderer->DepthOfField()->RenderModel(*renderer, *surface, 2, *renderer->GetResourcePool(), layer, depth, camera);
    surface->Unbind(false);
    glFinish();
  }

  // The same kernel by hand: n additive passes per direction.
  void Direct(int n) {
    glUseProgram(blur->Name());
    // maxRadius is n steps, so Direct(10) matches the reach the radius map was scaled to, while
    // Direct(1) reads the same bytes against a reach of one step.
    glUniform1f(glGetUniformLocation(blur->Name(), "maxRadius"), n * kavo::lumo::kDepthOfFieldBlurStep);
    glUniform1i(sourceMap, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, map->name);
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, kWidth, kHeight);
    const float w = kWidth, h = kHeight;
    // Four vertices of pixel position followed by texture coordinate, covering the whole 640x360
    // target as a triangle strip.
    const float strip[16] = {0, 0, 0, 0, w, 0, 1, 0, 0, h, 0, 1, w, h, 1, 1};
    // Direction 0 reads source into middle and direction 1 reads middle into target, so the second
    // direction blurs the first direction's output.
    const GLuint reads[2] = {source->name, middle->name};
    const GLuint writes[2] = {middleFb, targetFb};
    for (int d = 0; d < 2; ++d) {
      glBindFramebuffer(GL_FRAMEBUFFER, writes[d]);
      // Each target is cleared because blending is additive: without it, the sums from the
      // previous iteration would carry into this one.
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindTexture(GL_TEXTURE_2D, reads[d]);
      glUniform1i(direction, d);
      glEnable(GL_BLEND);
      // GL_ONE, GL_ONE adds each pass's output to what is already in the framebuffer, so the n
      // passes accumulate into one result.
      glBlendFunc(GL_ONE, GL_ONE);
      for (int i = 0; i < n; ++i) {
        // passIndex runs 0 to n - 1, e.g. 0 through 9 for Direct(10).
        glUniform1f(passIndex, static_cast<float>(i));
        zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
        glFlush();
      }
      glDisable(GL_BLEND);
    }
    // Every binding the baseline changed is set back to 0, on both texture units, so the library's
    // next call starts from the same state as before.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glFinish();
  }
};

// Function-local static: built on the first benchmark's first call and shared by both, so the
// context and GL objects live for the whole run.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_RenderLayer_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  // The baseline runs scene.passes, checked to be 10 in the constructor, so both sides do 2 x 10
  // passes.
  pendrel::bench::AlternatedRatio(state, [&] { scene.Layer(); }, [&] { scene.Direct(scene.passes); },
                                  "RenderLayer 640x360, 10 passes / blur by hand", kLayerGoal);
}
BENCHMARK(BM_RenderLayer_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderModel_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Model(); }, [&] { scene.Direct(1); },
                                  "RenderModel 640x360, 1 pass / blur by hand", 0.0);
}
BENCHMARK(BM_RenderModel_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Depth of field at 640x360 against the same blur kernel by hand (ratio of summed times)");
}
