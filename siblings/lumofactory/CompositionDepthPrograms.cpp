/*
 * Renders the composition's depth into an offscreen frame buffer and builds the flat depth program
 * that draws it. BeginTarget uses multisampled render buffers when the renderer's quality index is
 * 3 and textures otherwise. It takes them from the renderer's resource pool at the size last given
 * to SetTargetSize, attaches them and sets the depth state. EndTarget detaches them and goes back
 * to the default frame buffer. The flat depth program discards fragments outside the picture or
 * too transparent, so only covered pixels write depth.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/CompositionDepthPrograms.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

// A renderer qualityIndex equal to this makes BeginTarget use multisampled render buffers instead
// of textures.
constexpr int32_t kQualityMultisampled = 3;

// The bits of in_TexMode.x are read as an integer: when they are nonzero the vertex colour's alpha
// scales the coverage test, otherwise the opacity is 1.
const char* const kVertexShader = R"(#version 330 compatibility
uniform mat4 clipMatrix;
in vec3 in_Position;
in vec2 in_TexCoord;
in vec2 in_TexMode;
in vec4 in_TexColor;
out vec2 texCoord;
out float opacity;
void main() {
  texCoord = in_TexCoord;
  opacity = floatBitsToInt(in_TexMode.x) != 0 ? in_TexColor.a : 1.0;
  gl_Position = clipMatrix * vec4(in_Position, 1.0);
}
)";

// ALPHA_THRESHOLD is not defined in this source; MakeDepthOutputProgram inserts it. Example: with
// textureSize 512x512 and pictureSize 384x256 the limit is (0.75, 0.5), so a texCoord of (0.8,
// 0.2) is discarded. A zero texture size makes the limit 1.
const char* const kFragmentShader = R"(#version 330 compatibility
uniform sampler2D textureMap;
uniform vec2 textureSize;
uniform vec2 pictureSize;
in vec2 texCoord;
in float opacity;
out vec4 fragColour;
void main() {
  // Texels outside the picture's part of the texture are not the layer's.
  vec2 limit = textureSize.x > 0.0 && textureSize.y > 0.0 ? pictureSize / textureSize : vec2(1.0);
  if (any(greaterThan(texCoord, limit)) || any(lessThan(texCoord, vec2(0.0)))) discard;
  if (texture(textureMap, texCoord).a * opacity < ALPHA_THRESHOLD) discard;
  fragColour = vec4(1.0);
}
)";

}  // namespace

LumoCompositionDepthPass::LumoCompositionDepthPass() = default;
LumoCompositionDepthPass::~LumoCompositionDepthPass() = default;

// Sizes of 0 or less become 1. The new size takes effect at the next BeginTarget, when MakeBuffers
// finds that the held buffers differ from it.
void LumoCompositionDepthPass::SetTargetSize(int32_t width, int32_t height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void LumoCompositionDepthPass::MakeBuffers(lib::Renderer& renderer, bool multisample) {
  lib::ResourcePool* pool = renderer.GetResourcePool().get();
  if (!pool) throw std::logic_error("Composition depth: the renderer has no resource pool");
  // Only the depth buffer of the chosen kind is compared. After a switch between multisample and
  // textures that pointer is null, so new buffers are taken.
  const bool sized = multisample ? depthRenderBuffer_ && depthRenderBuffer_->width == width_ &&
                                       depthRenderBuffer_->height == height_
                                 : depthTexture_ && depthTexture_->width == width_ && depthTexture_->height == height_;
  if (sized) return;
  // All four buffers are dropped first, so a mode switch also lets go of the buffers of the other
  // kind.
  ReleaseBuffers();
  if (multisample) {
    // A sample mode setting of 0 or less is raised to 1.
    const uint32_t mode = static_cast<uint32_t>(std::max(renderer.Settings().renderBufferSampleMode, 1));
    colourRenderBuffer_ = pool->GetRenderBuffer(width_, height_, GL_RGBA8, mode, lib::SizeMode_Exact);
    depthRenderBuffer_ = pool->GetRenderBuffer(width_, height_, GL_DEPTH_COMPONENT32F, mode, lib::SizeMode_Exact);
    if (!colourRenderBuffer_ || !depthRenderBuffer_)
      throw std::runtime_error("Composition depth: no render buffers of the target's size");
  } else {
    colourTexture_ = lib::TakePooledTexture(pool, width_, height_, GL_RGBA8, lib::SizeMode_Exact, GL_RGBA,
                                            GL_UNSIGNED_BYTE);
    depthTexture_ = lib::TakePooledTexture(pool, width_, height_, GL_DEPTH_COMPONENT32F, lib::SizeMode_Exact,
                                           GL_DEPTH_COMPONENT, GL_FLOAT);
    if (!colourTexture_ || !depthTexture_)
      throw std::runtime_error("Composition depth: no textures of the target's size");
  }
}

// Call SetTargetSize first. Otherwise the target is 1x1. A missing resource pool or failed
// allocation throws from MakeBuffers before any GL state changes.
void LumoCompositionDepthPass::BeginTarget(lib::Renderer& renderer, bool clear) {
  const bool multisample = renderer.Settings().qualityIndex == kQualityMultisampled;
  MakeBuffers(renderer, multisample);
  // The frame buffer object is created once and reused. Only its attachments change between calls.
  if (!frameBuffer_) frameBuffer_ = lib::MakeFrameBuffer();
  frameBuffer_->Bind(GL_FRAMEBUFFER);
  if (multisample) {
    frameBuffer_->AttachRenderBuffer(colourRenderBuffer_, GL_COLOR_ATTACHMENT0);
    frameBuffer_->AttachRenderBuffer(depthRenderBuffer_, GL_DEPTH_ATTACHMENT);
  } else {
    frameBuffer_->AttachTexture(colourTexture_, GL_COLOR_ATTACHMENT0);
    frameBuffer_->AttachTexture(depthTexture_, GL_DEPTH_ATTACHMENT);
  }
  glViewport(0, 0, width_, height_);
  glEnable(GL_DEPTH_TEST);
  // LEQUAL lets a fragment at exactly the stored depth pass, so equal-depth geometry still draws.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  // With clear false the depth from earlier drawing is kept and added to. With clear true depth is
  // reset to the far value 1.0 and colour to transparent black.
  if (clear) {
    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  }
  GLCheckRuntimeErrors();
}

// Depth testing is turned off and the frame buffer's attachments are detached, so the pooled
// buffers stay readable through MultisampleDepth and DepthTexture but are no longer bound. The
// default frame buffer 0 is bound even when no frame buffer was ever made.
void LumoCompositionDepthPass::EndTarget(lib::Renderer&) {
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (frameBuffer_) {
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    frameBuffer_->Detach(GL_DEPTH_ATTACHMENT);
    frameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
    frameBuffer_->Unbind();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
}

// Geometry of the 3D materials sets its own matrices; the view needs nothing
// of the target.
void LumoCompositionDepthPass::BeginView(lib::Renderer&, const lib::Camera&) {}
void LumoCompositionDepthPass::EndView(lib::Renderer&) {}

// Afterwards MultisampleDepth and DepthTexture return null until the next BeginTarget. The frame
// buffer object itself is kept.
void LumoCompositionDepthPass::ReleaseBuffers() {
  depthRenderBuffer_.reset();
  colourRenderBuffer_.reset();
  depthTexture_.reset();
  colourTexture_.reset();
}

lib::DepthOutputProgram MakeDepthOutputProgram() {
  // std::to_string writes the float with six decimals, for example "0.500000".
  const std::string threshold = "#define ALPHA_THRESHOLD " + std::to_string(kFlatDepthAlphaThreshold) + "\n";
  std::string fragment = kFragmentShader;
  // The define goes right after the first newline, behind the #version line, because #version has
  // to come first in a GLSL source.
  fragment.insert(fragment.find('\n') + 1, threshold);
  lib::DepthOutputProgram p;
  p.program = std::make_shared<zytl::gl::ZyShaderProgram>(kVertexShader, fragment, false);
  const GLuint name = p.program->Name();
  // Attribute locations only take effect when they are bound before Link.
  glBindAttribLocation(name, 0, "in_Position");
  glBindAttribLocation(name, 8, "in_TexCoord");
  glBindAttribLocation(name, 9, "in_TexMode");
  glBindAttribLocation(name, 3, "in_TexColor");
  p.program->Link(false);
  // The locations are read after linking. Any name the linked program does not use gives -1.
  p.clipMatrixLocation = glGetUniformLocation(name, "clipMatrix");
  p.samplerLocation = glGetUniformLocation(name, "textureMap");
  p.textureSizeLocation = glGetUniformLocation(name, "textureSize");
  p.pictureSizeLocation = glGetUniformLocation(name, "pictureSize");
  GLCheckRuntimeErrors();
  return p;
}

}  // namespace kavo::lumo
