/*
 * Draws layer lists into the position and normal targets with three passes chosen by material
 * kind: text boxes and 3D models draw through their own sources, and every other kind draws as
 * textured quads sampled from the surface's active canvas. DrawPositionNormalLists walks the lists
 * in runs, skips lists that neither cast occlusion nor match the receiver key, and prepares each
 * run's content, either by setting a kept canvas as the override or by rendering the content into
 * the scratch canvas with the targets paused. It then selects a pass, sets its alpha and draws the
 * run. Effect 3D layers recurse over their own lists through DrawEffect3DPositionNormal.
 * PositionNormalPassSet holds the passes and remembers the last one selected, which DrawRun and
 * DrawLayerQuadsPositionNormal read, so SelectPass must come first.
 */
#include "modules/lumo/lumolib/occlusion/PositionNormalDraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/PositionNormalSources.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPassSet.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalTargets.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;

// Position 3, texture coordinate 2, normal 3.
constexpr int32_t kPositionNormalVertexFloats = 8;

struct PositionNormalAttribute {
  GLuint index;
  GLint size;
  int32_t offset;
};
// Each entry is attribute index, component count and float offset within the 8-float vertex:
// position at 0, texture coordinate at 3, normal at 5, with a stride of 32 bytes.
constexpr PositionNormalAttribute kPositionNormalLayout[] = {{0, 3, 0}, {8, 2, 3}, {2, 3, 5}};

// The -1 for a list without a material is what DrawPositionNormalLists skips on.
int32_t PositionNormalKindOf(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

bool CastsOcclusion(const TriangleList& list) {
  return list.ExtraData() && list.ExtraData()->CastAmbientOcclusion();
}

// These are the kinds whose content RenderLayerContentForPass renders into the scratch canvas,
// with the targets paused, before the list is drawn.
bool NeedsPausedContent(int32_t kind) {
  switch (kind) {
    case MaterialKind_Effect3DLayer:
    case MaterialKind_Composition:
    case MaterialKind_DefaultParticle:
    case MaterialKind_Image:
    case MaterialKind_Solid:
    case MaterialKind_Video:
      return true;
    default:
      return false;
  }
}

// The program of `pass` current with the alpha of the list's role.
void UsePassWithAlpha(Renderer& renderer, const PositionNormalPass& pass, float alpha) {
  renderer.ShaderStateRef()->UseProgram(pass.Program());
  glUniform1f(pass.AlphaLocation(), alpha);
}

}  // namespace

PositionNormalPassSet::PositionNormalPassSet(std::shared_ptr<PositionNormalPass> textBox,
                                             std::shared_ptr<PositionNormalPass> flat,
                                             std::shared_ptr<PositionNormalPass> model, float receiverAlpha,
                                             float casterAlpha)
    : textBox_(std::move(textBox)),
      default_(std::move(flat)),
      model_(std::move(model)),
      receiverAlpha_(receiverAlpha),
      casterAlpha_(casterAlpha) {
  // Rejecting a null pass here lets PassForKind's result be dereferenced without checks.
  if (!textBox_ || !default_ || !model_) throw std::invalid_argument("a position and normal pass is missing");
}

PositionNormalPassSet::~PositionNormalPassSet() = default;

const std::shared_ptr<PositionNormalPass>& PositionNormalPassSet::PassForKind(int32_t materialKind) const {
  switch (materialKind) {
    case MaterialKind_TextBox: return textBox_;
    case MaterialKind_Model3D: return model_;
    default: return default_;
  }
}

PositionNormalPass& PositionNormalPassSet::SelectPass(int32_t materialKind) {
  current_ = PassForKind(materialKind);
  // Programs compile on first selection; current_ stays set for DrawRun and
  // DrawLayerQuadsPositionNormal.
  if (!current_->Program()) current_->CompileShader();
  return *current_;
}

void PositionNormalPassSet::DrawRun(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                    const std::vector<std::shared_ptr<TriangleList>>& lists, int64_t first,
                                    int64_t last) {
  const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(first)];
  const std::shared_ptr<AbstractMaterial>& material = list->Material();
  PositionNormalPass& pass = *current_;
  // The first list's kind decides the whole run: a text box or model draws only that list through
  // its source, and nothing if the cast fails; any other kind draws every list from first to last
  // as quads.
  switch (material->Kind()) {
    case MaterialKind_TextBox:
      pass.SetMatrices(*camera, Matrix4());
      if (auto* text = dynamic_cast<TextPositionNormalSource*>(material.get())) {
        text->DrawTextPositionNormal(camera, camera, nullptr, pass.Program(), pass.NormalMatrixLocation(),
                                     pass.ExtraLocations(), list, renderer);
      }
      break;
    case MaterialKind_Model3D:
      pass.SetMatrices(*camera, Matrix4());
      if (auto* model = dynamic_cast<ModelPositionNormalSource*>(material.get()))
        model->DrawPositionNormalGroups(pass, renderer, camera, renderer.MotionBlur()->samples);
      break;
    default:
      DrawLayerQuadsPositionNormal(*this, renderer, camera, lists, first, last);
      break;
  }
  glFlush();
}

int64_t LastListOfPositionNormalRun(const Renderer& renderer, const PositionNormalLists& lists, int64_t first) {
  // The shadow pass's run rule, with every list taking part.
  std::vector<ShadowRunMember> members;
  members.reserve(lists.size());
  for (const std::shared_ptr<TriangleList>& list : lists) members.push_back({list ? list->Material().get() : nullptr, true});
  // Clamped to first, so the caller's i = last + 1 always advances even if the shadow rule gives
  // an earlier index.
  return std::max(renderer.LastListOfShadowRun(members, first), first);
}

void DrawLayerQuadsPositionNormal(PositionNormalPassSet& passes, Renderer& renderer,
                                  const std::shared_ptr<Camera>& camera, const PositionNormalLists& lists,
                                  int64_t first, int64_t last) {
  std::vector<float> floats;
  // Six vertices of eight floats per list, so three lists reserve 144 floats.
  floats.reserve(static_cast<size_t>(last - first + 1) * 6 * kPositionNormalVertexFloats);
  // One camera sample at time 0; motion-blurred lists are emitted as triangles for that sample,
  // the others as a plain polygon.
  const MotionBlurSampleList samples{MotionBlurCameraSample::Create(camera, 0)};
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  const bool linear = renderer.Settings().linearColor;
  const bool subdivide = renderer.IsMultiThreaded();
  int64_t vertices = 0;
  for (int64_t k = first; k <= last; ++k) {
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(k)];
    if (!list) continue;
    if (blur.IsEnabled() && list->Options().motionBlur) {
      vertices += list->EmitTriangles(linear, blur.IsAdaptive(), subdivide, camera, 0, samples,
                                      camera->ProjectionMatrix(), false, false, true, 1.0f, 1.0f, floats, false, false);
    } else {
      vertices += list->EmitPolygon(linear, subdivide, false, false, true, 1.0f, 1.0f, floats, false, false);
    }
  }
  const PositionNormalPass& pass = *passes.CurrentPass();
  pass.SetMatrices(*camera, Matrix4());
  const Canvas& active = *renderer.Surface()->ActiveCanvas();
  glActiveTexture(GL_TEXTURE0);
  active.BindTexture();
  const auto& extra = pass.ExtraLocations();
  // The sampler gets unit 0, where the active canvas was just bound; extra[1] gets its texture
  // size and extra[2] its pixel size, which need not match.
  glUniform1i(extra[0], 0);
  glUniform2f(extra[1], static_cast<float>(active.Texture()->width), static_cast<float>(active.Texture()->height));
  glUniform2f(extra[2], static_cast<float>(active.PixelWidth()), static_cast<float>(active.PixelHeight()));
  glEnable(GL_ALPHA_TEST);
  // Fragments whose alpha is 0.7 or lower are discarded.
  glAlphaFunc(GL_GREATER, 0.7f);
  // Capped by what the buffer holds, so a vertex count above floats.size() / 8 never reads past
  // it; with no vertices no attribute array is set.
  const int64_t count =
      std::min<int64_t>(vertices, static_cast<int64_t>(floats.size()) / kPositionNormalVertexFloats);
  if (count > 0) {
    for (const PositionNormalAttribute& a : kPositionNormalLayout) {
      glEnableVertexAttribArray(a.index);
      // Client-side arrays pointing into floats, which stays alive through glDrawArrays.
      glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, kPositionNormalVertexFloats * sizeof(float),
                            floats.data() + a.offset);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    for (const PositionNormalAttribute& a : kPositionNormalLayout) glDisableVertexAttribArray(a.index);
  }
  glDisable(GL_ALPHA_TEST);
  active.UnbindTexture();
  GLCheckRuntimeErrors();
}

int32_t RenderLayerContentForPass(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                  const std::shared_ptr<TriangleList>& list, PositionNormalTargets& targets) {
  AbstractMaterial& material = *list->Material();
  const int32_t kind = material.Kind();
  const bool pause = NeedsPausedContent(kind);
  // Other kinds need nothing drawn first and return 0 without touching the targets.
  if (!pause) return 0;
  CanvasSurface& surface = *renderer.Surface();
  // The targets are ended before rendering into the scratch canvas and resumed afterwards; the
  // scratch is sized like the position target.
  EndPositionNormalTargets(renderer, targets, false);
  surface.DrawQuad(*renderer.ShaderStateRef());
  targets.scratch->SetSize(targets.position->Width(), targets.position->Height(), targets.quality);
  int32_t result = 0;
  if (kind == MaterialKind_Effect3DLayer) {
    if (auto* effect = dynamic_cast<EffectShadowCasterSource*>(&material)) effect->PrepareForLight(camera, renderer);
  } else {
    // A nested composition applies its own motion blur and fog.
    const MotionBlurRenderer blurBefore = *renderer.MotionBlur();
    const Fog fogBefore = *renderer.FogRef();
    const PositionNormalLists one{list};
    const LayerGroupRecords records(1);
    RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    const auto& position = *targets.position->Texture();
    try {
      // The layer is rendered into the scratch canvas at the position texture's size.
      result = material.RenderLayerTexture(targets.scratch, 0, one, 0, 0, camera, renderer, targets.quality,
                                           position.width, position.height, 1.0f, records, lookup, 15);
    } catch (...) {
      // Only a composition gets its blur and fog back, on failure as after success.
      if (kind == MaterialKind_Composition) {
        renderer.SetMotionBlurRenderer(blurBefore);
        renderer.SetFog(fogBefore);
      }
      throw;
    }
    glFlush();
    if (kind == MaterialKind_Composition) {
      renderer.SetMotionBlurRenderer(blurBefore);
      renderer.SetFog(fogBefore);
    }
  }
  ResumePositionNormalTargets(renderer, targets);
  // Any result other than 2 becomes 0; a 2 makes DrawPositionNormalLists stop drawing altogether.
  return result == 2 ? 2 : 0;
}

void DrawEffect3DPositionNormal(PositionNormalPassSet& passes, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                AbstractMaterial* compositionMaterial, const std::shared_ptr<TriangleList>& list,
                                PositionNormalTargets& targets, const std::wstring& receiverKey) {
  // A material that is not an EffectTriangleListSource draws nothing.
  auto* source = dynamic_cast<EffectTriangleListSource*>(list->Material().get());
  if (!source) return;
  const PositionNormalLists own = CopyPointList(source->OwnTriangleLists());
  const auto isModelList = [](const std::shared_ptr<TriangleList>& l) {
    return l && PositionNormalKindOf(*l) == MaterialKind_Model3D && l->Kind() == 1;
  };
  // The first model list whose Kind() is 1; later model lists with a different material have their
  // child lists appended to this model's for a single draw, and those sharing its material add
  // nothing.
  const auto found = std::find_if(own.begin(), own.end(), isModelList);
  ModelPositionNormalSource* model =
      found != own.end() ? dynamic_cast<ModelPositionNormalSource*>((*found)->Material().get()) : nullptr;
  if (model) {
    std::vector<std::shared_ptr<TriangleList>>& children = model->ChildLists();
    // The original child lists go back in place on both paths, so the merge lasts only for this
    // draw.
    const std::vector<std::shared_ptr<TriangleList>> kept = children;
    ShaderState& state = *renderer.ShaderStateRef();
    try {
      for (auto it = found + 1; it != own.end(); ++it) {
        if (!isModelList(*it) || (*it)->Material() == (*found)->Material()) continue;
        if (auto* other = dynamic_cast<ModelPositionNormalSource*>((*it)->Material().get())) {
          const std::vector<std::shared_ptr<TriangleList>> more = other->ChildLists();
          children.insert(children.end(), more.begin(), more.end());
        }
      }
      PositionNormalPass& pass = passes.SelectPass(MaterialKind_Model3D);
      // The alpha follows the found list's key alone, for all the merged children.
      const bool receiver = DepthMapKey(**found) == receiverKey;
      UsePassWithAlpha(renderer, pass, receiver ? passes.ReceiverAlpha() : passes.CasterAlpha());
      pass.SetMatrices(*camera, Matrix4());
      model->DrawPositionNormalGroups(pass, renderer, camera, renderer.MotionBlur()->samples);
      state.Release();
    } catch (...) {
      state.Release();
      model->ChildLists() = kept;
      throw;
    }
    model->ChildLists() = kept;
  }
  // With onlyNonModelLists true the model lists are skipped, since the merged draw above already
  // covered them.
  DrawPositionNormalLists(passes, renderer, camera, compositionMaterial, own, targets, true, receiverKey);
}

void DrawPositionNormalLists(PositionNormalPassSet& passes, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                             AbstractMaterial* compositionMaterial, const PositionNormalLists& lists,
                             PositionNormalTargets& targets, bool onlyNonModelLists, const std::wstring& receiverKey) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  int64_t runs = 0;
  const int64_t count = static_cast<int64_t>(lists.size());
  for (int64_t i = 0; i < count;) {
    // Cancellation returns at once and leaves the remaining lists undrawn.
    if (renderer.IsCancelled()) return;
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(i)];
    const int32_t kind = list ? PositionNormalKindOf(*list) : -1;
    const bool receiver = list && DepthMapKey(*list) == receiverKey;
    // Null lists, lists without a material, model lists when only non-model lists are wanted, and
    // lists that neither cast occlusion nor match receiverKey are skipped one at a time.
    if (kind < 0 || (onlyNonModelLists && kind == MaterialKind_Model3D) || !(CastsOcclusion(*list) || receiver)) {
      ++i;
      continue;
    }
    const int64_t last = LastListOfPositionNormalRun(renderer, lists, i);
    AbstractMaterial& material = *list->Material();
    // A Kind() 1 list with a kept canvas uses it as the override, set only when its texture
    // differs from the active canvas's; any other list has its content rendered first, and a
    // result of 2 ends the whole drawing.
    if (list->Kind() == 1 && material.KeptCanvas()) {
      const CanvasPtr& kept = material.KeptCanvas();
      if (kept->Texture() != surface.ActiveCanvas()->Texture()) {
        surface.ClearOverrideCanvas();
        glActiveTexture(GL_TEXTURE0);
        surface.ActiveCanvas()->BindTexture();
        surface.SetOverrideCanvas(kept);
        kept->UnbindTexture();
      }
    } else if (RenderLayerContentForPass(renderer, camera, list, targets) == 2) {
      return;
    }
    if (kind == MaterialKind_Effect3DLayer) {
      DrawEffect3DPositionNormal(passes, renderer, camera, compositionMaterial, list, targets, receiverKey);
    } else {
      PositionNormalPass& pass = passes.SelectPass(kind);
      UsePassWithAlpha(renderer, pass, receiver ? passes.ReceiverAlpha() : passes.CasterAlpha());
      try {
        passes.DrawRun(renderer, camera, lists, i, last);
      } catch (...) {
        glDisable(GL_ALPHA_TEST);
        state.Release();
        throw;
      }
      state.Release();
    }
    // With a FlushInterval of 4, a flush follows every fifth run.
    if (++runs > renderer.FlushInterval()) {
      runs = 0;
      glFlush();
    }
    // Moves past the whole run, including lists that its pass drew only through the first one.
    i = last + 1;
  }
}

}  // namespace kavo::lumo::lib
