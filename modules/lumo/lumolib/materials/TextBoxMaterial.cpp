/*
 * Renders a text box layer as a material. The constructor may pass the laid-out glyph geometry
 * through each enabled geometry plugin in turn. RenderContent then draws the text into the
 * surface's back canvas, optionally with separate lighting passes and weighted motion-blur
 * samples, and swaps that canvas in. Draw2D, Draw3D and DrawPrimitive composite the result.
 * DrawText draws the glyphs straight into shadow and position/normal passes. The box, composition
 * and effect lists are held weakly in data_ and locked per use. Sample loops change the request's
 * model and times and restore them before returning.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/TextBoxMaterial.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/LitListDraw.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/text/LitTextDraw.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "sdk/kavo/KavoMessageRecords.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

constexpr int32_t kCapsFirstFeature = 0x20000;
constexpr int32_t kPerCharacterFeature = 0x400;
constexpr int32_t kPoolExact = 2;
constexpr int32_t kTextBoxCopyProgram = 3;

// Copies the shared list into weak pointers. Later readers lock each one and skip instances that
// have expired.
std::vector<std::weak_ptr<project::EffectInstance>> Weak(const MaterialEffectList& list) {
  return {list.begin(), list.end()};
}

// Only plain RGBA and RGBA8 count; float formats keep drawing straight into the surface.
bool IsEightBit(uint32_t format) { return format == GL_RGBA || format == GL_RGBA8; }

// Takes the matrix by value and zeroes entry (2, 3) only for flat lists. Other list types get it
// back unchanged.
Matrix4 FlatZ(Matrix4 m, const TriangleList& list) {
  if (list.Type() == TriangleListType_Flat) m(2, 3) = 0.0f;
  return m;
}

// The shadow-caster and position/normal programs take world-space vertices
// through their `eyeMatrix` (the casters also `clipEyeMatrix`) and have no
// model matrix; glyphs come in the text's own space, so each draw folds its
// transform into those matrices. The pass's values come back afterwards.
class PassPlacement {
 public:
  // With no program given, the currently bound one is used. glUniform calls act on the current
  // program, so uniforms are read only when the chosen program is the bound one. Otherwise both
  // locations stay -1 and Place does nothing.
  explicit PassPlacement(const std::shared_ptr<zytl::gl::ZyShaderProgram>& program) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    program_ = program ? program->Name() : static_cast<GLuint>(current);
    if (program_ == 0 || static_cast<GLuint>(current) != program_) return;
    eye_ = glGetUniformLocation(program_, "eyeMatrix");
    clip_ = glGetUniformLocation(program_, "clipEyeMatrix");
    // The base values are read once, so repeated Place calls multiply from the originals rather
    // than compounding.
    if (eye_ != -1) glGetUniformfv(program_, eye_, eyeBase_.Data());
    if (clip_ != -1) glGetUniformfv(program_, clip_, clipBase_.Data());
  }
  // Restores the pass's matrices only if Place wrote over them. This also covers early returns in
  // DrawText.
  ~PassPlacement() {
    if (!placed_) return;
    if (eye_ != -1) glUniformMatrix4fv(eye_, 1, GL_FALSE, eyeBase_.Data());
    if (clip_ != -1) glUniformMatrix4fv(clip_, 1, GL_FALSE, clipBase_.Data());
  }
  PassPlacement(const PassPlacement&) = delete;
  PassPlacement& operator=(const PassPlacement&) = delete;

  // Each call computes base * transform. For example, two calls with T1 and then T2 leave eyeBase_
  // * T2 in place, not eyeBase_ * T1 * T2.
  void Place(const Matrix4& transform) {
    if (eye_ == -1 && clip_ == -1) return;
    placed_ = true;
    if (eye_ != -1) glUniformMatrix4fv(eye_, 1, GL_FALSE, (eyeBase_ * transform).Data());
    if (clip_ != -1) glUniformMatrix4fv(clip_, 1, GL_FALSE, (clipBase_ * transform).Data());
  }

 private:
  GLuint program_ = 0;
  // -1 means the uniform is absent or was never looked up.
  GLint eye_ = -1, clip_ = -1;
  Matrix4 eyeBase_, clipBase_;
  // Set by Place, so the destructor writes only when something changed.
  bool placed_ = false;
};

// The samples' adds leave (GL_ONE, GL_ONE) blending on; left on, the next
// "clear" quad of a reused target adds nothing and its old picture stays
// under the new one.
void RestBlend() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
}

// Whether an enabled behaviour needs its characters drawn one by one.
bool NeedsPerCharacterSamples(const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours) {
  // Disabled or expired instances are ignored. The first plugin whose required features include
  // the per-character bit decides the answer.
  for (const auto& weak : behaviours) {
    const auto instance = weak.lock();
    if (!instance || !instance->IsEnabled()) continue;
    const auto plugin = instance->Plugin();
    if (plugin && (plugin->RequiredFeatures() & kPerCharacterFeature) != 0) return true;
  }
  return false;
}

}  // namespace

// The material's size and offset come from the box's width, height and minimum corner, with sizes
// truncated to int. A null box gives zeros. The glyph geometry is built here only when some
// geometry effect is enabled and both renderer and box exist.
TextBoxMaterial::TextBoxMaterial(const std::shared_ptr<project::CompositionAsset>& composition,
                                 const std::shared_ptr<project::TextBox>& box, Renderer* renderer,
                                 int32_t compositionTime, int32_t layerTime, int32_t frame, int32_t layerFrame,
                                 int32_t layerFrameCount, int32_t blendMode, std::shared_ptr<MaskDataList> masks,
                                 const MaterialEffectList& effects, const MaterialEffectList& geometryEffects,
                                 const MaterialEffectList& behaviourEffects, NestingChain nesting, int32_t cacheMode)
    : AbstractMaterial(MaterialKind_TextBox, box ? static_cast<int32_t>(box->Width()) : 0,
                       box ? static_cast<int32_t>(box->Height()) : 0, 1.0f, box ? box->MinX() : 0.0f,
                       box ? box->MinY() : 0.0f, compositionTime, layerTime, frame, layerFrame, layerFrameCount,
                       blendMode, std::move(masks), effects, nullptr, cacheMode, false, std::move(nesting)),
      data_(std::make_unique<TextBoxMaterialData>()) {
  data_->composition = composition;
  data_->textBox = box;
  data_->geometryEffects = Weak(geometryEffects);
  data_->behaviourEffects = Weak(behaviourEffects);
  // Null entries and disabled effects do not count.
  const bool anyEnabled = std::any_of(geometryEffects.begin(), geometryEffects.end(),
                                      [](const auto& e) { return e && e->IsEnabled(); });
  if (!anyEnabled || !renderer || !box) return;

  TextBoxGeometry working;
  // The starting geometry is laid out with the behaviours at this layer and composition time.
  BuildTextBoxGeometry(working, *renderer, box, data_->behaviourEffects, layerTime, compositionTime);
  bool produced = false;
  // The plugins chain. Each enabled geometry plugin receives the geometry produced by the last
  // plugin that built something. A plugin that leaves result.built false does not change what the
  // next one sees.
  for (const auto& instance : geometryEffects) {
    if (!instance || !instance->IsEnabled()) continue;
    const auto plugin = std::dynamic_pointer_cast<project::AbstractPluginGeometry>(instance->Plugin());
    if (!plugin) continue;
    // Caps are tessellated before the native view is made, for plugins that ask for it.
    if ((plugin->RequiredFeatures() & kCapsFirstFeature) != 0) TessellateCaps(working);
    // The old native view is dropped and rebuilt, so the record reflects the current working
    // geometry, including newly added caps.
    working.DropNativeView();
    const std::shared_ptr<tagKavoGeometryMC> record = working.BuildNativeView();
    TextBoxGeometry result;
    {
      PluginGeometryCall call(record.get(), &result);
      record->time = compositionTime;
      record->layerTime = layerTime;
      record->frame = frame;
      record->layerFrame = layerFrame;
      record->layerFrameCount = layerFrameCount;
      plugin->ProcessGeometry(instance.get(), record.get());
    }
    if (result.built) {
      // The plugin's output keeps the materials of the geometry it was given.
      result.materials = working.materials;
      working = std::move(result);
      produced = true;
    }
  }
  // Only plugin-built geometry is stored. Without it, data_->geometry stays unbuilt and
  // HasGlyphLists reports glyph lists while the box lives.
  if (produced) {
    TessellateCaps(working);
    working.DropNativeView();
    data_->geometry = std::move(working);
  }
}

TextBoxMaterial::~TextBoxMaterial() = default;

// Starts from the box rectangle (MinX, MinY) to (MinX + Width, MinY + Height). With a font, the
// layout refines the corners, and point-mode boxes get the laid-out bounds written back into the
// box. A null box yields all zeros.
void TextBoxMaterial::TextCorners(const std::shared_ptr<project::TextBox>& box, FreeTypeFont* font, float& minX,
                                  float& minY, float& maxX, float& maxY) {
  minX = minY = maxX = maxY = 0.0f;
  if (!box) return;
  zytl::matl::ZyPoint<2, float> lo{box->MinX(), box->MinY()};
  zytl::matl::ZyPoint<2, float> hi{box->MinX() + box->Width(), box->MinY() + box->Height()};
  if (font) {
    TextBoxLayout(*font, box, nullptr).TextCorners(*box, lo, hi);
    if (box->Mode() == project::TextBoxPoint) box->SetLaidOutBounds(lo.x, lo.y, hi.x, hi.y);
  }
  minX = lo.x;
  minY = lo.y;
  maxX = hi.x;
  maxY = hi.y;
}

// The text is centred first and then placed as the list's geometry places the layer.
Matrix4 TextBoxMaterial::TextModelMatrix(const TriangleList& list, const std::shared_ptr<project::TextBox>& box,
                                         FreeTypeFont* font) {
  return list.Geometry().PlacementMatrix() * TextToLayer(box, font);
}

// Moves the centre of the text's corners to the origin. For example, corners (10, 20) and (110,
// 60) give a centre of (60, 40), so the translation is (-60, -40, 0).
Matrix4 TextBoxMaterial::TextToLayer(const std::shared_ptr<project::TextBox>& box, FreeTypeFont* font) {
  Matrix4 m;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  TextCorners(box, font, x0, y0, x1, y1);
  m.Translate(-0.5f * (x0 + x1), -0.5f * (y0 + y1), 0.0f);
  return m;
}

// Returns 2 when the render is aborted or the surface, shader state, text data or destination is
// missing. Returns 0 once the drawn canvas has been swapped in and the sizes updated.
int32_t TextBoxMaterial::RenderContent(const std::shared_ptr<Canvas>& destination,
                                       const std::shared_ptr<TriangleList>& firstList,
                                       const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                       float pixelAspect, const LightDataMap& groupRecord,
                                       RenderLookupTables& lookup) {
  if (renderer.IsRenderAborted()) return 2;
  const auto& textData = renderer.TextData();
  if (!renderer.Surface() || !renderer.ShaderStateRef() || !textData || !destination) return 2;
  const Matrix4 layerMatrix = firstList ? firstList->Geometry().LayerMatrix() : Matrix4();
  ResetToOriginalSize(renderer, layerMatrix);
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  const int32_t bits = surface.BitsPerChannel();
  // Multisampling is used only at quality 3. It is also skipped at bit depths 1001 and 1002 when
  // the renderer lacks the matching half-float or float multisample support.
  const bool multisample = quality == 3 && !(bits == 1001 && !renderer.SupportsHalfFloatMultisample()) &&
                           !(bits == 1002 && !renderer.SupportsFloatMultisample());
  const uint32_t w = destination->Width(), h = destination->Height();
  // The drawable area is capped by the settings' maximum size. For example, a 5000-wide
  // destination with a 4096 limit gives 4096.
  const int32_t limitW = std::min<int32_t>(settings.MaxWidth(), static_cast<int32_t>(w));
  const int32_t limitH = std::min<int32_t>(settings.MaxHeight(), static_cast<int32_t>(h));
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  // Blur needs both the list's own option and the renderer's motion blur enabled.
  const bool blurred = firstList && firstList->Options().motionBlur != 0 && blur.IsEnabled();

  // Motion-blur samples of an 8-bit surface add up in half float.
  std::shared_ptr<Canvas> accumulation;
  // While the pooled accumulation canvas is made, the active canvas's texture is unbound from unit
  // 0, then bound again. The canvas is at least 1×1.
  if (blurred && IsEightBit(surface.BackCanvas()->Texture()->internalFormat)) {
    const CanvasPtr& active = surface.ActiveCanvas();
    glActiveTexture(GL_TEXTURE0);
    active->UnbindTexture();
    accumulation = MakePooledCanvas(renderer.GetResourcePool().get(), std::max(limitW, 1), std::max(limitH, 1),
                                    GL_RGBA16F, kPoolExact, GL_RGBA, GL_UNSIGNED_BYTE);
    active->BindTexture();
    accumulation->SetSize(surface.BackCanvas()->width, surface.BackCanvas()->height, quality);
    surface.AttachCanvas(accumulation);
  } else {
    surface.PrepareCanvasLike(false, w, h, limitW, limitH, renderer.GetResourceManager(), quality);
  }

  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  if (multisample) {
    const auto& backTexture = *surface.BackCanvas()->Texture();
    uint32_t format = backTexture.internalFormat;
    // Formats the renderer cannot multisample, and plain RGBA, fall back to an RGBA8 render
    // buffer.
    if ((format == GL_RGBA16F && !renderer.SupportsHalfFloatMultisample()) ||
        (format == GL_RGBA32F && !renderer.SupportsFloatMultisample()) || format == GL_RGBA) {
      format = GL_RGBA8;
    }
    renderBuffer = renderer.GetRenderBuffer(static_cast<uint32_t>(settings.renderBufferSampleMode), format,
                                            std::min(backTexture.width, settings.MaxWidth()),
                                            std::min(backTexture.height, settings.MaxHeight()), kPoolExact);
  }

  std::shared_ptr<Camera> view = camera;
  // Flat lists, a missing list and a missing camera all use a default camera sized to the
  // destination.
  if (!firstList || firstList->Type() == TriangleListType_Flat || !view) view = Camera::CreateDefault(w, h, pixelAspect);
  destination->SetSize(w, h, quality);

  const auto box = data_->textBox.lock();
  TextBoxDrawRequest request;
  request.renderer = &renderer;
  request.geometry = &data_->geometry;
  // Without a first list the request has an empty key, no material and an identity model.
  request.layerKey = firstList ? LitListKey(*firstList) : std::wstring();
  request.passKind = quality;
  request.projection = view->FrustumRef().ProjectionMatrix();
  request.view = view->FrustumRef().ViewMatrix();
  request.box = box;
  request.behaviours = data_->behaviourEffects;
  request.lights = groupRecord.lights;
  request.lookup = &lookup;
  request.material = firstList ? firstList->ExtraData() : nullptr;
  request.fog = renderer.FogRef().get();
  request.option4 = settings.BoolOption4();
  request.option5 = settings.BoolOption5();
  request.layerTime = layerTime_;
  request.time = compositionTime_;
  request.model = firstList ? FlatZ(TextModelMatrix(*firstList, box, textData->Font().get()), *firstList) : Matrix4();
  // Masks lie on the laid-out box, centred on the layer's origin.
  const Matrix4 maskPlacement = firstList ? FlatZ(firstList->Geometry().PlacementMatrix(), *firstList) : Matrix4();

  // As for every other layer: a flat layer is never lit, and a 3D one only
  // by lights of its group (with none it would shade to black).
  const bool lit = request.material && request.material->NeedsLighting() && (request.option4 || request.option5) &&
                   firstList && firstList->Type() != TriangleListType_Flat && !groupRecord.lights.empty();
  std::shared_ptr<Canvas> lightCanvas;
  int32_t firstMainLight = 0;
  if (lit && firstList) {
    // The separate passes cover the first lights. The main draw then covers the rest, from the
    // returned index to the last light.
    firstMainLight = RenderLightPasses(request, *firstList, renderer, destination, blurred, view.get(), lightCanvas);
    request.firstLight = firstMainLight;
    request.lastLight = static_cast<int32_t>(groupRecord.lights.size()) - 1;
  } else {
    request.firstLight = 0;
    // firstLight 0 with lastLight -1 is an empty range, so the main draw uses no lights.
    request.lastLight = -1;
  }
  // The light canvas is handed on only when some lights were actually drawn into it.
  request.lightCanvas = firstMainLight > 0 ? lightCanvas : nullptr;

  Canvas& back = *surface.BackCanvas();
  back.SetSize(w, h, quality);
  if (multisample) surface.BeginMultisample(renderBuffer);
  // The back canvas is cleared by drawing a zero-colour quad with blending off.
  glDisable(GL_BLEND);
  DrawQuadWithProgram(0.0f, 0.0f, back.Texture()->width, back.Texture()->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, static_cast<GLsizei>(back.pixelWidth), static_cast<GLsizei>(back.pixelHeight));
  // The light canvas sits on unit 1 for the main draw. Unit 0 is made active again so later binds
  // go there.
  if (request.lightCanvas) {
    glActiveTexture(GL_TEXTURE1);
    lightCanvas->BindTexture();
    glActiveTexture(GL_TEXTURE0);
  }
  request.viewport = {static_cast<float>(back.pixelWidth), static_cast<float>(back.pixelHeight)};

  // 3D blurred lists use the camera-aware sampler, flat blurred lists the plain one, and unblurred
  // text is drawn once at full weight.
  if (firstList && blurred && firstList->Type() != TriangleListType_Flat) {
    DrawMotionSamples3D(request, *firstList, renderer, camera.get());
    // Each sampled path turns additive blending back off before later quads clear targets.
    RestBlend();
  } else if (firstList && blurred) {
    DrawMotionSamples(request, *firstList, renderer);
    RestBlend();
  } else {
    request.drawKind = 0;
    request.weight = 1.0f;
    textData->DrawTextBox(request);
  }

  if (request.lightCanvas) {
    glActiveTexture(GL_TEXTURE1);
    lightCanvas->UnbindTexture();
    glActiveTexture(GL_TEXTURE0);
  }
  // Masks use projection × view × placement, without the text centring, so they stay on the
  // laid-out box.
  Matrix4 maskMatrix = request.projection;
  maskMatrix *= request.view;
  maskMatrix *= maskPlacement;
  TransformMasks(static_cast<int32_t>(surface.BackCanvas()->width), static_cast<int32_t>(surface.BackCanvas()->height),
                 maskMatrix);
  if (multisample) surface.ResolveMultisample();

  // The accumulated samples are copied back into the surface's back canvas only at bit depth 1000,
  // when the back canvas is half float.
  if (accumulation && bits == 1000 && surface.BackCanvas()->Texture()->internalFormat == GL_RGBA16F) {
    surface.AttachCanvas(accumulation);
    surface.Detach(false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    surface.BackCanvas()->CopyFromCanvas(*accumulation, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(),
                                         quality);
    surface.Bind();
    surface.AttachActiveCanvas();
  }
  glFlush();
  zytl::gl::GLCheckRuntimeErrors();
  // An abort during the draws leaves a partial picture: not done, and not
  // made current (where a cache could keep it).
  if (renderer.IsRenderAborted()) return 2;

  // The finished canvas becomes current only after the abort check. The clear colour is then reset
  // to transparent black.
  SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  surface.SwapCanvases();
  SetPixelAspect(pixelAspect);
  UpdateEffectChainSizes(renderer, layerMatrix);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  return 0;
}

// Splits the group's lights into ranges with the list's blend program set, then draws the first d
// ranges into a pooled light canvas. Returns the first light of range d, or 0 when no separate
// pass happens. For example, with ranges {(0,3), (4,7), (8,9)} and d = 2, lights 0 to 7 go to the
// light canvas and the main draw starts at light 8.
int32_t TextBoxMaterial::RenderLightPasses(TextBoxDrawRequest& request, const TriangleList& list, Renderer& renderer,
                                           const std::shared_ptr<Canvas>& destination, bool blurred,
                                           const Camera* camera, std::shared_ptr<Canvas>& lightCanvas) {
  // Lists of kind 1 use the polygon program set; all others use the quad set.
  const auto& set = list.Kind() == 1 ? renderer.PolygonBlendPrograms() : renderer.QuadBlendPrograms();
  const auto& textData = renderer.TextData();
  const int32_t perPass = textData && textData->Lighting() ? textData->Lighting()->MaxLights() : 0;
  const int32_t lightCount = static_cast<int32_t>(request.lights.size());
  std::vector<LightRange> ranges;
  const int32_t d = set ? set->SplitLightPasses(lightCount, perPass, ranges) : 0;
  // A pass is skipped when nothing splits off or no range is left for the main draw.
  if (d <= 0 || static_cast<size_t>(d) >= ranges.size()) return 0;

  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  surface.Detach(false);
  const uint32_t destinationFormat = destination->Texture()->internalFormat;
  // A float destination keeps its own format; any other takes the back canvas's format.
  const uint32_t format = destinationFormat == GL_RGBA16F || destinationFormat == GL_RGBA32F
                              ? destinationFormat
                              : surface.BackCanvas()->Texture()->internalFormat;
  lightCanvas = MakePooledCanvas(renderer.GetResourcePool().get(),
                                 std::max<int32_t>(1, static_cast<int32_t>(destination->PixelWidth())),
                                 std::max<int32_t>(1, static_cast<int32_t>(destination->PixelHeight())), format,
                                 kPoolExact, GL_RGBA, GL_UNSIGNED_BYTE);
  surface.AttachActiveCanvas();
  lightCanvas->SetSize(destination->Width(), destination->Height(), request.passKind);
  surface.AttachCanvas(lightCanvas);
  // The light canvas is cleared before the passes add into it.
  glDisable(GL_BLEND);
  surface.DrawQuad(state);
  Canvas& target = *surface.BackCanvas();
  glViewport(0, 0, static_cast<GLsizei>(target.pixelWidth), static_cast<GLsizei>(target.pixelHeight));
  request.viewport = {static_cast<float>(target.pixelWidth), static_cast<float>(target.pixelHeight)};
  // The light passes themselves sample no light canvas.
  request.lightCanvas = nullptr;
  for (int32_t k = 0; k < d; ++k) {
    request.firstLight = ranges[static_cast<size_t>(k)].first;
    request.lastLight = ranges[static_cast<size_t>(k)].second;
    if (blurred) {
      // The sample draws take a mutable list because they mark degenerate quads on it.
      auto& mutableList = const_cast<TriangleList&>(list);
      if (list.Type() == TriangleListType_Flat) {
        DrawMotionSamples(request, mutableList, renderer);
      } else {
        DrawMotionSamples3D(request, mutableList, renderer, camera);
      }
    } else {
      request.drawKind = 20;
      request.weight = 1.0f;
      textData->DrawTextBox(request);
    }
  }
  // After blurred passes, additive blending is turned off and the shader state released.
  if (blurred) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    state.Release();
  }
  surface.AttachCanvas(lightCanvas);
  return ranges[static_cast<size_t>(d)].first;
}

// Draws one copy of the text per motion sample. Each copy is placed by that sample's layer matrix
// times the text centring, at weight 1/m, and taken from the last sample back to the first. A
// sample's layer time shifts by the same delta as its composition time. For example, base times
// 100 and 40 with a sample at 96 give a layer time of 36. The request's model and times are
// restored at the end.
void TextBoxMaterial::DrawMotionSamples(TextBoxDrawRequest& request, TriangleList& list, Renderer& renderer) {
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  const MotionBlurSampleList& samples = blur.samples;
  const bool perCharacter = NeedsPerCharacterSamples(data_->behaviourEffects);
  const auto& placements = list.SampleMatrices();
  const int32_t quads = static_cast<int32_t>(placements.size());
  // Degenerate quads are skipped only with adaptive blur and no per-character behaviour. With 8
  // quads and 2 marked, m is 6, so each sample weighs 1/6.
  const bool skipDegenerate = !perCharacter && blur.IsAdaptive();
  const int32_t m = skipDegenerate ? list.MarkDegenerateQuads() : quads;
  const float weight = m > 0 ? 1.0f / static_cast<float>(m) : 1.0f;
  // Each sample places the text as its placement places the layer.
  const Matrix4 centred = request.model;
  const Matrix4 textToLayer = TextToLayer(data_->textBox.lock(), renderer.TextData()->Font().get());
  const int32_t baseTime = compositionTime_, baseLayerTime = layerTime_;
  const auto& textData = renderer.TextData();
  // Indices beyond the sample list, or with a null sample, keep the base times.
  for (int32_t i = quads - 1; i >= 0; --i) {
    int32_t time = baseTime, layerTime = baseLayerTime;
    if (i < static_cast<int32_t>(samples.size()) && samples[static_cast<size_t>(i)]) {
      time = samples[static_cast<size_t>(i)]->time;
      layerTime = baseLayerTime + (time - baseTime);
    }
    if (skipDegenerate && static_cast<size_t>(i) < list.SkipFlags().size() &&
        list.SkipFlags()[static_cast<size_t>(i)] == 1) {
      continue;
    }
    request.model = FlatZ(placements[static_cast<size_t>(i)] * textToLayer, list);
    request.drawKind = 20;
    request.weight = weight;
    request.time = time;
    request.layerTime = layerTime;
    textData->DrawTextBox(request);
  }
  request.model = centred;
  request.time = baseTime;
  request.layerTime = baseLayerTime;
}

// Like DrawMotionSamples, but for 3D lists. A sample that has its own camera is re-placed through
// that camera: the inverse of the current view matrix, times the sample's view matrix, times the
// quad's texture matrix. This is skipped in render passes 2 and 3.
void TextBoxMaterial::DrawMotionSamples3D(TextBoxDrawRequest& request, TriangleList& list, Renderer& renderer,
                                          const Camera* camera) {
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  const MotionBlurSampleList& samples = blur.samples;
  const bool perCharacter = NeedsPerCharacterSamples(data_->behaviourEffects);
  const auto& placements = list.SampleMatrices();
  const int32_t quads = static_cast<int32_t>(placements.size());
  const bool skipDegenerate = !perCharacter && blur.IsAdaptive();
  const int32_t m = skipDegenerate ? list.MarkDegenerateQuads() : quads;
  const float weight = m > 0 ? 1.0f / static_cast<float>(m) : 1.0f;
  Matrix4 base;
  // The base matrix stays identity without a camera frustum or when the view matrix cannot be
  // inverted.
  if (camera && camera->Frustum()) {
    base = camera->FrustumRef().ViewMatrix();
    if (Matrix4::IsInvertible(base)) {
      base.Invert();
    } else {
      base = Matrix4();
    }
  }
  const float x = offsetX_, y = offsetY_;
  const float qw = static_cast<float>(width_), qh = static_cast<float>(height_);
  // These are the material's quad corners in layer space, built from its offset and size. Their
  // order is two bottom corners, then two top.
  const Point3 corners[4] = {{x, y, 0.0f}, {x + qw, y, 0.0f}, {x, y + qh, 0.0f}, {x + qw, y + qh, 0.0f}};
  const int32_t pass = renderer.Settings().RenderPass();
  const int32_t baseTime = compositionTime_, baseLayerTime = layerTime_;
  const Matrix4 own = request.model;
  const auto& textData = renderer.TextData();
  const Matrix4 textToLayer = TextToLayer(data_->textBox.lock(), textData->Font().get());
  for (int32_t i = quads - 1; i >= 0; --i) {
    const size_t si = static_cast<size_t>(i);
    int32_t time = baseTime, layerTime = baseLayerTime;
    const bool hasSample = si < samples.size() && samples[si];
    if (hasSample) {
      time = samples[si]->time;
      layerTime = baseLayerTime + (time - baseTime);
    }
    if (skipDegenerate && si < list.SkipFlags().size() && list.SkipFlags()[si] == 1) continue;
    Matrix4 transform = placements[si];
    // Everything else keeps the list's own per-sample placement.
    if (list.Type() == TriangleListType_3D && camera && hasSample && samples[si]->camera && pass != 2 && pass != 3) {
      transform = base * samples[si]->camera->FrustumRef().ViewMatrix() *
                  list.QuadTextureMatrix(1, samples, si, si, corners);
    }
    request.model = FlatZ(transform * textToLayer, list);
    request.drawKind = 20;
    request.weight = weight;
    request.time = time;
    request.layerTime = layerTime;
    textData->DrawTextBox(request);
  }
  request.model = own;
  request.time = baseTime;
  request.layerTime = baseLayerTime;
}

// Draws the glyphs straight into another pass's program, using the pass camera's view. A location
// of -1 means that uniform is absent. With no model location, the transform is folded into the
// program's eye and clip matrices through PassPlacement, which restores them on every return.
// Blurred lists are drawn once per non-skipped quad at weight 1/m, against a single camera sample.
void TextBoxMaterial::DrawText(const std::shared_ptr<Camera>& sceneCamera, const std::shared_ptr<Camera>& passCamera,
                               const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                               const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t modeLocation,
                               int32_t normalMatrixLocation, int32_t opacityLocation, int32_t modelLocation,
                               int32_t colourLocation, const std::shared_ptr<TriangleList>& list, Renderer* renderer) {
  if (renderer && renderer->IsRenderAborted()) return;
  if (!renderer || !renderer->TextData() || !list || !passCamera || !passCamera->Frustum()) return;
  LumoTextData& text = *renderer->TextData();
  const bool linear = renderer->Settings().linearColor;
  const auto box = data_->textBox.lock();
  // Opacity is the texture mode colour's alpha, or 1 without a texture mode.
  const float opacity = list->TextureMode() ? list->TextureMode()->color.A() : 1.0f;
  const Matrix4& view = passCamera->FrustumRef().ViewMatrix();
  const MotionBlurRenderer& blur = *renderer->MotionBlur();
  PassPlacement placement(program);
  const Matrix4 textToLayer = TextToLayer(box, text.Font().get());
  if (blur.IsEnabled() && list->Options().motionBlur != 0) {
    const bool billboarded = list->ExtraData() && list->ExtraData()->billboardedShadows;
    // Billboarded shadows sample the pass camera; otherwise the scene camera is used.
    const MotionBlurSampleList samples{MotionBlurCameraSample::Create(billboarded ? passCamera : sceneCamera, 0)};
    const int32_t quads = static_cast<int32_t>(list->SampleMatrices().size());
    const int32_t m = blur.IsAdaptive() ? list->MarkDegenerateQuads() : quads;
    const float x = offsetX_, y = offsetY_;
    const float qw = static_cast<float>(width_), qh = static_cast<float>(height_);
    const Point3 corners[4] = {{x, y, 0.0f}, {x + qw, y, 0.0f}, {x, y + qh, 0.0f}, {x + qw, y + qh, 0.0f}};
    for (int32_t i = quads - 1; i >= 0; --i) {
      const size_t si = static_cast<size_t>(i);
      // Skip flags are consulted only with adaptive blur. With non-adaptive blur every quad is
      // drawn and m equals the quad count.
      if (blur.IsAdaptive() && si < list->SkipFlags().size() && list->SkipFlags()[si] == 1) continue;
      const Matrix4 transform = list->QuadTextureMatrix(0, samples, 0, si, corners) * textToLayer;
      if (modelLocation == -1) placement.Place(transform);
      if (opacityLocation != -1) glUniform1f(opacityLocation, opacity);
      text.DrawTextBoxGlyphs(linear, data_->geometry, buffer, nullptr, view, modeLocation, normalMatrixLocation,
                             modelLocation, colourLocation, transform, box, data_->behaviourEffects,
                             m > 0 ? 1.0f / static_cast<float>(m) : 1.0f);
    }
    return;
  }
  // Unblurred text uses the list's placement and the centring, at full weight.
  const Matrix4 model = list->Geometry().PlacementMatrix() * textToLayer;
  if (modelLocation == -1) placement.Place(model);
  if (opacityLocation != -1) glUniform1f(opacityLocation, opacity);
  text.DrawTextBoxGlyphs(linear, data_->geometry, buffer, nullptr, view, modeLocation, normalMatrixLocation,
                         modelLocation, colourLocation, model, box,
                         data_->behaviourEffects, 1.0f);
}

// Counts list entries whether or not their weak pointers have expired.
bool TextBoxMaterial::HasEffectInstances() const {
  return !effects_.empty() || !data_->geometryEffects.empty() || !data_->behaviourEffects.empty();
}

// The light camera becomes the pass camera and the composition camera the scene camera. Every
// location is passed as -1, so the transform goes through the program's eye and clip matrices.
void TextBoxMaterial::DrawTextShadow(const std::shared_ptr<Camera>& lightCamera,
                                     const std::shared_ptr<Camera>& compositionCamera,
                                     const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                                     const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t, int32_t,
                                     int32_t, int32_t, int32_t, const std::shared_ptr<TriangleList>& list,
                                     Renderer& renderer) {
  DrawText(compositionCamera, lightCamera, buffer, program, -1, -1, -1, -1, -1, list, &renderer);
}

// True when the text is drawn from its own glyph layout, meaning no plugin-built geometry exists,
// and the box still exists.
bool TextBoxMaterial::HasGlyphLists() const { return !data_->geometry.built && !data_->textBox.expired(); }

void TextBoxMaterial::DrawTextPositionNormal(const std::shared_ptr<Camera>& camera,
                                             const std::shared_ptr<Camera>& secondCamera,
                                             const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                                             const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                                             int32_t normalMatrixLocation, const std::array<int32_t, 4>&,
                                             const std::shared_ptr<TriangleList>& list, Renderer& renderer) {
  // Only the normal matrix location is forwarded; the transform travels through the eye matrices.
  DrawText(camera, secondCamera, buffer, program, -1, normalMatrixLocation, -1, -1, -1, list, &renderer);
}

namespace {

// Passes 2 and 3 draw the layer at the composition's size afterwards.
void ResetToCompositionSize(TextBoxMaterial& material, const TextBoxMaterialData& data, Renderer& renderer,
                            const Matrix4& layerMatrix) {
  // Every other render pass leaves the material at the size RenderContent set.
  const int32_t pass = renderer.Settings().RenderPass();
  if (pass != 2 && pass != 3) return;
  const auto composition = data.composition.lock();
  if (!composition) return;
  const auto& settings = composition->Settings();
  material.SetSize(settings.Width(), settings.Height());
  material.SetPixelAspect(settings.PixelAspectRatioValue());
  material.UpdateEffectChainSizes(renderer, layerMatrix);
}

}  // namespace

// Composites each non-null list in [max(first, 0), last], bounded by the vector size. The size
// reset runs after each list.
void TextBoxMaterial::Draw2D(const std::shared_ptr<Canvas>& destination, const TriangleListVector& lists,
                             int32_t first, int32_t last, int32_t blendMode, Renderer& renderer, int32_t quality,
                             float pixelAspect, const RenderBufferPtr& renderBuffer) {
  if (renderer.IsRenderAborted()) return;
  for (int32_t i = std::max(first, 0); i <= last && static_cast<size_t>(i) < lists.size(); ++i) {
    const auto& list = lists[static_cast<size_t>(i)];
    if (!list) continue;
    DrawLayerQuad(destination, list, list->TextureMode(), static_cast<uint32_t>(blendMode), renderer, quality,
                  pixelAspect, renderBuffer, true);
    ResetToCompositionSize(*this, *data_, renderer, list->Geometry().LayerMatrix());
  }
}

// Only lists[first] is composited; an out-of-range or null entry draws nothing.
void TextBoxMaterial::Draw3D(int32_t, int32_t, const std::shared_ptr<Canvas>& destination, int32_t,
                             const TriangleListVector& lists, int32_t first, int32_t, const std::shared_ptr<Camera>&,
                             int32_t blendMode, Renderer& renderer, int32_t quality, const LayerGroupRecords&,
                             RenderLookupTables&, const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>&,
                             float pixelAspect, bool) {
  if (renderer.IsRenderAborted()) return;
  if (first < 0 || static_cast<size_t>(first) >= lists.size() || !lists[static_cast<size_t>(first)]) return;
  // The canvas already holds the text as the camera sees it, lit.
  const auto& list = lists[static_cast<size_t>(first)];
  DrawLayerQuad(destination, list, list->TextureMode(), static_cast<uint32_t>(blendMode), renderer, quality,
                pixelAspect, renderBuffer, true);
  ResetToCompositionSize(*this, *data_, renderer, list->Geometry().LayerMatrix());
}

// Attaches the target, clears it, and redraws the active canvas into it with the copy program,
// shifted by the material's offset. Afterwards the size is reset as in the other draws.
void TextBoxMaterial::DrawPrimitive(int32_t width, int32_t height, int32_t, int32_t, const std::shared_ptr<Canvas>&,
                                    int32_t, const TriangleListVector& lists, int32_t first, int32_t,
                                    const std::shared_ptr<Camera>&, Renderer& renderer, int32_t quality, float,
                                    const LayerGroupRecords&, RenderLookupTables&, const RenderBufferPtr&,
                                    const std::shared_ptr<Canvas>& target) {
  if (renderer.IsRenderAborted() || !target || !renderer.Surface()) return;
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  surface.AttachCanvas(target);
  const auto& backTexture = *surface.BackCanvas()->Texture();
  // A reused scratch target: cleared, not blended over.
  RestBlend();
  DrawQuadWithProgram(0.0f, 0.0f, backTexture.width, backTexture.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  const float ox = offsetX_, oy = offsetY_;
  const auto extent = surface.ActiveCanvas()->TextureExtent();
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  // Four vertices of (x, y, u, v), laid out as a strip. For example, width 200, height 100 and
  // offset (-100, -50) place x from 100 to 300 and y from 50 to 150, with u and v spanning 0 to
  // the texture extent.
  const float quad[16] = {-ox,      -oy,      0.0f, 0.0f,      fw - ox, -oy,      extent[0], 0.0f,
                          -ox,      fh - oy,  0.0f, extent[1], fw - ox, fh - oy,  extent[0], extent[1]};
  // The shader state is released before the canvas draws with its own program from the table.
  state.Release();
  surface.BackCanvas()->DrawWithProgram(quad, 16, surface.BackCanvas()->Width(), surface.BackCanvas()->Height(),
                                        quality, *state.ProgramTable(), kTextBoxCopyProgram, false);
  surface.AttachCanvas(target);
  // Without a valid first list, the reset uses an identity layer matrix.
  const Matrix4 layerMatrix = first >= 0 && static_cast<size_t>(first) < lists.size() && lists[static_cast<size_t>(first)]
                                  ? lists[static_cast<size_t>(first)]->Geometry().LayerMatrix()
                                  : Matrix4();
  ResetToCompositionSize(*this, *data_, renderer, layerMatrix);
}

// Renders the masks at the original size. The camera is a default one sized from width_ and
// height_ (negatives clamped to 0) unless a 3D list and camera are given.
void TextBoxMaterial::FinishContent(const std::shared_ptr<TriangleList>& firstList,
                                    const std::shared_ptr<Camera>& camera, float pixelAspect, Renderer& renderer) {
  std::shared_ptr<Camera> view = camera;
  if (!firstList || firstList->Type() == TriangleListType_Flat || !view) {
    view = Camera::CreateDefault(static_cast<uint32_t>(std::max(width_, 0)), static_cast<uint32_t>(std::max(height_, 0)),
                                 pixelAspect);
  }
  RenderMasksAtOriginalSize(firstList, view, pixelAspect, renderer, false);
}

// The only lasting effect is that TextCorners writes laid-out bounds into point-mode boxes.
// Non-text layers, or a missing renderer, text data or font, do nothing, and the corners
// themselves are discarded.
void LayOutTextLayer(const project::AbstractLayer& layer, Renderer* renderer) {
  const auto* text = dynamic_cast<const project::TextLayer*>(&layer);
  if (!text || !renderer || !renderer->TextData() || !renderer->TextData()->Font()) return;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  TextBoxMaterial::TextCorners(text->Text(), renderer->TextData()->Font().get(), x0, y0, x1, y1);
}

}  // namespace kavo::lumo::lib
