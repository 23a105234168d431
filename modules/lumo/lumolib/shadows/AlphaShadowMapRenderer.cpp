/*
 * Draws every shadow-casting layer, seen from one light camera, into the targets of alpha shadow
 * maps, one batch of maps at a time. In each batch the special receiver map first gets its depth
 * prepared: model depth is drawn directly, and a text or particle-effect receiver is drawn through
 * the receiver-depth state. Each run of casting lists is then drawn through the main draw state,
 * with a program picked by pass, material kind and batch size. A caster's picture is its kept
 * canvas when it has one; otherwise its layer is rendered into a scratch canvas taken lazily from
 * the resource pool. current_ records the last selected program, and the main state stays open
 * across consecutive kept-picture casters that need that same program.
 */
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;

// A list without extra data never counts as a caster, whatever its material says.
bool CastsShadows(const TriangleList& list) { return list.ExtraData() && list.ExtraData()->CastShadows(); }

// Gives -1 for a list with no material, so kind tests on such a list all fail.
int32_t KindOf(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

bool IsTextWithEffects(const TriangleList& list) {
  if (KindOf(list) != MaterialKind_TextBox) return false;
  // A text-box material that is not a TextShadowCasterSource gives false here, even though its
  // kind matched.
  const auto* text = dynamic_cast<const TextShadowCasterSource*>(list.Material().get());
  return text && text->HasEffectInstances();
}

// Whether the caster is one of the receivers of maps first..last (its own
// shadow is drawn as depth, not as a caster).
bool IsBatchReceiver(const TriangleList& list, const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                     int32_t first, int32_t last) {
  // Matches by SecondName against both the map's own name and each layer's SecondName; first and
  // last are inclusive and index maps directly, and null maps and layers are passed over.
  const std::wstring& name = list.SecondName();
  for (int32_t m = first; m <= last; ++m) {
    const std::shared_ptr<AlphaShadowMap>& map = maps[static_cast<size_t>(m)];
    if (!map) continue;
    if (map->Name() == name) return true;
    for (const std::shared_ptr<TriangleList>& layer : map->Layers()) {
      if (layer && layer->SecondName() == name) return true;
    }
  }
  return false;
}

// The model drawers take the inputs in the order second, third, fourth,
// first.
void ModelAttributes(const AlphaShadowMapProgram& program, int32_t (&out)[4]) {
  // For locations {p, q, r, s} the result is {q, r, s, p}.
  const auto& a = program.AttributeLocations();
  out[0] = a[1];
  out[1] = a[2];
  out[2] = a[3];
  out[3] = a[0];
}

void DrawText(TextShadowCasterSource& text, const AlphaShadowMapProgram& program,
              const std::shared_ptr<Camera>& lightCamera, const std::shared_ptr<Camera>& compositionCamera,
              const std::shared_ptr<TriangleList>& list, Renderer& renderer) {
  const auto& a = program.AttributeLocations();
  // Only three locations go to the text drawer, in the order second, second-but-one... precisely
  // a[1], a[2], then a[0]; the fourth location is not passed, and the two -1 slots are filled by
  // the fixed arguments.
  text.DrawTextShadow(lightCamera, compositionCamera, nullptr, program.Program(), -1, -1, a[1], a[2], a[0], list,
                      renderer);
}

// Whether a pass over these lists and maps draws into the scratch canvas:
// a receiver drawn by the text or particle drawers, or a caster that is no
// kept picture or is drawn by the particle drawer.
bool NeedsScratch(const std::vector<TriangleListVector>& groups,
                  const std::vector<std::shared_ptr<AlphaShadowMap>>& maps) {
  // Only a map's first layer decides its receiver kind; maps that are null or have no layers are
  // skipped.
  for (const std::shared_ptr<AlphaShadowMap>& map : maps) {
    if (!map || map->Layers().empty() || !map->Layers().front()) continue;
    const int32_t kind = KindOf(*map->Layers().front());
    if (kind == MaterialKind_TextBox || kind == MaterialKind_Effect3DLayer) return true;
  }
  for (const TriangleListVector& group : groups) {
    for (const std::shared_ptr<TriangleList>& list : group) {
      if (!list || !list->Material() || !CastsShadows(*list)) continue;
      const AbstractMaterial& material = *list->Material();
      // This mirrors the kept-picture test in the caster loop; if the two drift apart, takeScratch
      // still makes the canvas lazily, but then only when the first such caster is reached.
      if (list->Kind() != 1 || !material.KeptCanvas() || material.Kind() == MaterialKind_Effect3DLayer) return true;
    }
  }
  return false;
}

void BindCasterTexture(uint32_t name) {
  // Casters are always sampled from unit 0; passing 0 leaves the unit with no 2D texture bound.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
}

}  // namespace

// A mapsPerPass of 0 or -3 becomes 1, so a batch always holds at least one map.
AlphaShadowMapRenderer::AlphaShadowMapRenderer(int32_t mapsPerPass, float blurStep,
                                               std::array<ProgramSet, Set_Count> programs,
                                               std::shared_ptr<ShadowDrawState> mainState,
                                               std::shared_ptr<ShadowDrawState> receiverDepthState,
                                               std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer)
    : mapsPerPass_(std::max(mapsPerPass, 1)),
      blurStep_(blurStep),
      programs_(std::move(programs)),
      mainState_(std::move(mainState)),
      receiverDepthState_(std::move(receiverDepthState)),
      frameBuffer_(std::move(frameBuffer)) {
  // The frame buffer is not checked here; RenderModelDepth simply returns early when it is null.
  if (!mainState_ || !receiverDepthState_) throw std::invalid_argument("the shadow-map renderer needs its draw states");
  // Six sets of three programs each, so all 18 entries must be non-null or construction throws.
  for (const ProgramSet& set : programs_) {
    for (const auto& program : set) {
      if (!program) throw std::invalid_argument("a shadow program set is incomplete");
    }
  }
}

AlphaShadowMapRenderer::~AlphaShadowMapRenderer() = default;

AlphaShadowMapRenderer::SetIndex AlphaShadowMapRenderer::ProgramSetFor(int32_t pass, int32_t materialKind) {
  // Only pass 1 picks the maximum form; any other pass value, including 2 or -1, falls back to
  // additive.
  const int32_t form = pass == 1 ? 1 : 0;
  switch (materialKind) {
    // This relies on each Maximum set directly following its Additive set in SetIndex. Example:
    // pass 1 with Model3D gives Set_ModelAdditive + 1, which is Set_ModelMaximum.
    case MaterialKind_TextBox: return static_cast<SetIndex>(Set_TextAdditive + form);
    case MaterialKind_Model3D: return static_cast<SetIndex>(Set_ModelAdditive + form);
    default: return static_cast<SetIndex>(Set_OtherAdditive + form);
  }
}

const std::shared_ptr<AlphaShadowMapProgram>& AlphaShadowMapRenderer::SelectProgram(int32_t n, int32_t pass,
                                                                                  int32_t materialKind) {
  const ProgramSet& set = programs_[static_cast<size_t>(ProgramSetFor(pass, materialKind))];
  // The slot is capped at 2, the last slot, and the choice is stored in current_, which the caster
  // loop later reads as the open program. The returned reference therefore changes with the next
  // call, so callers that must keep a program copy the pointer.
  current_ = set[static_cast<size_t>(std::min(ShadowProgramIndex(n), 2))];
  return current_;
}

void AlphaShadowMapRenderer::RenderModelDepth(int32_t pass, const std::shared_ptr<Camera>& lightCamera,
                                              const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                                              int32_t mapIndex, Renderer& renderer,
                                              std::shared_ptr<Canvas>& depthCanvas, int32_t first, int32_t last,
                                              bool allLayers) {
  if (renderer.IsCancelled()) return;
  // An index outside maps or a null map draws nothing and leaves depthCanvas untouched.
  if (mapIndex < 0 || static_cast<size_t>(mapIndex) >= maps.size() || !maps[static_cast<size_t>(mapIndex)]) return;
  const AlphaShadowMap& map = *maps[static_cast<size_t>(mapIndex)];
  const std::shared_ptr<CanvasSurface>& surface = renderer.Surface();
  // Models are prepared with the surface bound; each distinct Name is prepared and drawn once,
  // even when the map holds several of its lists.
  if (surface) surface->Bind();
  // Each model once, however many of its lists the map holds.
  std::vector<std::shared_ptr<TriangleList>> layers;
  std::vector<std::wstring> names;
  for (const std::shared_ptr<TriangleList>& layer : map.Layers()) {
    if (!layer || std::find(names.begin(), names.end(), layer->Name()) != names.end()) continue;
    names.push_back(layer->Name());
    layers.push_back(layer);
    if (auto* model = dynamic_cast<ModelShadowCasterSource*>(layer->Material().get())) model->PrepareShadowDraw(renderer);
  }
  if (surface) surface->Unbind(false);
  // On any missing target, camera or frame buffer, or on cancellation, only a flush happens and
  // depthCanvas keeps its earlier value.
  if (renderer.IsCancelled() || !map.DepthTexture() || !map.AlphaTarget() || !frameBuffer_ || !lightCamera) {
    glFlush();
    return;
  }
  // depthCanvas is replaced before the draw, so the caller sees the new canvas even if drawing
  // later throws.
  depthCanvas = std::make_shared<Canvas>(map.DepthTexture());
  BeginDepthOnlyDraw(*frameBuffer_, map.AlphaTarget(), map.DepthTexture());
  // The single-map program is used whatever the batch size; the local copy keeps it alive after
  // current_ is reset at the end.
  const std::shared_ptr<AlphaShadowMapProgram> program = SelectProgram(1, pass, MaterialKind_Model3D);
  glViewport(0, 0, static_cast<GLsizei>(lightCamera->Width()), static_cast<GLsizei>(lightCamera->Height()));
  ShaderState& state = *renderer.ShaderStateRef();
  try {
    program->SetUniforms(state, *lightCamera, maps, first, last, nullptr, nullptr);
    int32_t attributes[4];
    ModelAttributes(*program, attributes);
    for (const std::shared_ptr<TriangleList>& layer : layers) {
      if (renderer.IsCancelled()) break;
      // With allLayers false, layers that do not cast are skipped, so the depth then covers
      // casting layers only.
      if (!allLayers && !CastsShadows(*layer)) continue;
      if (auto* model = dynamic_cast<ModelShadowCasterSource*>(layer->Material().get())) {
        // The instance count is the number of sample matrices of the layer.
        model->DrawShadow(static_cast<int32_t>(layer->SampleMatrices().size()), program->Program(), attributes, layer,
                          renderer);
      }
    }
  } catch (...) {
    // On an exception the depth draw is ended and the shader state released before rethrowing.
    EndDepthOnlyDraw(*frameBuffer_);
    state.Release();
    throw;
  }
  EndDepthOnlyDraw(*frameBuffer_);
  state.ReleaseShaderData();
  state.Release();
  // With current_ empty, the caster loop's keep-state test cannot match, so the next caster always
  // begins a fresh state.
  current_.reset();
  glFlush();
  GLCheckRuntimeErrors();
}

void AlphaShadowMapRenderer::RenderShadowLayers(AbstractMaterial* compositionMaterial, Renderer& renderer,
                                                int32_t width, int32_t height, int32_t quality, float scale,
                                                const std::shared_ptr<Camera>& compositionCamera,
                                                const std::shared_ptr<Camera>& lightCamera,
                                                const std::vector<TriangleListVector>& groups, int32_t pass,
                                                const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                                                RenderLookupTables& lookup) {
  if (renderer.IsCancelled()) return;
  const std::shared_ptr<CanvasSurface>& surface = renderer.Surface();
  const std::shared_ptr<ShaderState>& shaderState = renderer.ShaderStateRef();
  // Without a surface, shader state or light camera the call returns silently, before the surface
  // is detached.
  if (!surface || !shaderState || !lightCamera) return;
  surface->Detach(false);

  // The scratch canvas, cleared, for casters without a kept picture and the
  // particle and text drawers.
  CanvasPtr scratch;
  // The scratch canvas is made at most once per call. It is pooled at least width by height, in
  // the format for the surface's bits per channel, filled by the surface, and then sized to
  // exactly width by height at the given quality.
  const auto takeScratch = [&]() -> const CanvasPtr& {
    if (!scratch) {
      const uint32_t format = InternalFormatForBitsPerChannel(surface->BitsPerChannel());
      scratch = MakePooledCanvas(renderer.GetResourcePool().get(), width, height, format, SizeMode_AtLeast, GL_RGBA,
                                 GL_UNSIGNED_BYTE);
      surface->Bind();
      surface->DrawIntoCanvas(scratch, *shaderState);
      scratch->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
      surface->Unbind(false);
    }
    return scratch;
  };
  // Refused before anything is drawn when the pass will need it; a pass of
  // kept pictures only spares a pooled texture and a full-size draw.
  if (NeedsScratch(groups, maps)) {
    takeScratch();
  } else {
    surface->Bind();
    surface->Unbind(false);
  }

  // Quality 3 layers are rendered at 2; every other quality value passes through unchanged.
  const int32_t drawQuality = quality == 3 ? 2 : quality;
  // This is null when the material is null or does not offer render settings, and then nested
  // compositions get no settings back.
  auto* composition = dynamic_cast<CompositionRenderSettingsSource*>(compositionMaterial);
  ShadowDrawState& mainState = *mainState_;
  ShadowDrawState& depthState = *receiverDepthState_;

  // Which lists start a run with which others.
  std::vector<std::vector<ShadowRunMember>> members(groups.size());
  // There is one member per list, with null lists entered as {nullptr, false}. The table is built
  // once and is shared by all batches for run detection.
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const std::shared_ptr<TriangleList>& list : groups[g])
      members[g].push_back({list ? list->Material().get() : nullptr, list && CastsShadows(*list)});
  }

  bool cancelled = false;
  // Once cancelled, no later batch starts; batch bounds are inclusive, so first 4 and last 7 gives
  // n = 4.
  for (const ShadowMapBatch& batch : FormShadowMapBatches(maps, mapsPerPass_)) {
    if (cancelled) break;
    const int32_t first = batch.first;
    const int32_t last = batch.last;
    const int32_t n = last - first + 1;
    std::shared_ptr<Canvas> depthCanvas;
    std::shared_ptr<TriangleList> specialLayer;
    // The special map's first layer decides how receiver depth is prepared for this batch.
    if (batch.special >= 0 && maps[static_cast<size_t>(batch.special)] &&
        !maps[static_cast<size_t>(batch.special)]->Layers().empty()) {
      const AlphaShadowMap& special = *maps[static_cast<size_t>(batch.special)];
      specialLayer = special.Layers().front();
      const int32_t kind = specialLayer ? KindOf(*specialLayer) : -1;
      // depthCanvas stays null when the special map has no depth texture.
      const auto takeDepthCanvas = [&] {
        if (special.DepthTexture()) depthCanvas = std::make_shared<Canvas>(special.DepthTexture());
      };
      if (kind == MaterialKind_Model3D) {
        // Only pass 0 draws model depth, over all layers; later passes reuse the depth texture
        // already in the map.
        if (pass == 0) {
          RenderModelDepth(pass, lightCamera, maps, batch.special, renderer, depthCanvas, first, last, true);
        } else {
          takeDepthCanvas();
        }
      } else if (kind == MaterialKind_TextBox && IsTextWithEffects(*specialLayer) && compositionCamera) {
        takeDepthCanvas();
        if (pass == 0) {
          if (auto* text = dynamic_cast<TextShadowCasterSource*>(specialLayer->Material().get())) {
            const auto program = SelectProgram(1, 0, MaterialKind_TextBox);
            depthState.Begin(renderer, pass, program, takeScratch(), lightCamera, maps, batch.special, first, last,
                             depthCanvas);
            DrawText(*text, *program, lightCamera, compositionCamera, specialLayer, renderer);
            depthState.End(renderer);
          }
        }
      } else if (kind == MaterialKind_Effect3DLayer) {
        auto* effect = dynamic_cast<EffectShadowCasterSource*>(specialLayer->Material().get());
        // The effect is prepared for the light with the surface bound, before its depth canvas and
        // particles are taken.
        if (pass == 0 && effect) {
          surface->Bind();
          effect->PrepareForLight(lightCamera, renderer);
          surface->Unbind(false);
        }
        takeDepthCanvas();
        if (pass == 0 && effect) {
          // The second call leaves current_ as the flat program; auto copies each pointer, so
          // modelProgram still holds the model program.
          const auto modelProgram = SelectProgram(1, 0, MaterialKind_Model3D);
          const auto flatProgram = SelectProgram(1, 0, MaterialKind_Effect3DLayer);
          depthState.Begin(renderer, pass, flatProgram, takeScratch(), lightCamera, maps, batch.special, first, last,
                           depthCanvas);
          effect->DrawShadowParticles(receiverDepthState_, flatProgram, modelProgram, maps, first, last, takeScratch(), width,
                                      height, scale, lightCamera, renderer);
          depthState.End(renderer);
        }
      }
    }

    std::shared_ptr<Canvas> casterCanvas;
    uint32_t boundTexture = 0;
    int64_t flushCounter = 0;
    // The records, bound texture and flush counter start fresh for every batch.
    LayerGroupRecords groupRecords(groups.size());
    for (size_t g = 0; g < groups.size() && !cancelled; ++g) {
      if (renderer.IsCancelled()) {
        cancelled = true;
        break;
      }
      const TriangleListVector& group = groups[g];
      for (int64_t i = 0; i < static_cast<int64_t>(group.size());) {
        if (renderer.IsCancelled()) {
          cancelled = true;
          break;
        }
        const std::shared_ptr<TriangleList>& list = group[static_cast<size_t>(i)];
        if (!list || !list->Material() || !CastsShadows(*list)) {
          ++i;
          continue;
        }
        // Lists i..r form one run that is drawn together. For example, a result of 5 at i = 3
        // draws lists 3 to 5 and resumes at 6, while a result below i yields a run of just list i.
        const int64_t r = std::max<int64_t>(renderer.LastListOfShadowRun(members[g], i), i);
        AbstractMaterial& material = *list->Material();
        const int32_t kind = material.Kind();
        const auto nextRun = [&] {
          i = r + 1;
          // With a FlushInterval of 8, the ninth run flushes and the counter resets to 0.
          if (++flushCounter > renderer.FlushInterval()) {
            flushCounter = 0;
            glFlush();
          }
        };

        // The caster's picture: its cached canvas, or the layer rendered
        // into the scratch canvas.
        bool keepState = false;
        if (list->Kind() == 1 && material.KeptCanvas()) {
          casterCanvas = material.KeptCanvas();
          // The open state goes on only with the program this caster needs.
          const auto& wanted =
              programs_[static_cast<size_t>(ProgramSetFor(pass, kind))][static_cast<size_t>(
                  std::min(ShadowProgramIndex(n), 2))];
          // A still-open state is reused only when it already holds exactly that program and the
          // program's RestartValue is 0.
          keepState = mainState.IsOpen() && current_ == wanted && current_->RestartValue() == 0;
        } else {
          // The open state must be closed before the surface renders into the scratch canvas.
          if (mainState.IsOpen()) mainState.End(renderer);
          takeScratch();
          BindCasterTexture(0);
          // Zeroing boundTexture forces the next kept-picture caster to rebind its texture and
          // upload its size.
          boundTexture = 0;
          surface->Bind();
          surface->DrawQuad(*shaderState);
          scratch->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
          int32_t result = 0;
          // Effects and models are only prepared here and text gets nothing; every other kind
          // renders lists i..r into the scratch canvas.
          if (kind == MaterialKind_Effect3DLayer) {
            if (auto* effect = dynamic_cast<EffectShadowCasterSource*>(&material))
              effect->PrepareForLight(lightCamera, renderer);
          } else if (kind == MaterialKind_Model3D) {
            if (auto* model = dynamic_cast<ModelShadowCasterSource*>(&material)) model->PrepareShadowDraw(renderer);
          } else if (kind != MaterialKind_TextBox) {
            result = material.RenderLayerTexture(scratch, static_cast<int32_t>(g), group, static_cast<int32_t>(i),
                                                 static_cast<int32_t>(r), lightCamera, renderer, drawQuality, width,
                                                 height, 1.0f, groupRecords, lookup, 15);
            if (kind == MaterialKind_Composition && composition) composition->ReapplyRenderSettings(renderer);
          }
          // The active canvas is read before unbinding; it becomes the caster picture given to the
          // draw state.
          casterCanvas = surface->ActiveCanvas();
          surface->Unbind(false);
          // Only RenderLayerTexture sets result. A result of 2 ends the run loop, and the outer
          // loops then stop on cancelled.
          if (result == 2) {
            cancelled = true;
            break;
          }
          if (result != 0) {  // no picture: nothing to cast
            nextRun();
            continue;
          }
        }

        if (!keepState) {
          const auto program = SelectProgram(n, pass, kind);
          mainState.Begin(renderer, pass, program, casterCanvas, lightCamera, maps, batch.special, first, last,
                          depthCanvas);
          // boundTexture records the newly begun caster's texture, so the rebind below happens
          // only when a later caster brings another texture.
          boundTexture = casterCanvas ? casterCanvas->TextureName() : 0;
        }
        AlphaShadowMapProgram& program = *current_;
        // Only these kinds are skipped when they are receivers of the batch; plain casters draw
        // even when they also receive.
        const bool ownDrawer = kind == MaterialKind_Model3D || kind == MaterialKind_Effect3DLayer ||
                               (kind == MaterialKind_TextBox && specialLayer && IsTextWithEffects(*specialLayer));
        if (ownDrawer && IsBatchReceiver(*list, maps, first, last)) {
          nextRun();
          continue;
        }
        if (kind == MaterialKind_TextBox) {
          auto* text = dynamic_cast<TextShadowCasterSource*>(&material);
          // Without a composition camera a text caster draws nothing.
          if (text && compositionCamera) DrawText(*text, program, lightCamera, compositionCamera, list, renderer);
        } else if (kind == MaterialKind_Model3D) {
          if (auto* model = dynamic_cast<ModelShadowCasterSource*>(&material)) {
            int32_t attributes[4];
            ModelAttributes(program, attributes);
            model->DrawShadow(static_cast<int32_t>(list->SampleMatrices().size()), program.Program(), attributes,
                              list, renderer);
            // A flush follows each model draw.
            glFlush();
          }
        } else if (kind == MaterialKind_Effect3DLayer) {
          if (auto* effect = dynamic_cast<EffectShadowCasterSource*>(&material)) {
            const auto modelProgram = SelectProgram(n, pass, MaterialKind_Model3D);
            // After this, current_ is the flat program, which is the program later keep-state
            // tests compare against.
            const auto flatProgram = SelectProgram(n, pass, MaterialKind_Effect3DLayer);
            effect->DrawShadowParticles(mainState_, flatProgram, modelProgram, maps, first, last, takeScratch(),
                                        width, height, scale, lightCamera, renderer);
          }
        } else if (casterCanvas) {
          const uint32_t texture = casterCanvas->TextureName();
          // Binding and the size and extent uniforms are uploaded only when the texture changes,
          // so consecutive runs over one kept canvas share a single upload.
          if (texture != boundTexture) {
            BindCasterTexture(texture);
            boundTexture = texture;
            const float size[2] = {static_cast<float>(casterCanvas->Texture()->width),
                                   static_cast<float>(casterCanvas->Texture()->height)};
            const std::array<float, 2> extents = casterCanvas->TextureExtent();
            program.SetExtraUniforms(size, extents.data());
          }
          const std::array<float, 2> extents = casterCanvas->TextureExtent();
          DrawTriangleListRange(renderer.Settings().linearColor, renderer.IsMultiThreaded(), nullptr, lightCamera,
                                renderer.MotionBlur()->IsEnabled(), renderer.MotionBlur()->IsAdaptive(), extents[0],
                                extents[1], group, static_cast<int32_t>(i), static_cast<int32_t>(r));
        }
        nextRun();
      }
    }
    glFlush();
    // Unit 0 is cleared and the main state closed, so each batch begins from a fresh state.
    BindCasterTexture(0);
    if (mainState.IsOpen()) mainState.End(renderer);

    if (batch.special >= 0 && specialLayer) {
      const AlphaShadowMap& special = *maps[static_cast<size_t>(batch.special)];
      // The special map's model depth is cleared after its casters are drawn.
      mainState.ClearModelDepth(special);
      if (KindOf(*specialLayer) == MaterialKind_Model3D) {
        const auto& layers = special.Layers();
        const bool someDoNotCast = std::any_of(layers.begin(), layers.end(), [](const auto& layer) {
          return layer && !CastsShadows(*layer);
        });
        // When any layer of a model receiver does not cast, depth is redrawn with the casting
        // layers only, and depthCanvas is replaced.
        if (someDoNotCast)
          RenderModelDepth(pass, lightCamera, maps, batch.special, renderer, depthCanvas, first, last, false);
      }
    }
  }
  // The surface is left bound after a full pass; the early returns above do not bind it.
  surface->Bind();
}

}  // namespace kavo::lumo::lib
