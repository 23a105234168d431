/*
 * Renders the depth of a nested composition's scene into the renderer's depth pass. It also runs
 * the prepass that fills the depth map cache for layers whose depth other lists refer to.
 * RenderCompositionDepth collects the scene's lists by group and splits each group into runs of
 * lists sharing a material. For a run it may close the target to make a picture, model maps or
 * effect content on the canvas surface, then reopens it and writes depth with the matching
 * program. Scope guards close the target, return its buffers and rebind the surface however the
 * render ends. The result lands in the renderer's DepthOutputRecord, which
 * CompositionLayerMaterial::RenderDepth hands to its caller and then empties.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/CompositionDepth.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/EffectDepthCompositor.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/TextBoxMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

constexpr int32_t kPictureFlags = 15;
// Quality index 3 is the multisampled one: its depth comes out as a render buffer rather than a
// texture.
constexpr int32_t kQualityMultisampled = 3;

// Picture lists that write their picture's opaque part as depth.
bool IsFlatDepthList(const TriangleList& list, int32_t kind) {
  // Only composition, image, solid and video materials on 3D lists write flat depth; 2D lists of
  // these kinds do not.
  const bool pictureKind = kind == MaterialKind_Composition || kind == MaterialKind_Image ||
                           kind == MaterialKind_Solid || kind == MaterialKind_Video;
  return pictureKind && list.Type() == TriangleListType_3D;
}

bool TakesPart(const std::shared_ptr<TriangleList>& list) {
  // A list takes part only when it is non-null, has a material and has includeInDepthMap set.
  return list && list->Material() && list->Options().includeInDepthMap != 0;
}

// Back on the surface with its active canvas attached.
void RebindSurface(CanvasSurface& surface) {
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
}

void DrawFlatDepth(DepthOutputRecord& output, Renderer& renderer, const Camera& camera, const Canvas& picture,
                   const std::shared_ptr<Camera>& cameraPtr, const TriangleListVector& group, int32_t first,
                   int32_t last) {
  const DepthOutputProgram& program = output.Program();
  ShaderState& state = *renderer.ShaderStateRef();
  // The picture goes to texture unit 0, which the sampler uniform is pointed at below.
  glActiveTexture(GL_TEXTURE0);
  picture.BindTexture();
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, camera.Frustum()->ClipMatrix().Data());
  glUniform1i(program.samplerLocation, 0);
  // Both the texture's size and the picture's pixel size go to the program, since a pooled texture
  // can be larger than the picture it holds.
  glUniform2f(program.textureSizeLocation, static_cast<float>(picture.texture->width),
              static_cast<float>(picture.texture->height));
  glUniform2f(program.pictureSizeLocation, static_cast<float>(picture.pixelWidth),
              static_cast<float>(picture.pixelHeight));
  GLCheckRuntimeErrors();
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  DrawTriangleListRange(renderer.Settings().linearColor, renderer.IsMultiThreaded(), renderer.GetScratchVertexBuffer(),
                        cameraPtr, blur.IsEnabled(), blur.IsAdaptive(), picture.uExtent, picture.vExtent, group, first,
                        last);
  state.Release();
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
}

// Text boxes placed in 3D write the depth of their glyphs (or meshes),
// drawn with the unlit text program through the camera.
void DrawTextDepth(Renderer& renderer, const std::shared_ptr<Camera>& camera, const TriangleListVector& group,
                   int32_t first, int32_t last) {
  const auto& textData = renderer.TextData();
  // Missing text data, camera or frustum leaves the depth unwritten, without an error.
  if (!textData || !camera || !camera->Frustum()) return;
  const TextProgram& program = textData->UnlitProgram();
  if (!program.program) return;
  ShaderState& state = *renderer.ShaderStateRef();
  state.UseProgram(program.program);
  const TextProgramLocations& at = program.locations;
  glUniformMatrix4fv(at.viewProjection, 1, GL_FALSE, camera->FrustumRef().ClipMatrix().Data());
  glUniformMatrix4fv(at.view, 1, GL_FALSE, camera->FrustumRef().ViewMatrix().Data());
  // Clipping is turned off when the program has the clip uniform.
  if (at.clipFlag > 0) glUniform1i(at.clipFlag, 0);
  // The loop also stops at the group's end, so a `last` beyond it is cut to the group's size.
  for (int32_t j = first; j <= last && static_cast<size_t>(j) < group.size(); ++j) {
    const std::shared_ptr<TriangleList>& list = group[static_cast<size_t>(j)];
    if (!list || !list->Material()) continue;
    // Lists whose material is not a text box are passed over.
    if (auto* text = dynamic_cast<TextBoxMaterial*>(list->Material().get())) {
      text->DrawText(camera, camera, nullptr, program.program, at.mode, at.normal, -1, at.model, at.colour, list,
                     &renderer);
    }
  }
  state.Release();
  glUseProgram(0);
  GLCheckRuntimeErrors();
}

// A model layer writes the depth of its own geometry, every instance of
// its groups, through the model renderer's depth program.
void DrawModelDepth(Renderer& renderer, const Camera& camera, Model3DLayerMaterial& model,
                    const std::shared_ptr<TriangleList>& compositionList) {
  if (!renderer.GetModel3DRenderer() || !camera.Frustum()) return;
  const Model3DDepthProgram& program = renderer.GetModel3DRenderer()->DepthProgramA();
  if (!program.program) return;
  ShaderState& state = *renderer.ShaderStateRef();
  // The program is released also when DrawGroups throws.
  zytl::ScopeExit release([&] {
    state.Release();
    glUseProgram(0);
  });
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, camera.Frustum()->ClipMatrix().Data());
  // Without a composition list one sample is drawn; otherwise there is one per sample matrix of
  // that list.
  const int32_t sampleCount = compositionList ? static_cast<int32_t>(compositionList->SampleMatrices().size()) : 1;
  const MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  model.DrawGroups(sampleCount, samples, program.program, program.modelMatrixLocation, -1, -1, -1, compositionList,
                   renderer);
  GLCheckRuntimeErrors();
}

// The settings' quality index, lowered for the span of a reduced pre-pass.
class PrepassQuality {
 public:
  explicit PrepassQuality(Renderer& renderer) : settings_(renderer.Settings()) {
    // Only index 3 is lowered, to 2, and only when the renderer asks for a reduced prepass; the
    // destructor puts 3 back. Example: at 3 with a reduced prepass, the prepass renders at 2 and
    // its depth comes out as textures.
    if (renderer.ReducedPrepassQuality() && settings_.qualityIndex == kQualityMultisampled) {
      settings_.qualityIndex = 2;
      lowered_ = true;
    }
  }
  ~PrepassQuality() {
    if (lowered_) settings_.qualityIndex = kQualityMultisampled;
  }
  PrepassQuality(const PrepassQuality&) = delete;
  PrepassQuality& operator=(const PrepassQuality&) = delete;

 private:
  // This is a reference into the renderer's own settings, so the lowered index is what everything
  // called during the prepass reads.
  RendererSettings& settings_;
  bool lowered_ = false;
};

}  // namespace

void RenderCompositionDepth(DepthOutputRecord& output, Renderer& renderer, float scale,
                            const std::shared_ptr<TriangleList>& list) {
  auto* material = list ? dynamic_cast<CompositionLayerMaterial*>(list->Material().get()) : nullptr;
  // A list that does not show a composition gets invalid_argument; a renderer lacking a depth
  // pass, surface or shader state gets logic_error.
  if (!material) throw std::invalid_argument("Composition depth: the list does not show a composition");
  const std::shared_ptr<CompositionDepthPass>& pass = renderer.DepthPass();
  if (!pass || !renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("Composition depth: the renderer has no depth pass");
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();

  std::shared_ptr<Camera> camera = material->CameraAtFrame(0);
  if (!camera) {
    // Without a camera at frame 0, a default camera of the composition's size is made, at least 1
    // by 1.
    camera = Camera::CreateDefault(static_cast<uint32_t>(std::max(material->Width(), 1)),
                                   static_cast<uint32_t>(std::max(material->Height(), 1)), material->PixelAspect());
  }
  DepthLayerGroups groups;
  // A composition without a scene leaves the groups empty: the target is then opened and closed
  // with nothing drawn.
  if (material->Scene())
    material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 1, RenderPass_Normal, 0, {}, groups);
  const uint32_t w = std::max(camera->Width(), 1u);
  const uint32_t h = std::max(camera->Height(), 1u);
  const int32_t q = renderer.Settings().qualityIndex;

  // The canvas the pictures of flat lists are rendered into.
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
  std::shared_ptr<Canvas> depthCanvas =
      MakePooledCanvas(renderer.GetResourcePool().get(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                       InternalFormatForBitsPerChannel(surface.BitsPerChannel()), 2, GL_RGBA, GL_UNSIGNED_BYTE);
  RebindSurface(surface);
  surface.DrawIntoCanvas(depthCanvas, state);
  depthCanvas->SetSize(w, h, q);
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();

  const LayerGroupRecords records(groups.size());
  RenderLookupTables lookup(AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  // The depth target takes the canvas's pixel size, at least 1 by 1.
  pass->SetTargetSize(static_cast<int32_t>(std::max(depthCanvas->pixelWidth, 1u)),
                      static_cast<int32_t>(std::max(depthCanvas->pixelHeight, 1u)));
  // However the render ends, the target is closed, its buffers go back and
  // the surface is bound again.
  bool targetOpen = false;
  zytl::ScopeExit restore([&] {
    if (targetOpen) pass->EndTarget(renderer);
    pass->ReleaseBuffers();
    RebindSurface(surface);
  });
  pass->BeginTarget(renderer, true);
  targetOpen = true;

  // A negative interval counts as 0, which flushes after every run. Example: interval 2 flushes
  // after every third run.
  const int64_t interval = std::max<int64_t>(renderer.FlushInterval(), 0);
  int64_t flushCount = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const TriangleListVector& group = groups[g];
    // Runs share this interval, so no run holds more than interval + 1 lists.
    for (const DepthRun& run : DepthRunsOfGroup(group, interval)) {
      const int32_t i = run.first;
      const int32_t m = run.last;
      const std::shared_ptr<TriangleList>& head = group[static_cast<size_t>(i)];
      // A run always starts at a list that takes part, so its head's material is not null.
      AbstractMaterial& listMaterial = *head->Material();
      const int32_t kind = listMaterial.Kind();
      const bool flat = IsFlatDepthList(*head, kind);

      // A picture the material already keeps is drawn as it is by the flat branch below.
      std::shared_ptr<Canvas> picture = listMaterial.KeptCanvas();
      auto* model = kind == MaterialKind_Model3D ? dynamic_cast<Model3DLayerMaterial*>(&listMaterial) : nullptr;
      // A model run closes the target, renders the model's passes on the bound surface, then
      // reopens the target without clearing it.
      if (model) {
        // The model's material maps load with the depth target closed.
        glBindTexture(GL_TEXTURE_2D, 0);
        pass->EndTarget(renderer);
        targetOpen = false;
        RebindSurface(surface);
        RenderModel3DPasses(*model, renderer);
        surface.Detach(false);
        pass->BeginTarget(renderer, false);
        targetOpen = true;
      } else if (flat && !(kind == MaterialKind_Composition && picture)) {
        glBindTexture(GL_TEXTURE_2D, 0);
        pass->EndTarget(renderer);
        targetOpen = false;
        // The back canvas's texture size is read before rebinding; it sizes the depth canvas and
        // the picture rendered into it.
        const int32_t backWidth = surface.BackCanvas()->texture->width;
        const int32_t backHeight = surface.BackCanvas()->texture->height;
        RebindSurface(surface);
        surface.DrawQuad(state);
        depthCanvas->SetSize(static_cast<uint32_t>(backWidth), static_cast<uint32_t>(backHeight), q);
        const int32_t result = listMaterial.RenderLayerTexture(depthCanvas, static_cast<int32_t>(g), group, i, m, camera,
                                                               renderer, q, backWidth, backHeight, scale, records,
                                                               lookup, kPictureFlags);
        // A nested composition applied its own motion blur and fog.
        if (kind == MaterialKind_Composition) material->ReapplyRenderSettings(renderer);
        // A non-zero result leaves `picture` empty, and the run then writes no depth.
        picture = result == 0 ? surface.ActiveCanvas() : nullptr;
        surface.Detach(false);
        // The surface is detached and its override canvas cleared before the depth target reopens.
        surface.ClearOverrideCanvas();
        pass->BeginTarget(renderer, false);
        targetOpen = true;
      }
      auto* effect =
          kind == MaterialKind_Effect3DLayer ? dynamic_cast<Effect3DLayerMaterial*>(&listMaterial) : nullptr;
      if (effect) {
        // The effect's pictures and model maps are made with the target
        // closed; its scene then writes depth through the target, which the
        // sequence closes and opens around each picture it renders.
        glBindTexture(GL_TEXTURE_2D, 0);
        pass->EndTarget(renderer);
        targetOpen = false;
        RebindSurface(surface);
        effect->PrepareListContents(camera, renderer);
        surface.Detach(false);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The effect writes depth through a DepthPassDrawState over the same pass. The inner guard
        // ends its particles and that target even when the sequence throws, before the pass target
        // is begun again.
        auto target = std::make_shared<DepthPassDrawState>(pass);
        EffectDepthCompositor compositor(target);
        {
          zytl::ScopeExit closeEffectTarget([&] {
            compositor.EndParticles(renderer);
            target->End(renderer);
          });
          target->Resume(renderer, false);
          compositor.BeginParticles(renderer, camera);
          DrawTriangleListSequence(*effect, compositor, depthCanvas, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                   scale, camera, renderer);
        }
        pass->BeginTarget(renderer, false);
        targetOpen = true;
      }
      // A model material draws all of its geometry at once: the rest of its
      // run adds nothing.
      if (flat && picture && picture->texture) {
        DrawFlatDepth(output, renderer, *camera, *picture, camera, group, i, m);
      } else if (model) {
        // The composition's own list, not the run's head, gives the model its instance count.
        DrawModelDepth(renderer, *camera, *model, list);
      } else if (kind == MaterialKind_TextBox && head->Type() == TriangleListType_3D) {
        DrawTextDepth(renderer, camera, group, i, m);
      }
      if (++flushCount > interval) {
        glFlush();
        GLCheckRuntimeErrors();
        flushCount = 0;
      }
    }
  }
  // Closed explicitly here, so the guard only returns the buffers and rebinds the surface.
  pass->EndTarget(renderer);
  targetOpen = false;
  glFlush();
  GLCheckRuntimeErrors();
  // Only one field of `output` is set here; the other is left as it was.
  if (q == kQualityMultisampled)
    output.renderBuffer = pass->MultisampleDepth();
  else
    output.texture = pass->DepthTexture();
}

int32_t CompositionLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                              const std::shared_ptr<TriangleList>& ownList,
                                              const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&,
                                              Renderer& renderer, int32_t quality, float scale,
                                              std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                              RenderBufferPtr& depthRenderBuffer) {
  // A cancelled render returns 2 without touching the outputs.
  if (renderer.IsCancelled()) return 2;
  const std::shared_ptr<DepthOutputRecord>& output = renderer.DepthOutput();
  if (!output) throw std::logic_error("Composition depth: the renderer has no depth output");
  // Emptied on every exit after the results were copied out, so the record keeps no depth between
  // calls.
  zytl::ScopeExit empty([&] {
    output->renderBuffer.reset();
    output->texture.reset();
  });
  RenderCompositionDepth(*output, renderer, scale, ownList);
  // The field read follows the caller's `quality`, while the field filled follows the settings'
  // quality index; when the two differ, the pointer handed out stays empty.
  if (quality == kQualityMultisampled)
    depthRenderBuffer = output->renderBuffer;
  else
    depthTexture = output->texture;
  // 0 reports a rendered depth.
  return 0;
}

std::vector<DepthRun> DepthRunsOfGroup(const TriangleListVector& group, int64_t flushInterval) {
  // A negative interval would end a run before its start.
  const int64_t interval = std::max<int64_t>(flushInterval, 0);
  std::vector<DepthRun> runs;
  const int32_t size = static_cast<int32_t>(group.size());
  int32_t i = 0;
  while (i < size) {
    const std::shared_ptr<TriangleList>& head = group[static_cast<size_t>(i)];
    // Lists that do not take part start no run and belong to none.
    if (!TakesPart(head)) {
      ++i;
      continue;
    }
    // joined counts the following lists that take part and share the head's material, up to the
    // first that does not.
    int64_t joined = 0;
    for (int32_t k = i + 1; k < size; ++k) {
      const std::shared_ptr<TriangleList>& next = group[static_cast<size_t>(k)];
      if (!TakesPart(next) || !IsSameMaterial(next->Material().get(), head->Material().get())) break;
      ++joined;
    }
    // A run is cut to interval + 1 lists, and the rest start the next run. Example: a head at 0
    // with four like followers and interval 2 gives runs 0–2 and 3–4; interval 0 puts each list in
    // its own run.
    const int32_t last = i + static_cast<int32_t>(std::min(interval, joined));
    runs.push_back({i, last});
    i = last + 1;
  }
  return runs;
}

std::shared_ptr<TriangleList> FindTriangleListByNameAndID(const std::wstring& name, const zytl::ZyID& id,
                                                          const DepthLayerGroups& groups) {
  // The first list matching both the name and the layer ID is returned; nullptr when none does.
  for (const auto& group : groups)
    for (const auto& list : group)
      if (list && list->Name() == name && list->LayerID() == id) return list;
  return nullptr;
}

// The key is the name directly followed by the ID's text.
std::wstring DepthLayerKey(const std::wstring& name, const zytl::ZyID& id) { return name + id.ToWString(); }

bool RenderDepthLayerPrepass(Renderer& renderer, CompositionLayerMaterial& material,
                             const std::shared_ptr<TriangleList>& list, DepthMapCache& cache) {
  // A cancelled render is checked before and after collecting the lists, and reports that nothing
  // was rendered.
  if (renderer.IsCancelled()) return false;
  const std::shared_ptr<Camera> camera = material.ViewCamera(material.CameraAtFrame(0));
  DepthLayerGroups groups;
  if (material.Scene())
    material.Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, RenderPass_Normal, 0, {}, groups);
  if (renderer.IsCancelled()) return false;
  return RenderDepthLayersOfGroups(renderer, camera, groups, list, cache);
}

bool RenderDepthLayersOfGroups(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                               const DepthLayerGroups& groups, const std::shared_ptr<TriangleList>& list,
                               DepthMapCache& cache) {
  // Kept in a std::map by key, so each target renders once and in key order, however many lists
  // refer to it; emplace keeps the first entry found.
  std::map<std::wstring, std::shared_ptr<TriangleList>> targets;
  for (const auto& group : groups) {
    for (const auto& referencing : group) {
      if (renderer.IsCancelled()) return false;
      // Only lists naming a depth layer are followed; the target is looked up by the referring
      // list's name and that layer's ID.
      if (!referencing || referencing->DepthLayerID().IsNull()) continue;
      std::shared_ptr<TriangleList> target =
          FindTriangleListByNameAndID(referencing->Name(), referencing->DepthLayerID(), groups);
      if (target) targets.emplace(DepthLayerKey(referencing->Name(), target->LayerID()), std::move(target));
    }
  }
  if (renderer.IsCancelled()) return false;

  // Lowered for the whole render loop and restored on any return from here.
  const PrepassQuality quality(renderer);
  bool rendered = false;
  for (const auto& entry : targets) {
    const std::shared_ptr<TriangleList>& target = entry.second;
    // Targets already cached or without a material are skipped; `rendered` tells whether at least
    // one map was made.
    if (cache.Find(target->Name(), target->LayerID().ToWString()) || !target->Material()) continue;
    const std::shared_ptr<DepthMapCacheItem> item = cache.GetOrCreateItem(target);
    std::shared_ptr<zytl::gl::ZyTexture> depthTexture;
    std::shared_ptr<zytl::gl::ZyRenderBuffer> depthRenderBuffer;
    // The index is read after the lowering, so a reduced prepass renders the depth at index 2.
    target->Material()->RenderDepth(nullptr, target, list, camera, renderer, renderer.Settings().qualityIndex, 1.0f,
                                    depthTexture, depthRenderBuffer);
    // Both pointers go to the cache item; which of them is set depends on the target material's
    // RenderDepth.
    cache.FillItem(item, std::move(depthRenderBuffer), std::move(depthTexture));
    rendered = true;
  }
  return rendered;
}

}  // namespace kavo::lumo::lib
