#pragma once
// Shared set-up of the depth tests: a 64 x 64 renderer with its surface
// bound, depth buffers holding given values (written by plain GL), quads at
// a given depth, and a model depth pass that records its calls and writes a
// known depth.
#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/AbstractModel3DDepthRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/DepthPixels.h"

namespace pendrel::test::depth {

namespace lumo = kavo::lumo::lib;

constexpr int kSide = 64;
// Mode 1: four samples.
constexpr uint32_t kFourSamples = 1;

// Distinct values in (0.1, 0.9), row by row from the bottom.
inline std::vector<float> RampDepths(int width, int height) {
  std::vector<float> depths(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < depths.size(); ++i)
    depths[i] = 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(depths.size());
  return depths;
}

inline std::vector<float> Constant(int width, int height, float value) {
  return std::vector<float>(static_cast<size_t>(width) * height, value);
}

inline std::shared_ptr<zytl::gl::ZyTexture> DepthTextureOf(const std::vector<float>& depths, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT,
                                                       GL_FLOAT, width * 4, depths.data(), GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

inline std::shared_ptr<zytl::gl::ZyRenderBuffer> DepthRenderBufferOf(const std::vector<float>& depths, int width,
                                                                      int height, uint32_t mode = kFourSamples) {
  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(mode, GL_DEPTH_COMPONENT32F, width, height);
  WriteDepthRenderBuffer(renderBuffer->name, width, height, depths);
  return renderBuffer;
}

inline std::vector<float> DepthOf(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  return ReadDepthTexture(texture->name, texture->width, texture->height);
}

inline std::vector<float> DepthOf(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer) {
  return ReadDepthRenderBuffer(renderBuffer->name, renderBuffer->width, renderBuffer->height);
}

// A renderer whose surface is bound as a drawing scope finds it: the main
// framebuffer at quality 0-2, the multisample one with a four-sample colour
// buffer at 3.
struct DepthScene {
  std::shared_ptr<lumo::Renderer> renderer;
  lumo::CanvasSurface* surface = nullptr;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> colourRenderBuffer;

  explicit DepthScene(int32_t quality, int side = kSide) {
    ResetGLState();
    renderer = MakeRendererWithGL(1000, side);
    surface = renderer->Surface().get();
    surface->Bind();
    if (quality == 3) {
      colourRenderBuffer = renderer->GetResourcePool()->GetRenderBuffer(side, side, GL_RGBA, kFourSamples,
                                                                        lumo::SizeMode_Exact);
      surface->BeginMultisample(colourRenderBuffer);
    }
    glViewport(0, 0, side, side);
  }
  ~DepthScene() {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    if (renderer && renderer->ShaderStateRef()) renderer->ShaderStateRef()->Release();
    ResetGLState();
  }
};

// A white rectangle of NDC (x0, y0)-(x1, y1) at window depth `depth`
// through program 0.
inline void DrawQuadAtDepth(lumo::Renderer& renderer, float depth, float x0 = -1, float y0 = -1, float x1 = 1,
                            float y1 = 1) {
  const float z = depth * 2.0f - 1.0f;
  const float vertices[12] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
  renderer.ShaderStateRef()->UseTableProgram(0, zytl::matl::ZyMatrix<4, 4, float>(), 0, 0);
  zytl::gl::DrawPosition3DArrays(vertices, 4, GL_TRIANGLE_STRIP);
  renderer.ShaderStateRef()->Release();
}

// Stands in for the model renderer's depth pass: records each call, clears
// when asked, then writes `depth` into the left half of the target.
class RecordingModelDepth : public lumo::AbstractModel3DDepthRenderer {
 public:
  struct Call {
    int32_t sampleCount = 0;
    int32_t quality = 0;
    const lumo::TriangleList* list = nullptr;
    bool hasTexture = false;
    bool hasRenderBuffer = false;
    uint32_t function = 0;
    bool clearFirst = false;
    bool programB = false;
    float value = 0.0f;
  };

  explicit RecordingModelDepth(float depth) : depth_(depth) {}

  void RenderDepth(int32_t sampleCount, const std::shared_ptr<lumo::Camera>&, const lumo::MotionBlurSampleList&,
                   lumo::Renderer& renderer, const std::shared_ptr<lumo::TriangleList>& list, int32_t quality,
                   const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>&, uint32_t function, bool clearFirst,
                   bool programB, float value) override {
    calls.push_back(Call{sampleCount, quality, list.get(), depthTexture != nullptr, depthRenderBuffer != nullptr,
                         function, clearFirst, programB, value});
    lumo::CanvasSurface& surface = *renderer.Surface();
    zytl::gl::ZyFrameBuffer& fb = quality == 3 ? *surface.MultisampleFrameBuffer() : *surface.FrameBuffer();
    int width = 0;
    int height = 0;
    if (quality == 3) {
      fb.AttachRenderBuffer(depthRenderBuffer, GL_DEPTH_ATTACHMENT);
      width = depthRenderBuffer->width;
      height = depthRenderBuffer->height;
    } else {
      fb.AttachTexture(depthTexture, GL_DEPTH_ATTACHMENT);
      width = depthTexture->width;
      height = depthTexture->height;
    }
    if (clearFirst) {
      glClearDepth(function == GL_GREATER ? 0.0 : 1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width / 2, height);
    glClearDepth(depth_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    fb.Detach(GL_DEPTH_ATTACHMENT);
  }

  std::vector<Call> calls;

 private:
  float depth_;
};

}  // namespace pendrel::test::depth
