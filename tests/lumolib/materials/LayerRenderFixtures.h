#pragma once
// Fixtures of the layer render tests: a material whose content is a known
// picture and whose list facts each test sets, and a 2D effect that records
// every render call and draws a colour, a border around its source, or
// nothing.
#include <GL/glew.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "tests/lumolib/materials/MaterialFixtures.h"
#include "tests/lumolib/support/GLState.h"

namespace pendrel::test {

// Fills (x, y, w, h) of a texture with one colour; the framebuffer binding
// is kept.
inline void FillTextureRect(unsigned texture, int x, int y, int w, int h, const RGBA8& colour) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fb);
}

// Copies the w x h lower left texels of `source` to (x, y) of `target`.
inline void BlitTexture(unsigned source, int w, int h, unsigned target, int x, int y) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbs[2] = {0, 0};
  glGenFramebuffers(2, fbs);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glBlitFramebuffer(0, 0, w, h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(2, fbs);
}

// The w x h lower left texels of a texture, rows bottom-up.
inline std::vector<RGBA8> ReadTextureRect(unsigned texture, int textureWidth, int textureHeight, int w, int h) {
  const std::vector<RGBA8> all = ReadTextureRGBA8(texture, textureWidth, textureHeight);
  std::vector<RGBA8> part;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) part.push_back(all[static_cast<size_t>(y) * textureWidth + x]);
  return part;
}

// What one Render call was handed.
struct EffectRenderCall {
  kavo::project::EffectInstance* instance = nullptr;
  unsigned hostValue = 0;
  tagKavoTexture source{};
  tagKavoTexture output{};
  int width = 0;
  int height = 0;
  float renderScale = 0.0f;
  int resolutionMode = -1;
  float pixelAspect = 0.0f;
  bool generated = false;
  std::array<std::array<float, 16>, 5> matrices{};
  std::array<int, 9> ints{};
};

// A 2D effect with the growth of GrowthPlugin that records its renders.
class DrawingEffect : public GrowthPlugin {
 public:
  enum class Draw { Nothing, Fill, Border };
  Draw draw = Draw::Fill;
  RGBA8 colour{255, 0, 0, 255};
  int renderResult = 0;
  // Aborts the render from inside the call.
  kavo::lumo::lib::Renderer* abortOnRender = nullptr;
  // Leaves alpha blending and a scissor box on, as careless plug-ins do.
  bool leaveBlendingOn = false;
  // Leaves colour writes off (alpha still written).
  bool leaveWriteMaskOff = false;
  // Leaves this program current when not 0.
  unsigned leaveProgram = 0;
  // Leave reverse-subtract blending, both faces culled, a depth test that
  // never passes with writes off, and another texture unit active.
  bool leaveBlendEquation = false;
  bool leaveCulling = false;
  bool leaveDepthTest = false;
  // Called inside the render, after it is recorded.
  std::function<void()> duringRender;
  std::vector<EffectRenderCall> renders;

  int Render(kavo::project::EffectInstance* instance, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int hostValue,
             tagKavoTexture& source, tagKavoTexture& output, int width, int height, float renderScale,
             int resolutionMode, float pixelAspect, bool generated, float* m0, float* m1, float* m2, float* m3,
             float* m4, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8) override {
    EffectRenderCall call;
    call.instance = instance;
    call.hostValue = hostValue;
    call.source = source;
    call.output = output;
    call.width = width;
    call.height = height;
    call.renderScale = renderScale;
    call.resolutionMode = resolutionMode;
    call.pixelAspect = pixelAspect;
    call.generated = generated;
    const float* ms[5] = {m0, m1, m2, m3, m4};
    for (int k = 0; k < 5; ++k)
      for (int e = 0; e < 16; ++e) call.matrices[k][e] = ms[k] ? ms[k][e] : -1.0f;
    call.ints = {i0, i1, i2, i3, i4, i5, i6, i7, i8};
    renders.push_back(call);
    if (duringRender) duringRender();
    if (abortOnRender) abortOnRender->SetRenderAborted(true);
    if (draw == Draw::Fill) {
      FillTextureRect(output.name, 0, 0, output.contentWidth, output.contentHeight, colour);
    } else if (draw == Draw::Border) {
      // The frame in the effect's colour, the source inside it.
      FillTextureRect(output.name, 0, 0, output.contentWidth, output.contentHeight, colour);
      BlitTexture(source.name, source.contentWidth, source.contentHeight, output.name, growLeft, growBottom);
    }
    if (leaveBlendingOn) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 8, 8);
    }
    if (leaveWriteMaskOff) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (leaveProgram != 0) glUseProgram(leaveProgram);
    if (leaveBlendEquation) glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    if (leaveCulling) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT_AND_BACK);
    }
    if (leaveDepthTest) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_NEVER);
      glDepthMask(GL_FALSE);
      glActiveTexture(GL_TEXTURE3);
    }
    return renderResult;
  }
};

// A material whose content is `content` (made the surface's override
// canvas) and whose first list reads as `facts`.
class PictureMaterial : public kavo::lumo::lib::AbstractMaterial {
 public:
  PictureMaterial(int32_t kind, int32_t width, int32_t height, const kavo::lumo::lib::MaterialEffectList& effects,
                  int32_t cacheMode = 0)
      : AbstractMaterial(kind, width, height, 1.0f, 0.0f, 0.0f, 1000, 400, 25, 10, 50, 3, nullptr, effects, nullptr,
                         cacheMode, false, {}) {}

  kavo::lumo::lib::LayerListFacts facts;
  bool readable = true;
  kavo::lumo::lib::CanvasPtr content;
  int contentResult = 0;
  int contentRenders = 0;
  // Runs at the start of each content render.
  std::function<void()> onContent;
  int finishes = 0;
  int maskRuns = 0;
  // Claims to overwrite the whole active canvas (the clears before it are
  // then left out).
  bool overwrites = false;

  bool ContentOverwritesActiveCanvas(const kavo::lumo::lib::Renderer&) const override { return overwrites; }

  int32_t RenderContent(const std::shared_ptr<kavo::lumo::lib::Canvas>&,
                        const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                        const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer& renderer,
                        int32_t quality, float, const kavo::lumo::lib::LightDataMap&,
                        kavo::lumo::lib::RenderLookupTables&) override {
    ++contentRenders;
    if (onContent) onContent();
    if (contentResult != 0) return contentResult;
    if (content) {
      content->SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality);
      renderer.Surface()->SetOverrideCanvas(content);
    }
    return 0;
  }
  int32_t RenderDepth(const std::shared_ptr<kavo::lumo::lib::RenderLookupTables>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer&, int32_t, float,
                      std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
  int32_t ApplyMasks(kavo::lumo::lib::LayerStageRecord*, kavo::lumo::lib::Renderer&, int32_t) override {
    ++maskRuns;
    return 0;
  }
  void FinishContent(const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                     const std::shared_ptr<kavo::lumo::lib::Camera>&, float, kavo::lumo::lib::Renderer&) override {
    ++finishes;
  }

 protected:
  bool ListFacts(const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                 kavo::lumo::lib::LayerListFacts& out) const override {
    out = facts;
    return readable;
  }
};

}  // namespace pendrel::test
