/*
 * Draws one text box, either as laid-out glyphs through the font or as a built glyph mesh, with a
 * lit or unlit text program. DrawTextBox saves the blend state, calls BeginTextBoxTarget, clears
 * the target, and attaches depth for meshes when the frame buffer lacks it. It then sets matrices,
 * lights, fog and the fragment-shader module records, draws, and releases what it bound. Last, it
 * either restores the entry blend or calls FinishTextBoxTarget, which adds the scratch picture
 * back onto the real target. Begin and Finish must get the same draw and pass kinds, and Finish
 * must get the canvas and render buffer that Begin handed out.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/text/LitTextDraw.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphGeometryDraw.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "modules/lumo/lumolib/text/TextFragmentShaderData.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::lumo {

namespace {

using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
constexpr int32_t kTexturedColouredQuadProgram = 19;
constexpr int32_t kPoolExact = 2;

// Throws logic_error when the renderer lacks a surface or a shader state, so callers can
// dereference both afterwards.
lib::CanvasSurface& SurfaceOf(lib::Renderer& renderer) {
  if (!renderer.Surface() || !renderer.ShaderStateRef()) throw std::logic_error("text draw: no GL members");
  return *renderer.Surface();
}

// May return null; callers check the result before using it.
std::shared_ptr<zytl::gl::ZyRenderBuffer> MultisampleColour(lib::CanvasSurface& surface) {
  return surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0);
}

// The pool texture of a scratch target, the canvas texture bound again on
// unit 0 afterwards.
std::shared_ptr<lib::Canvas> ScratchCanvas(lib::Renderer& renderer, lib::Canvas& bound, int32_t width, int32_t height,
                                           uint32_t internalFormat) {
  // The pool call runs with unit 0 active and the bound canvas unbound, and the canvas is bound
  // again before returning, so unit 0 is left as the caller had it.
  glActiveTexture(GL_TEXTURE0);
  bound.UnbindTexture();
  auto canvas = lib::MakePooledCanvas(renderer.GetResourcePool().get(), width, height, internalFormat, kPoolExact,
                                      GL_RGBA, GL_UNSIGNED_BYTE);
  bound.BindTexture();
  return canvas;
}

// The first record of `kind`, or null.
const AbstractFragmentShaderData* FirstOfKind(const std::vector<std::shared_ptr<AbstractFragmentShaderData>>& list,
                                              int32_t kind) {
  // Null entries are skipped, and a later record of the same kind is never returned.
  for (const auto& data : list)
    if (data && data->kind == kind) return data.get();
  return nullptr;
}

// Used to normalise the view matrix columns for the environment rotation.
float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The glyph draws blend premultiplied colour over what the target holds.
struct BlendState {
  // The defaults match GL's initial blend state: disabled, GL_ONE, GL_ZERO.
  GLboolean enabled = GL_FALSE;
  GLint source = GL_ONE;
  GLint destination = GL_ZERO;
  // Only the RGB factors are read; Restore passes them to glBlendFunc, which sets them for both
  // colour and alpha.
  void Save() {
    enabled = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  }
  void Restore() const {
    if (enabled) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
  }
};

}  // namespace

// Three cases. A direct draw keeps the back canvas. A scratch draw in pass kind 3 puts a pooled
// render buffer in the multisample colour slot. Any other scratch draw attaches a pooled canvas in
// the back slot. The width and height outputs are the pixel size to draw into.
void BeginTextBoxTarget(lib::Renderer& renderer, int32_t drawKind, int32_t passKind, std::shared_ptr<lib::Canvas>& canvas,
                        std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, int32_t& width, int32_t& height) {
  lib::CanvasSurface& surface = SurfaceOf(renderer);
  lib::Canvas& target = *surface.BackCanvas();
  // Both outputs start null, so a direct draw hands Finish nothing to restore.
  canvas.reset();
  renderBuffer.reset();
  if (!DrawsThroughScratch(drawKind)) {
    // Here the multisample colour buffer is only reported; the width and height still come from
    // the back canvas's pixel size.
    if (passKind == 3) renderBuffer = MultisampleColour(surface);
    width = static_cast<int32_t>(target.pixelWidth);
    height = static_cast<int32_t>(target.pixelHeight);
    return;
  }
  if (passKind == 3) {
    renderBuffer = MultisampleColour(surface);
    // With no multisample colour buffer attached, the size and format come from the back canvas's
    // texture instead.
    const int32_t w = renderBuffer ? renderBuffer->width : target.Texture()->width;
    const int32_t h = renderBuffer ? renderBuffer->height : target.Texture()->height;
    const uint32_t format = renderBuffer ? renderBuffer->internalFormat : target.Texture()->internalFormat;
    glActiveTexture(GL_TEXTURE0);
    target.UnbindTexture();
    // The pool is called with unit 0 active and the target unbound, and the target is bound again
    // before the null check throws.
    auto scratch = renderer.GetRenderBuffer(static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode), format,
                                            w, h, kPoolExact);
    target.BindTexture();
    if (!scratch) throw std::runtime_error("text draw: no render buffer");
    // An existing colour buffer is swapped out at attachment 0 and kept in renderBuffer, so Finish
    // can begin multisampling on it again.
    if (renderBuffer) {
      zytl::gl::ZyFrameBuffer& fb = *surface.MultisampleFrameBuffer();
      fb.Bind(GL_FRAMEBUFFER);
      fb.Detach(GL_COLOR_ATTACHMENT0);
      fb.AttachRenderBuffer(scratch, GL_COLOR_ATTACHMENT0);
    } else {
      surface.BeginMultisample(scratch);
    }
    width = static_cast<int32_t>(target.pixelWidth);
    height = static_cast<int32_t>(target.pixelHeight);
    return;
  }
  auto scratch =
      ScratchCanvas(renderer, target, target.Texture()->width, target.Texture()->height, target.Texture()->internalFormat);
  // The logical size is the target's width and height; the outputs are the scratch canvas's pixel
  // size.
  scratch->SetSize(target.width, target.height, passKind);
  width = static_cast<int32_t>(scratch->pixelWidth);
  height = static_cast<int32_t>(scratch->pixelHeight);
  // The scratch texture takes the back slot; `canvas` now describes the
  // previous picture.
  surface.AttachCanvas(scratch);
  canvas = std::move(scratch);
}

// Does nothing unless the draw kind goes through a scratch target. In pass kind 3, it resolves the
// multisample scratch buffer into a pooled canvas and restores the saved colour buffer. It then
// draws that canvas as a full quad with GL_ONE, GL_ONE, so the picture is added onto the target.
// Every vertex colour channel is `weight`.
void FinishTextBoxTarget(lib::Renderer& renderer, int32_t drawKind, int32_t passKind,
                         const std::shared_ptr<lib::Canvas>& canvas,
                         const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, float weight) {
  if (!DrawsThroughScratch(drawKind)) return;
  lib::CanvasSurface& surface = SurfaceOf(renderer);
  lib::ShaderState& state = *renderer.ShaderStateRef();
  const float w = weight;
  if (passKind == 3) {
    // This is the scratch buffer Begin attached, not the one saved in renderBuffer.
    const auto drawn = MultisampleColour(surface);
    if (!drawn) throw std::logic_error("text draw: the multisample target is gone");
    lib::Canvas& target = *surface.BackCanvas();
    auto resolved = ScratchCanvas(renderer, target, drawn->width, drawn->height, drawn->internalFormat);
    resolved->SetSize(static_cast<uint32_t>(drawn->width), static_cast<uint32_t>(drawn->height), 3);
    // Both colour attachments are detached and both frame buffers and the surface unbound before
    // CopyFromRenderBuffer runs, which is given both frame buffers. The surface is then bound
    // again.
    surface.MultisampleFrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface.FrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface.MultisampleFrameBuffer()->Unbind();
    surface.FrameBuffer()->Unbind();
    surface.Detach(false);
    resolved->CopyFromRenderBuffer(drawn, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(), 3);
    surface.Bind();
    // When Begin found no colour buffer, it started multisampling on the scratch itself, and no
    // multisampling is restarted here.
    if (renderBuffer) surface.BeginMultisample(renderBuffer);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    resolved->BindTexture();
    const float x1 = static_cast<float>(resolved->width), y1 = static_cast<float>(resolved->height);
    // Texture coordinates run to the canvas's u and v extents rather than to 1.
    const float u = resolved->uExtent, v = resolved->vExtent;
    const Matrix4 matrix =
        zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(resolved->width), static_cast<int32_t>(resolved->height),
                                   static_cast<int32_t>(resolved->pixelWidth),
                                   static_cast<int32_t>(resolved->pixelHeight), 1.0f);
    glViewport(0, 0, static_cast<GLsizei>(resolved->pixelWidth), static_cast<GLsizei>(resolved->pixelHeight));
    state.UseTableProgram(kTexturedColouredQuadProgram, matrix, 0, 0);
    glEnable(GL_TEXTURE_2D);
    // Four vertices of eight floats in strip order: x, y, u, v, then r, g, b, a all set to w. For
    // an 800×600 canvas with u = 1, the second vertex is 800, 0, 1, 0, w, w, w, w.
    const float quad[32] = {0, 0, 0, 0, w, w, w, w, x1, 0,  u, 0, w, w, w, w,
                            0, y1, 0, v, w, w, w, w, x1, y1, u, v, w, w, w, w};
    zytl::gl::DrawColoredTexturedQuad(quad);
    glDisable(GL_TEXTURE_2D);
    resolved->UnbindTexture();
    // The back canvas goes back on unit 0 after the resolved texture is unbound.
    surface.BackCanvas()->BindTexture();
    state.Release();
    zytl::gl::GLCheckRuntimeErrors();
    return;
  }
  // A scratch draw outside pass kind 3 must have been handed its canvas by BeginTextBoxTarget.
  if (!canvas) throw std::logic_error("text draw: no scratch canvas to add");
  // Back slot again the previous picture; `canvas` the scratch one.
  surface.AttachCanvas(canvas);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glActiveTexture(GL_TEXTURE0);
  canvas->BindTexture();
  state.Release();
  lib::Canvas& target = *surface.BackCanvas();
  // The quad spans the target's logical size, which is also passed to DrawWithProgram, not its
  // pixel size.
  const float x1 = static_cast<float>(target.width), y1 = static_cast<float>(target.height);
  const float u = canvas->uExtent, v = canvas->vExtent;
  const float quad[32] = {0, 0, 0, 0, w, w, w, w, x1, 0,  u, 0, w, w, w, w,
                          0, y1, 0, v, w, w, w, w, x1, y1, u, v, w, w, w, w};
  target.DrawWithProgram(quad, 32, target.width, target.height, passKind, *state.ProgramTable(),
                         kTexturedColouredQuadProgram, false);
  canvas->UnbindTexture();
  zytl::gl::GLCheckRuntimeErrors();
}

// Built by litMaker_ on the first call that finds no program. Without a maker, the result stays
// empty and DrawTextBox throws.
const TextProgram& LumoTextData::LitProgram() {
  if (!lit_.program && litMaker_) lit_ = litMaker_();
  return lit_;
}

// Throws invalid_argument without a renderer or geometry. An aborted render returns before any GL
// state is touched.
void LumoTextData::DrawTextBox(const TextBoxDrawRequest& r) {
  if (!r.renderer || !r.geometry) throw std::invalid_argument("DrawTextBox: no renderer or geometry");
  lib::Renderer& renderer = *r.renderer;
  if (renderer.IsRenderAborted()) return;
  lib::CanvasSurface& surface = SurfaceOf(renderer);
  lib::ShaderState& state = *renderer.ShaderStateRef();
  const lib::RendererSettings& settings = renderer.Settings();
  const bool linear = settings.linearColor;
  const bool scratch = DrawsThroughScratch(r.drawKind);

  // Saved before the target is set up, but restored only on the direct path. A scratch draw ends
  // with the additive blend left by Finish.
  BlendState entryBlend;
  entryBlend.Save();

  std::shared_ptr<lib::Canvas> savedCanvas;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> savedBuffer;
  int32_t width = 0, height = 0;
  BeginTextBoxTarget(renderer, r.drawKind, r.passKind, savedCanvas, savedBuffer, width, height);
  // A reused scratch target still holds its last picture: clear it with
  // blending off (a scratch add leaves GL_ONE, GL_ONE on).
  if (scratch) glDisable(GL_BLEND);
  // On a direct draw, this clear runs with blending as the caller left it.
  lib::DrawQuadWithProgram(0.0f, 0.0f, width, height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, width, height);

  // Built meshes are drawn with depth among their own triangles.
  const bool built = r.geometry->built != 0;
  // Depth is made only when the chosen frame buffer has none. Pass kind 3 gets a depth render
  // buffer matching the colour buffer's size and mode; other passes get a depth texture the size
  // of the back canvas texture. Otherwise no depth test runs.
  std::shared_ptr<zytl::gl::ZyRenderBuffer> depthBuffer;
  std::shared_ptr<zytl::gl::ZyTexture> depthTexture;
  if (built) {
    if (r.passKind == 3) {
      zytl::gl::ZyFrameBuffer& fb = *surface.MultisampleFrameBuffer();
      if (!fb.RenderBufferAt(GL_DEPTH_ATTACHMENT)) {
        const auto colour = fb.RenderBufferAt(GL_COLOR_ATTACHMENT0);
        if (colour) {
          depthBuffer = renderer.GetResourcePool()->GetRenderBuffer(colour->width, colour->height,
                                                                    GL_DEPTH_COMPONENT32F, colour->mode, kPoolExact);
        }
      }
    } else if (!surface.FrameBuffer()->TextureAt(GL_DEPTH_ATTACHMENT)) {
      lib::Canvas& target = *surface.BackCanvas();
      glActiveTexture(GL_TEXTURE0);
      target.UnbindTexture();
      depthTexture = renderer.GetResourcePool()->GetTexture(target.Texture()->width, target.Texture()->height,
                                                            GL_DEPTH_COMPONENT32F, kPoolExact, GL_DEPTH_COMPONENT,
                                                            GL_FLOAT, 0, nullptr);
      target.BindTexture();
    }
  }

  // An empty light range, such as firstLight 0 and lastLight -1, means no lights. Built meshes
  // still take the lit program.
  const bool hasLights = r.lastLight >= r.firstLight;
  const bool useLit = hasLights || built;
  const TextProgram& program = useLit ? LitProgram() : UnlitProgram();
  if (!program.program) throw std::logic_error("DrawTextBox: no text program");
  const TextProgramLocations& loc = program.locations;
  state.UseProgram(program.program);
  // The product is projection × view, in that order.
  const Matrix4 viewProjection = r.projection * r.view;
  glUniformMatrix4fv(loc.viewProjection, 1, GL_FALSE, viewProjection.Data());
  glUniformMatrix4fv(loc.view, 1, GL_FALSE, r.view.Data());
  if (loc.clipFlag > 0) glUniform1i(loc.clipFlag, 0);

  // Lights, lit program only: reset, then this pass's lights.
  bool lightsSet = false;
  lib::ShadowMapBindingList bindings;
  uint32_t unit = GL_TEXTURE2;
  const lib::MaterialProperties plainMaterial;
  const lib::MaterialProperties& material = r.material ? *r.material : plainMaterial;
  if (useLit) {
    if (!lighting_) throw std::logic_error("DrawTextBox: the lit program has no lighting shader");
    const Matrix4 identity;
    // The empty light list and the range 0 to -1 go through every light slot up to MaxLights.
    lighting_->SetLights(linear, lighting_->MaxLights(), *program.program, program.lightLocations, identity,
                         r.viewport, nullptr, GL_TEXTURE0, lib::LightDataList{}, lib::ShadowLightRange{0, -1}, 0);
    if (material.NeedsLighting()) {
      static const lib::AlphaShadowMapTable kNoShadowMaps;
      const lib::AlphaShadowMapTable& maps = r.lookup ? r.lookup->shadowMaps : kNoShadowMaps;
      lighting_->SetLightsAndShadowMaps(linear, lighting_->MaxLights(), *program.program, program.lightLocations,
                                        r.view, r.viewport, r.lightCanvas ? r.lightCanvas->Texture() : nullptr,
                                        GL_TEXTURE1, r.lights, r.firstLight, r.lastLight, maps, bindings, 0);
      // Emission is light of the text's own: only the pass that ends at the
      // last light adds it, or every earlier pass would count it again.
      lib::MaterialProperties passMaterial = material;
      // With three lights, the pass ending at light 1 gets a black emission, while the pass ending
      // at light 2 keeps the material's own.
      if (r.lastLight != static_cast<int32_t>(r.lights.size()) - 1)
        passMaterial.emissiveColor = kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false);
      lighting_->SetLightMatrices(linear, *program.program, program.materialLocations, passMaterial,
                                  r.option4 ? 1 : 0, r.option5 ? 1 : 0);
      lib::BindShadowMapTextures(bindings);
      lightsSet = true;
      // The last binding's unit is GL_TEXTURE0 + offset; the next one is free.
      if (!bindings.empty()) unit = GL_TEXTURE0 + static_cast<uint32_t>(bindings.back().unitOffset) + 1;
    }
  }

  // Fog, both programs.
  const lib::Fog* fog = r.fog;
  // The fourth component is falloff + 1 when fog is on, so falloff 0 sends 1 and a value of 0
  // means no fog.
  if (loc.fog != -1) {
    glUniform4f(loc.fog, fog ? fog->density : 0.0f, fog ? fog->nearDistance : 0.0f, fog ? fog->farDistance : 0.0f,
                fog && fog->enabled ? static_cast<float>(fog->falloff) + 1.0f : 0.0f);
  }
  if (loc.fogColour != -1) {
    glUniform4f(loc.fogColour, fog ? fog->color.R(linear) : 0.0f, fog ? fog->color.G(linear) : 0.0f,
                fog ? fog->color.B(linear) : 0.0f, fog ? fog->color.A() : 0.0f);
  }

  // Occlusion and reflections belong to the pass that ends at the last light.
  const bool finalPass = !lightsSet || r.lastLight == static_cast<int32_t>(r.lights.size()) - 1;

  // One record of each kind is always pushed; its enabled flag decides whether it takes effect.
  std::vector<std::shared_ptr<AbstractFragmentShaderData>> shaderData;
  {
    auto ao = std::make_shared<AmbientOcclusionFragmentShaderData>();
    if (r.lookup && r.lookup->occlusionMaps) ao->map = r.lookup->occlusionMaps->FindMap(r.layerKey);
    ao->enabled = finalPass && ao->map;
    if (ao->map && ao->map->Texture()) {
      ao->mapWidth = ao->map->Texture()->width;
      ao->mapHeight = ao->map->Texture()->height;
    }
    ao->projection = r.projection;
    ao->textureUnit = unit;
    shaderData.push_back(ao);
  }
  {
    auto reflection = std::make_shared<PlanarReflectionFragmentShaderData>();
    // A planar map is only looked up in render pass 1, and it is wrapped in a canvas sized to its
    // texture at the current quality.
    if (settings.RenderPass() == 1 && r.lookup && r.lookup->reflectionMaps) {
      if (const auto planar = r.lookup->reflectionMaps->FindPlanarMap(r.layerKey); planar && planar->texture) {
        reflection->reflection = std::make_shared<lib::Canvas>(planar->texture);
        reflection->reflection->SetSize(static_cast<uint32_t>(planar->texture->Width()),
                                        static_cast<uint32_t>(planar->texture->Height()), settings.qualityIndex);
      }
    }
    reflection->enabled = finalPass && reflection->reflection;
    if (reflection->reflection && reflection->reflection->Texture()) {
      reflection->mapWidth = reflection->reflection->Texture()->width;
      reflection->mapHeight = reflection->reflection->Texture()->height;
    }
    reflection->projection = r.projection;
    reflection->textureUnit = unit + 1;
    reflection->specularReflectivity = material.specularReflectivity;
    reflection->quality = settings.qualityIndex;
    shaderData.push_back(reflection);
  }
  {
    auto clipping = std::make_shared<PlanarClippingFragmentShaderData>();
    const auto& mirror = renderer.CurrentMirrorSource();
    // The mirror plane moves into eye space. Example: point (0,0,-5), normal (0,0,1) gives -p·n =
    // 5 > 0, so the normal becomes (0,0,-1).
    if (settings.RenderPass() == 3 && mirror) {
      clipping->enabled = true;
      const auto p = r.view.TransformPoint({mirror->point.x, mirror->point.y, mirror->point.z});
      zytl::matl::ZyVector<3, float> n{mirror->normal.x, mirror->normal.y, mirror->normal.z};
      r.view.TransformDirection(n);
      // Facing the eye (at the origin): flip, so the kept side is the far one.
      if (-p.x * n.x - p.y * n.y - p.z * n.z > 0.0f) n = {-n.x, -n.y, -n.z};
      clipping->point[0] = p.x;
      clipping->point[1] = p.y;
      clipping->point[2] = p.z;
      clipping->normal[0] = n.x;
      clipping->normal[1] = n.y;
      clipping->normal[2] = n.z;
    }
    shaderData.push_back(clipping);
  }
  {
    auto environment = std::make_shared<EnvironmentMapFragmentShaderData>();
    const auto& data = r.lookup ? r.lookup->environmentMap : nullptr;
    const bool hasMap = data && data->sphericalCanvas;
    environment->enabled = hasMap && finalPass;
    environment->textureUnit = unit + 2;
    environment->environment = data;
    environment->specularReflectivity = material.specularReflectivity;
    environment->diffuseReflectivity = material.diffuseReflectivity;
    environment->quality = settings.qualityIndex;
    // The first three view columns are normalised unless all three parts are under 1e-5. A uniform
    // scale of 2 gives columns (2,0,0)… normalised to identity, and these are stored as rows.
    if (hasMap) {
      float c[3][3];
      for (int k = 0; k < 3; ++k) {
        float x = r.view(0, k), y = r.view(1, k), z = r.view(2, k);
        if (!(std::fabs(x) < 1e-5f && std::fabs(y) < 1e-5f && std::fabs(z) < 1e-5f)) {
          const float length = Length3(x, y, z);
          x /= length;
          y /= length;
          z /= length;
        }
        c[k][0] = x;
        c[k][1] = y;
        c[k][2] = z;
      }
      const float rotation[9] = {c[0][0], c[1][0], c[2][0], c[0][1], c[1][1], c[2][1], c[0][2], c[1][2], c[2][2]};
      std::copy(rotation, rotation + 9, environment->rotation);
    }
    shaderData.push_back(environment);
  }

  // Each module gets the first record of its kind and applies it here. The same record is released
  // after the draw.
  for (const auto& module : program.modules) {
    if (!module) continue;
    if (const auto* data = FirstOfKind(shaderData, module->Kind())) module->Apply(*program.program, *data);
  }

  // Glyphs and meshes blend premultiplied over the cleared target.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (built) {
    if (useLit && loc.mode != -1) glUniform1i(loc.mode, 0);
    // Pass kind 3 uses the multisample frame buffer, others the main one. The pooled depth is
    // detached after the draw, so it is not left attached.
    zytl::gl::ZyFrameBuffer& fb = r.passKind == 3 ? *surface.MultisampleFrameBuffer() : *surface.FrameBuffer();
    const bool attached = depthBuffer || depthTexture;
    if (depthBuffer) fb.AttachRenderBuffer(depthBuffer, GL_DEPTH_ATTACHMENT);
    if (depthTexture) fb.AttachTexture(depthTexture, GL_DEPTH_ATTACHMENT);
    if (attached) {
      glEnable(GL_DEPTH_TEST);
      glClearDepth(1.0);
      glDepthFunc(GL_LEQUAL);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    lib::DrawGlyphGeometry(linear, *r.geometry, r.view, loc.normal, loc.model, loc.colour, r.model, 1.0f);
    if (attached) {
      fb.Detach(GL_DEPTH_ATTACHMENT);
      glDisable(GL_DEPTH_TEST);
    }
  } else {
    // The mode uniform is 0 for built meshes and 1 for laid-out glyphs, and is only set on the lit
    // program.
    if (useLit && loc.mode != -1) glUniform1i(loc.mode, 1);
    if (r.box && font_) {
      Matrix4 boxMatrix;
      // Frame boxes translate by their minimum corner; other modes use the identity.
      if (r.box->Mode() == project::TextBoxFrame) boxMatrix.Translate(r.box->MinX(), r.box->MinY(), 0.0f);
      font_->DrawTextBoxLayout(linear, r.streamBuffer, nullptr, r.view, loc.normal, loc.model, loc.colour, loc.clipFlag,
                               loc.clipBox, boxMatrix, r.model, r.box, r.behaviours, 1.0f, r.layerTime, r.time);
    }
  }

  for (const auto& module : program.modules) {
    if (!module) continue;
    if (const auto* data = FirstOfKind(shaderData, module->Kind())) module->Release(*program.program, *data);
  }
  // Shadow textures are unbound only when SetLightsAndShadowMaps bound them.
  if (lightsSet) lib::UnbindShadowMapTextures(bindings);
  state.Release();
  glFlush();
  zytl::gl::GLCheckRuntimeErrors();

  // Finish composites the scratch picture and leaves additive blending on; the direct path returns
  // the entry blend instead.
  if (scratch) {
    FinishTextBoxTarget(renderer, r.drawKind, r.passKind, savedCanvas, savedBuffer, r.weight);
  } else {
    entryBlend.Restore();
  }
}

}  // namespace kavo::lumo
