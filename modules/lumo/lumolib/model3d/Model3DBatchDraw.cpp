// The model renderer's draws: program variants, material uniforms, one
// batch with all its instances, the geometry-only draws of the depth passes
// and the selection overlay.
#include <GL/glew.h>

#include <algorithm>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "siblings/project/assets/GeometryBatch.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DMaterialOverride.h"

namespace kavo::lumo::lib {

using kavo::project::GeometryBatch;
using kavo::project::Model3DAsset;
using kavo::project::Model3DMaterial;
using kavo::project::Model3DMaterialOverride;
using zytl::gl::GLCheckRuntimeErrors;

namespace {

// These attribute indices are enabled around each full draw: position 0, normal 2, texture
// coordinates 8 and tangent 1. They are the same slots PointAttributes fills when
// withNormalAndTangent is true. The depth draws enable only 0 and 8.
constexpr GLuint kModelAttributes[] = {0, 2, 8, 1};

// Premultiplies by opacity: every channel, alpha included, is multiplied by o. The colour channels
// are read in linear or display form according to the flag. For example, o = 0.5 turns (1, 0.2, 0,
// 1) into (0.5, 0.1, 0, 0.5).
void UploadScaled(int32_t location, const kavo::project::KavoColor& c, float o, bool linear) {
  glUniform4f(location, c.R(linear) * o, c.G(linear) * o, c.B(linear) * o, c.A() * o);
}

// A batch draw leaves unit 0 with no texture. This puts the surface's active canvas texture back
// on unit 0, when there is a surface with an active canvas, so canvas drawing that follows finds
// it bound.
void RebindActiveCanvas(Renderer& renderer) {
  glActiveTexture(GL_TEXTURE0);
  const auto& surface = renderer.Surface();
  if (surface && surface->ActiveCanvas()) surface->ActiveCanvas()->BindTexture();
}

// Returns null when there is no shader state or when its current shader data is not
// Model3DShaderData. Callers then skip their lighting steps.
std::shared_ptr<Model3DShaderData> CurrentModelData(Renderer& renderer) {
  const auto& state = renderer.ShaderStateRef();
  return state ? std::dynamic_pointer_cast<Model3DShaderData>(state->CurrentShaderData()) : nullptr;
}

bool Contains(const std::vector<zytl::ZyID>& ids, const zytl::ZyID& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Builds the table on first use from programMaker_ and keeps it. With neither a table nor a maker
// it throws std::logic_error. That is why CurrentLighting and MaxLights check both before calling
// it.
Model3DProgramTable& Model3DRenderer::Programs() {
  if (!programs_) {
    if (!programMaker_) throw std::logic_error("The model renderer has no programs");
    programs_ = std::make_unique<Model3DProgramTable>(programMaker_());
  }
  return *programs_;
}

// Returns null when there are no programs. Otherwise it returns the light-pass lighting shader
// while lightPass_ is set, and the main one the rest of the time.
std::shared_ptr<LightingShader> Model3DRenderer::CurrentLighting() {
  if (!programMaker_ && !programs_) return nullptr;
  Model3DProgramTable& table = Programs();
  return lightPass_ ? table.lightPassLighting : table.mainLighting;
}

// blendMode_ 0 marks the light pass. SetMaterialUniforms then forces white diffuse and zeroes maps
// and reflectivities, and neither it nor ResetMaterialState touches blending. EndLightPass sets
// the mode back to 1, which turns blending on and off per batch.
void Model3DRenderer::BeginLightPass() {
  lightPass_ = true;
  blendMode_ = 0;
}

void Model3DRenderer::EndLightPass() {
  lightPass_ = false;
  blendMode_ = 1;
}

// Always counts from the main lighting shader, even during the light pass. Gives 0 when there are
// no programs or no main lighting.
int32_t Model3DRenderer::MaxLights() {
  if (!programMaker_ && !programs_) return 0;
  const auto& lighting = Programs().mainLighting;
  return lighting ? lighting->MaxLights() : 0;
}

// Negative, out-of-range or null material slots fall back to one default material, created on
// first need and kept in defaultMaterial_. For example, index -1 and index 5 of a three-material
// asset both return that same default.
const Model3DMaterial& Model3DRenderer::MaterialAt(const Model3DAsset& asset, int index) {
  const auto& materials = asset.Materials();
  if (index >= 0 && static_cast<size_t>(index) < materials.size() && materials[static_cast<size_t>(index)])
    return *materials[static_cast<size_t>(index)];
  if (!defaultMaterial_) defaultMaterial_ = Model3DMaterial::Create();
  return *defaultMaterial_;
}

// Attribute offsets are byte offsets into the currently bound GL_ARRAY_BUFFER, whose vertices are
// interleaved with kFloatsPerVertex floats each, so a vertex buffer must be bound first. The depth
// draws pass false and leave normal and tangent unset.
void Model3DRenderer::PointAttributes(bool withNormalAndTangent) const {
  const GLsizei stride = GeometryBatch::kFloatsPerVertex * static_cast<GLsizei>(sizeof(float));
  auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(GeometryBatch::OffsetToPositionData()));
  glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, stride, at(GeometryBatch::OffsetToTextureCoordData()));
  if (withNormalAndTangent) {
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, at(GeometryBatch::OffsetToNormalData()));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(GeometryBatch::OffsetToTangentData()));
  }
  GLCheckRuntimeErrors();
}

void Model3DRenderer::UseProgramVariant(Renderer& renderer, int32_t variant,
                                        const std::shared_ptr<Model3DShaderData>& data) {
  Model3DProgramVariant& v = Programs().variants.at(static_cast<size_t>(variant));
  renderer.ShaderStateRef()->UseShaderData(v.program, data);
  data->SetMode(variant);
  data->SetProgram(v.program);
  const Matrix4 clip = data->Projection() * data->View();
  glUniformMatrix4fv(Model3DLocationAt(v.locations, Model3DLoc_ClipMatrix), 1, GL_FALSE, clip.Data());
  glUniformMatrix4fv(Model3DLocationAt(v.locations, Model3DLoc_View), 1, GL_FALSE, data->View().Data());
  // Sampler uniforms take a unit index, not the GL_TEXTUREn enum, so the enum base is subtracted;
  // GL_TEXTURE3 uploads 3.
  glUniform1i(Model3DLocationAt(v.locations, Model3DLoc_BaseUnit), static_cast<GLint>(data->BaseUnit() - GL_TEXTURE0));
  GLCheckRuntimeErrors();
  data->Colors().Upload(renderer.Settings().linearColor, v.colorLocations[0], v.colorLocations[1]);
  data->Lighting().Upload(renderer, *v.program, Model3DLocationAt(v.locations, Model3DLoc_NormalMatrix),
                          v.lightTable1, v.lightTable2);
  // Only the main variant with a lighting shader gets the material unit, reflection texture and
  // environment. Variant 1 instead turns the reflection switch off.
  if (variant == 0 && data->Lighting().lightingShader) {
    glUniform1i(Model3DLocationAt(v.locations, Model3DLoc_MaterialUnit),
                static_cast<GLint>(data->MaterialUnit() - GL_TEXTURE0));
    data->BindReflectionTexture(renderer, v.locations);
    data->UploadEnvironment(v.locations);
  } else if (variant == 1) {
    glUniform1i(Model3DLocationAt(v.locations, Model3DLoc_ReflectionSwitch), 0);
  }
  GLCheckRuntimeErrors();
}

// Expects the variant's program to be current already, as UseProgramVariant leaves it. Opacity is
// a percentage: 75 gives o = 0.75, which scales the diffuse, emissive, specular and ambient
// colours. Variants other than 0 return after the diffuse, layer colour and blend state. Only
// variant 0 sets lighting maps, shininess, reflectivities, refraction and the reflection canvas.
void Model3DRenderer::SetMaterialUniforms(int32_t frame, int32_t variant, Renderer& renderer,
                                          const Model3DMaterial& material, const Model3DMaterialOverride* override,
                                          const TextureEnvMode* layerColor,
                                          const std::shared_ptr<Canvas>& reflectionCanvas) {
  Model3DProgramVariant& v = Programs().variants.at(static_cast<size_t>(variant));
  const auto& at = v.locations;
  const bool linear = renderer.Settings().linearColor;
  const float o = material.Opacity() / 100.0f;
  const auto diffuseMap = GetMaterialMap(Model3DMaterial::DiffuseMap, material, override, renderer, false, frame);
  const auto map1 = GetMaterialMap(Model3DMaterial::SpecularMap, material, override, renderer, false, frame);
  const auto map3 = GetMaterialMap(Model3DMaterial::NormalMap, material, override, renderer, false, frame);
  const auto bumpMap = GetMaterialMap(Model3DMaterial::BumpMap, material, override, renderer, false, frame);
  const float bumpDepth = material.MaxBumpDepth();

  BindMaterialMap(diffuseMap, Model3DLocationAt(at, Model3DLoc_HasDiffuseMap), GL_TEXTURE0);
  const kavo::project::KavoColor diffuse = material.DiffuseColor();
  float d[4] = {diffuse.R(linear) * o, diffuse.G(linear) * o, diffuse.B(linear) * o, diffuse.A() * o};
  // In the light pass, diffuse becomes opaque white, overriding opacity. The diffuse-map flag just
  // set by BindMaterialMap is cleared, and the map1 flag, reflectivities, refraction amount and
  // reflection info are zeroed.
  if (blendMode_ == 0) {
    std::fill(d, d + 4, 1.0f);
    glUniform1i(Model3DLocationAt(at, Model3DLoc_HasDiffuseMap), 0);
    glUniform1i(Model3DLocationAt(at, Model3DLoc_HasMap1), 0);
    glUniform1f(Model3DLocationAt(at, Model3DLoc_DiffuseReflectivity), 0.0f);
    glUniform1f(Model3DLocationAt(at, Model3DLoc_SpecularReflectivity), 0.0f);
    glUniform1f(Model3DLocationAt(at, Model3DLoc_RefractionAmount), 0.0f);
    glUniform4f(Model3DLocationAt(at, Model3DLoc_ReflectionMapInfo), 0.0f, 0.0f, 0.0f, 0.0f);
  }
  glUniform4fv(Model3DLocationAt(at, Model3DLoc_DiffuseColor), 1, d);
  // Without a layer colour, the layer tint is opaque white with mode 0. The layer colour is always
  // uploaded in its linear form, whatever the render's colour setting.
  const kavo::project::KavoColor layer =
      layerColor ? layerColor->color : kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
  glUniform4f(Model3DLocationAt(at, Model3DLoc_LayerColor), layer.R(true), layer.G(true), layer.B(true), layer.A());
  glUniform1f(Model3DLocationAt(at, Model3DLoc_LayerColorMode), layerColor ? static_cast<float>(layerColor->mode) : 0.0f);
  GLCheckRuntimeErrors();
  // Outside the light pass, premultiplied colour is blended over the destination.
  // ResetMaterialState disables blending again and restores GL_ONE, GL_ONE.
  if (blendMode_ == 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (variant != 0) return;

  const auto data = CurrentModelData(renderer);
  const auto& lighting = data ? data->Lighting().lightingShader : nullptr;
  // Material, bump and normal maps go to the lighting shader only when the light range is not
  // empty (last >= first). A range with first 2 and last 1 skips them.
  if (lighting && data->Lighting().last >= data->Lighting().first) {
    lighting->SetBumpMap(v.lightTable1, bumpMap, bumpDepth);
    lighting->SetMap3(v.lightTable1, map3);
    lighting->SetMaterial(v.lightTable1, material);
  }
  // In the light pass the maps stay off.
  BindMaterialMap(blendMode_ == 0 ? nullptr : map1, Model3DLocationAt(at, Model3DLoc_HasMap1), GL_TEXTURE10);
  UploadScaled(Model3DLocationAt(v.lightTable2, Model3DLight2_Emissive), material.EmissiveColor(), o, linear);
  glUniform2f(Model3DLocationAt(v.lightTable2, Model3DLight2_Shininess), 1.0f, material.Shininess());
  UploadScaled(Model3DLocationAt(at, Model3DLoc_SpecularColor), material.SpecularColor(), o, linear);
  UploadScaled(Model3DLocationAt(at, Model3DLoc_AmbientColor), material.AmbientColor(), o, linear);
  // Outside the light pass the percentages become fractions, so a diffuse reflectivity of 40
  // uploads 0.4. In the light pass the zeros set earlier stay.
  if (blendMode_ != 0) {
    glUniform1f(Model3DLocationAt(at, Model3DLoc_DiffuseReflectivity), material.DiffuseReflectivity() / 100.0f);
    glUniform1f(Model3DLocationAt(at, Model3DLoc_SpecularReflectivity), material.SpecularReflectivity() / 100.0f);
    glUniform1f(Model3DLocationAt(at, Model3DLoc_RefractionAmount), material.RefractionAmount() / 100.0f);
  }
  glUniform1f(Model3DLocationAt(at, Model3DLoc_RefractionIndex), material.RefractionIndex());
  GLCheckRuntimeErrors();
  // The reflection canvas is bound on unit 11 with linear filtering and repeat wrapping. The info
  // packs an on flag, the reciprocal texel size and the quality factor; a 512 by 256 texture gives
  // (1, 1/512, 1/256, factor). A width or height of 0 is clamped to 1 so it never divides by zero.
  if (reflectionCanvas && reflectionCanvas->Texture()) {
    glActiveTexture(GL_TEXTURE11);
    glBindTexture(GL_TEXTURE_2D, reflectionCanvas->Texture()->Name());
    SetTexture2DParameters(GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    glActiveTexture(GL_TEXTURE0);
    const auto& texture = *reflectionCanvas->Texture();
    if (blendMode_ != 0)
      glUniform4f(Model3DLocationAt(at, Model3DLoc_ReflectionMapInfo), 1.0f,
                  1.0f / static_cast<float>(std::max(texture.Width(), 1)),
                  1.0f / static_cast<float>(std::max(texture.Height(), 1)),
                  QualityFactor(renderer.Settings().qualityIndex));
    glUniform1i(Model3DLocationAt(at, Model3DLoc_EnvironmentUnit), 11);
  } else {
    glUniform4f(Model3DLocationAt(at, Model3DLoc_ReflectionMapInfo), 0.0f, 0.0f, 0.0f, 0.0f);
  }
  GLCheckRuntimeErrors();
}

// Undoes SetMaterialUniforms for the same variant and reflection canvas. For variant 0 it releases
// the lighting shader's material and maps and unbinds unit 10, and unit 11 too when a reflection
// canvas was bound there. For every variant it leaves unit 0 active with no texture, and outside
// the light pass it turns blending off.
void Model3DRenderer::ResetMaterialState(Renderer& renderer, int32_t variant,
                                         const std::shared_ptr<Canvas>& reflectionCanvas) {
  if (variant == 0) {
    Model3DProgramVariant& v = Programs().variants.at(0);
    const auto data = CurrentModelData(renderer);
    if (const auto& lighting = data ? data->Lighting().lightingShader : nullptr) {
      lighting->ReleaseMaterial(v.lightTable1);
      lighting->ReleaseBumpMap(v.lightTable1);
      lighting->ReleaseMap3(v.lightTable1);
    }
    glActiveTexture(GL_TEXTURE10);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (reflectionCanvas && reflectionCanvas->Texture()) {
      glActiveTexture(GL_TEXTURE11);
      glBindTexture(GL_TEXTURE_2D, 0);
      SetTexture2DParameters(GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  SetTexture2DParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_CLAMP);
  if (blendMode_ == 1) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  GLCheckRuntimeErrors();
}

// Draws every batch of the item for one sample, with the variant already in use. Static geometry
// always reads batch list 0, while animated geometry reads the list of its sample: sample 2 reads
// batches[2]. Negative samples count as 0. Batches without an instance list for the sample are
// skipped.
void Model3DRenderer::DrawItem(int32_t sample, Renderer& renderer, int32_t variant,
                               const std::shared_ptr<Model3DShaderData>& data, Model3DRenderItem& item,
                               bool drawOpaque, bool drawSemiTransparent, const std::wstring& namePrefix) {
  Model3DProgramVariant& v = Programs().variants.at(static_cast<size_t>(variant));
  for (GLuint a : kModelAttributes) glEnableVertexAttribArray(a);
  if (variant == 0 && data) {
    data->SetEnvironment(item.environmentMap, v.locations);
    data->SetReflectionTexture(renderer, item.aoCanvas, v.locations);
  }
  if (data) {
    const LightingState& lighting = data->Lighting();
    // The lighting switch is 1 only when the item is illuminated and flagA is set, and drops to
    // 0.8 when the item has billboarded lights. The shadow switch is 1 only when the item receives
    // shadows and flagB is set.
    float x = item.illuminated && lighting.flagA ? 1.0f : 0.0f;
    if (x > 0.0f && item.billboardedLights) x = 0.8f;
    const float y = item.receiveShadows && lighting.flagB ? 1.0f : 0.0f;
    glUniform2f(Model3DLocationAt(v.lightTable2, Model3DLight2_Switches), x, y);
  }
  GLCheckRuntimeErrors();
  const size_t s = static_cast<size_t>(std::max(sample, 0));
  const size_t listIndex = item.staticGeometry ? 0 : s;
  if (listIndex < item.batches.size()) {
    const auto& list = item.batches[listIndex];
    for (size_t b = 0; b < list.size() && b < item.instances.size(); ++b) {
      if (s >= item.instances[b].size()) continue;
      DrawBatch(sample, renderer, variant, data, item, b, list[b].get(), item.instances[b][s], drawOpaque,
                drawSemiTransparent, namePrefix);
    }
  }
  for (GLuint a : kModelAttributes) glDisableVertexAttribArray(a);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glFlush();
  GLCheckRuntimeErrors();
}

// A semi-transparent material draws only when drawSemiTransparent is set, and any other material
// only when drawOpaque is. An opaque pass and a transparent pass therefore each draw their share
// of the batches. A planar-reflection material finds its canvas under namePrefix followed by the
// material ID text.
void Model3DRenderer::DrawBatch(int32_t sample, Renderer& renderer, int32_t variant,
                                const std::shared_ptr<Model3DShaderData>& data, Model3DRenderItem& item,
                                uint64_t batchIndex, const GeometryBatch* batch, const std::vector<Matrix4>& instances,
                                bool drawOpaque, bool drawSemiTransparent, const std::wstring& namePrefix) {
  const auto asset = item.asset.lock();
  if (!asset || !batch) return;
  Model3DProgramVariant& v = Programs().variants.at(static_cast<size_t>(variant));
  const Model3DMaterial& material = MaterialAt(*asset, batch->MaterialIndex());
  const bool drawn = material.IsSemiTransparent() ? drawSemiTransparent : drawOpaque;

  std::shared_ptr<Canvas> reflection;
  bool replacedEnvironment = false;
  if (material.ReflectionMode() == Model3DMaterial::PlanarReflection) {
    const auto found = item.reflectionCanvases.find(namePrefix + material.ID().ToWString());
    if (found != item.reflectionCanvases.end()) reflection = found->second;
    if (reflection && variant == 0 && data && item.environmentMap && item.environmentMap->sphericalCanvas) {
      // The planar reflection stands in for the environment on this batch.
      auto empty = std::make_shared<EnvironmentMapRenderData>(*item.environmentMap);
      // The change is made on a copy, so item.environmentMap itself is untouched. The copy's
      // irradiance matrices are zeroed, its map type is set to 1000, and its canvas, pixel and
      // cube texture sources are dropped.
      empty->irradianceRed = empty->irradianceGreen = empty->irradianceBlue = Matrix4(std::array<float, 16>{});
      empty->mapType = 1000;
      empty->sphericalCanvas.reset();
      empty->pixels8.reset();
      empty->pixelsFloat.reset();
      empty->cubeTexture.reset();
      data->SetEnvironment(empty, v.locations);
      replacedEnvironment = true;
    }
  }
  if (drawn && batch->VertexCount() > 0) {
    const auto buffer = GetBatchVertexBuffer(item.staticGeometry, item.layerTime, item.assetIdText,
                                             item.instanceIdText, sample, batchIndex, *batch, renderer);
    if (buffer) {
      const auto instance = item.instance.lock();
      std::shared_ptr<Model3DMaterialOverride> override;
      // The override comes from the live instance at the batch's material index. An expired
      // instance, or an index past its overrides list, draws with no override.
      if (instance) {
        const auto overrides = instance->MaterialOverrides();
        const int index = batch->MaterialIndex();
        if (index >= 0 && static_cast<size_t>(index) < overrides.size()) override = overrides[static_cast<size_t>(index)];
      }
      SetMaterialUniforms(item.frame, variant, renderer, material, override.get(), item.textureEnvMode.get(),
                          reflection);
      glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
      PointAttributes(true);
      // Issues one draw call per instance matrix, all with the same buffer and material. An empty
      // instance list still sets and resets the material but draws nothing.
      for (const Matrix4& matrix : instances) {
        if (data) data->UploadModelMatrix(v.locations, matrix);
        glDrawArrays(GL_TRIANGLES, 0, batch->VertexCount());
      }
      GLCheckRuntimeErrors();
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      ResetMaterialState(renderer, variant, reflection);
      RebindActiveCanvas(renderer);
    }
  }
  // The item's own environment is restored whether or not the batch was drawn, so the next batch
  // does not inherit the emptied copy.
  if (replacedEnvironment) data->SetEnvironment(item.environmentMap, v.locations);
}

// A depth-pass draw through a caller's program: only position and texture coordinates are enabled,
// and uniforms go to the locations the caller passes. Returns false when the render is aborted
// between batches, leaving the later batches undrawn. Attributes, unit 0 and the buffer are still
// reset before returning.
bool Model3DRenderer::DrawItemGeometry(int32_t sample, Renderer& renderer, Model3DRenderItem& item, float alphaScale,
                                       int32_t modelMatrixLocation, int32_t diffuseFlagLocation,
                                       int32_t alphaLocation, float sampleWeight) {
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(8);
  bool completed = true;
  const size_t s = static_cast<size_t>(std::max(sample, 0));
  const size_t listIndex = item.staticGeometry ? 0 : s;
  if (listIndex < item.batches.size()) {
    const auto& list = item.batches[listIndex];
    for (size_t b = 0; b < list.size() && b < item.instances.size(); ++b) {
      if (renderer.IsRenderAborted()) {
        completed = false;
        break;
      }
      if (!list[b]) continue;
      DrawBatchGeometry(sample, renderer, item, b, *list[b], alphaScale, modelMatrixLocation, diffuseFlagLocation,
                        alphaLocation, sampleWeight);
    }
  }
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(8);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glFlush();
  GLCheckRuntimeErrors();
  return completed;
}

void Model3DRenderer::DrawBatchGeometry(int32_t sample, Renderer& renderer, Model3DRenderItem& item,
                                        uint64_t batchIndex, const GeometryBatch& batch, float alphaScale,
                                        int32_t modelMatrixLocation, int32_t diffuseFlagLocation,
                                        int32_t alphaLocation, float sampleWeight) {
  const auto asset = item.asset.lock();
  if (!asset || batch.VertexCount() <= 0) return;
  const size_t s = static_cast<size_t>(std::max(sample, 0));
  if (batchIndex >= item.instances.size() || s >= item.instances[batchIndex].size()) return;
  const Model3DMaterial& material = MaterialAt(*asset, batch.MaterialIndex());
  const auto diffuse = GetMaterialMap(Model3DMaterial::DiffuseMap, material, nullptr, renderer, false, item.frame);
  const auto buffer = GetBatchVertexBuffer(item.staticGeometry, item.layerTime, item.assetIdText,
                                           item.instanceIdText, sample, batchIndex, batch, renderer);
  if (!buffer) return;
  if (diffuseFlagLocation > 0) BindMaterialMap(diffuse, diffuseFlagLocation, GL_TEXTURE0);
  // Alpha is all or nothing: 1 when both opacity and alphaScale are positive, otherwise 0, then
  // multiplied by sampleWeight. Opacity 30 with weight 0.25 uploads 0.25. A location of 0 or below
  // skips the diffuse flag or the alpha upload.
  const float alpha = material.Opacity() > 0.0f && alphaScale > 0.0f ? 1.0f : 0.0f;
  if (alphaLocation > 0) glUniform1f(alphaLocation, alpha * sampleWeight);
  glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
  PointAttributes(false);
  for (const Matrix4& matrix : item.instances[batchIndex][s]) {
    glUniformMatrix4fv(modelMatrixLocation, 1, GL_FALSE, matrix.Data());
    glDrawArrays(GL_TRIANGLES, 0, batch.VertexCount());
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLCheckRuntimeErrors();
}

// --- Selection ---

bool HasModelSelection(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups) {
  // Returns true as soon as one live asset has any selected material or group ID. Null groups and
  // expired assets are skipped.
  for (const auto& group : groups) {
    const auto asset = group ? group->asset.lock() : nullptr;
    if (asset && (!asset->SelectedMaterialIDList().empty() || !asset->SelectedGroupIDList().empty())) return true;
  }
  return false;
}

// A node is selected when its group ID is in the asset's selected group list. DrawSelectedNode
// carries this flag down, so a selected node selects its whole subtree.
bool IsNodeSelected(const Model3DAsset& asset, const Model3DRenderGroupNode& node) {
  return Contains(asset.SelectedGroupIDList(), node.groupID);
}

// Selected geometry is drawn as wireframe in opaque red through variant 0's program. When lighting
// is needed and either flag is set, both flags are cleared and the light matrices are re-sent with
// zeros so the outline is unlit. The flags are then restored afterwards. Polygon mode returns to
// fill even when a node draw throws.
void Model3DRenderer::DrawSelection(Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups) {
  auto selection = Model3DMaterial::Create();
  selection->SetOpacity(100.0f);
  selection->SetDiffuseColor(kavo::project::KavoColor(1.0f, 0.0f, 0.0f, 1.0f, false));
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const auto data = CurrentModelData(renderer);
  Model3DProgramVariant& v = Programs().variants.at(0);
  bool switched = false;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  if (data && data->Lighting().NeedsLighting() && (data->Lighting().flagA || data->Lighting().flagB)) {
    LightingState& lighting = data->Lighting();
    flagA = lighting.flagA;
    flagB = lighting.flagB;
    lighting.flagA = lighting.flagB = 0;
    if (lighting.lightingShader)
      lighting.lightingShader->SetLightMatrices(renderer.Settings().linearColor, *v.program, v.lightTable2,
                                                *lighting.material, 0, 0);
    switched = true;
  }
  try {
    for (const auto& group : groups) {
      const auto asset = group ? group->asset.lock() : nullptr;
      if (!asset || !group->root) continue;
      DrawSelectedNode(renderer, *group, *group->root, IsNodeSelected(*asset, *group->root), *selection);
    }
  } catch (...) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    throw;
  }
  if (switched) {
    LightingState& lighting = data->Lighting();
    lighting.flagA = flagA;
    lighting.flagB = flagB;
    if (lighting.lightingShader)
      lighting.lightingShader->SetLightMatrices(renderer.Settings().linearColor, *v.program, v.lightTable2,
                                                *lighting.material, flagA, flagB);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  GLCheckRuntimeErrors();
}

// Walks the node tree depth first. A batch is drawn when this node or an ancestor is selected, or
// when its material ID is selected. Geometry comes from the group's first sample list at sample 0.
// The model matrix is uploaded for every batch index before the checks, and a batch index without
// a matrix gets a default Matrix4.
void Model3DRenderer::DrawSelectedNode(Renderer& renderer, const Model3DRenderGroup& group,
                                       const Model3DRenderGroupNode& node, bool selected,
                                       const Model3DMaterial& selectionMaterial) {
  const auto asset = group.asset.lock();
  if (!asset) return;
  const auto& materialIds = asset->SelectedMaterialIDList();
  if (materialIds.empty() && asset->SelectedGroupIDList().empty()) return;
  selected = selected || IsNodeSelected(*asset, node);
  Model3DProgramVariant& v = Programs().variants.at(0);
  const auto data = CurrentModelData(renderer);
  const auto instance = group.instance.lock();
  const std::wstring assetId = asset->ID().ToWString();
  const std::wstring instanceId = instance ? instance->ID().ToWString() : std::wstring();
  const Model3DBatchList* list = group.sampleGeometry.empty() ? nullptr : &group.sampleGeometry.front();
  for (size_t b = 0; b < node.batchIndices.size(); ++b) {
    const uint64_t index = node.batchIndices[b];
    const Matrix4 matrix = b < node.batchMatrices.size() ? node.batchMatrices[b] : Matrix4();
    if (data)
      data->UploadModelMatrix(v.locations, matrix);
    else
      glUniformMatrix4fv(Model3DLocationAt(v.locations, Model3DLoc_ModelMatrix), 1, GL_FALSE, matrix.Data());
    if (!list || index >= list->size() || !(*list)[index]) continue;
    const GeometryBatch& batch = *(*list)[index];
    const Model3DMaterial& material = MaterialAt(*asset, batch.MaterialIndex());
    if (!(selected || Contains(materialIds, material.ID())) || batch.VertexCount() <= 0) continue;
    // Animated geometry is keyed by the group's own layer time, as its draw is.
    const auto buffer = GetBatchVertexBuffer(group.isStatic, group.relativeTime, assetId, instanceId, 0, index, batch,
                                             renderer);
    if (!buffer) continue;
    // Each outlined batch sets and then resets the full material state, using the selection
    // material with no override and no reflection canvas.
    SetMaterialUniforms(group.frame, 0, renderer, selectionMaterial, nullptr, group.textureEnvMode.get(), nullptr);
    for (GLuint a : kModelAttributes) glEnableVertexAttribArray(a);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
    PointAttributes(true);
    glDrawArrays(GL_TRIANGLES, 0, batch.VertexCount());
    for (GLuint a : kModelAttributes) glDisableVertexAttribArray(a);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ResetMaterialState(renderer, 0, nullptr);
    RebindActiveCanvas(renderer);
    GLCheckRuntimeErrors();
  }
  // Children inherit the selected flag, so everything under a selected group node is outlined.
  for (const auto& child : node.children)
    if (child) DrawSelectedNode(renderer, group, *child, selected, selectionMaterial);
}

}  // namespace kavo::lumo::lib
