/*
 * Sets the shader uniforms and texture units that one draw of a 3D model needs: the model, normal
 * and view-rotation matrices, lights and shadow maps, environment irradiance, the reflection
 * texture and clip planes. MakeModel3DShaderData gathers the arguments and the renderer's mirror
 * and display state into a Construction record, then builds a Model3DShaderData that keeps it.
 * LightingState holds the light range first..last and the shadow maps; its Upload fills
 * boundTextures, and ReleaseShadowTextures undoes those bindings. SetEnvironment ends in
 * UploadEnvironment, which ends in UploadClipPlanes, and ReleaseTextures closes a draw by
 * unbinding what the setters bound. Missing uniform locations come back as -1, which glUniform
 * calls ignore.
 */
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Each component must be within 1e-5 of zero. Normalised uses this so it never divides by a zero
// length.
bool NearZero(const Vector3& v) {
  return std::fabs(v.x) <= 1e-5f && std::fabs(v.y) <= 1e-5f && std::fabs(v.z) <= 1e-5f;
}

Vector3 Normalised(Vector3 v) {
  // A near-zero vector comes back unchanged; for example (0, 0, 1e-6) is not scaled.
  if (NearZero(v)) return v;
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

uint32_t TextureNameOf(const std::shared_ptr<Canvas>& canvas) {
  // A null canvas, or one without a texture, yields the same maximum value. The setters therefore
  // see null-to-null as no change.
  return canvas && canvas->Texture() ? canvas->Texture()->Name() : static_cast<uint32_t>(-1);
}

// Binds the canvas's texture on `unit` with edge clamping and linear
// filters (trilinear when its mipmaps are valid), on that texture itself:
// the filters of whatever unit 0 holds stay as they are.
void BindOnUnit(uint32_t unit, const Canvas& canvas) {
  const auto& texture = canvas.Texture();
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture ? texture->Name() : 0);
  // The mipmap min filter is used only when mipmaps exist and are marked valid; otherwise plain
  // linear.
  const bool mipmapped = texture && texture->hasMipmaps && texture->mipmapsValid;
  SetTexture2DParameters(mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                         GL_CLAMP_TO_EDGE);
  // Unit 0 is made active again, so later texture calls land on unit 0.
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

void UnbindUnit(uint32_t unit) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, 0);
  SetTexture2DParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

void UploadColor(int32_t location, const kavo::project::KavoColor& color, bool linear) {
  glUniform4f(location, color.R(linear), color.G(linear), color.B(linear), color.A());
}

// The material kinds for which the planar-reflection pass clips at the mirror plane.
bool MirrorsItsScene(int32_t kind) {
  return kind == MaterialKind_Composition || kind == MaterialKind_Image || kind == MaterialKind_Solid ||
         kind == MaterialKind_TextBox || kind == MaterialKind_Video || kind == MaterialKind_Model3D;
}

}  // namespace

// Changes the parameters of whatever texture is bound to GL_TEXTURE_2D on the active unit.
void SetTexture2DParameters(uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
}

int32_t Model3DLocationAt(const Model3DLocationTable& table, int32_t index) {
  // Negative or past-the-end indices give -1. That way a short table skips the upload instead of
  // reading out of range.
  return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : -1;
}

// --- LightingState ---

bool LightingState::NeedsLighting() const { return material && material->NeedsLighting(); }

// The normal matrix is uploaded every time. Without a lighting shader nothing else happens.
// SetLights is first called with default values (identity matrix, zero viewport, no texture).
// Then, only if the material needs lighting, shadow mode 1 or 2 sets lights with shadow maps and
// SetLightMatrices runs.
void LightingState::Upload(Renderer& renderer, const zytl::gl::ZyShaderProgram& program, int32_t normalMatrixLocation,
                           const std::vector<int32_t>& lightTable, const std::vector<int32_t>& lightTable2) {
  glUniformMatrix3fv(normalMatrixLocation, 1, GL_FALSE, normalMatrix.data());
  GLCheckRuntimeErrors();
  if (!lightingShader) return;
  const bool linear = renderer.Settings().linearColor;
  const int32_t maxLights = lightingShader->MaxLights();
  ShadowLightRange none;
  lightingShader->SetLights(linear, maxLights, program, lightTable, Matrix4(), {0.0f, 0.0f}, nullptr, GL_TEXTURE0, {},
                            none, 0);
  // Cleared here so boundTextures lists only this upload's bindings, which ReleaseShadowTextures
  // relies on.
  boundTextures.clear();
  if (!NeedsLighting()) return;
  switch (ShadowMode()) {
    case 1:
      lightingShader->SetLightsAndShadowMaps(linear, maxLights, program, lightTable, view, viewportSize, lightTexture,
                                             lightUnit, lights.lights, first, last, shadowMaps, boundTextures,
                                             lightsFlag);
      BindShadowMapTextures(boundTextures);
      break;
    case 2:
      lightingShader->SetLightsAndSoftShadowMaps(linear, maxLights, program, lightTable, view, viewportSize,
                                                 lightTexture, lightUnit, lights.lights, first, last, shadowMaps,
                                                 boundTextures, material->selfShadowBias, lightsFlag);
      // In soft mode each shadow texture is bound here with linear filtering and clamped edges.
      // unitOffset counts from GL_TEXTURE0, and entries without a texture are skipped.
      for (const ShadowMapBinding& entry : boundTextures) {
        if (!entry.texture) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset));
        glBindTexture(GL_TEXTURE_2D, entry.texture->Name());
        SetTexture2DParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
      }
      glActiveTexture(GL_TEXTURE0);
      GLCheckRuntimeErrors();
      break;
    default:
      break;
  }
  lightingShader->SetLightMatrices(linear, program, lightTable2, *material, flagA, flagB);
}

void LightingState::ReleaseShadowTextures() {
  // There is nothing to undo when no lighting ran or nothing was bound.
  if (!NeedsLighting() || boundTextures.empty()) return;
  const int32_t mode = ShadowMode();
  if (mode == 1) {
    UnbindShadowMapTextures(boundTextures);
  } else if (mode == 2) {
    for (const ShadowMapBinding& entry : boundTextures) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset));
      // When the texture is null or reports target 0, GL_TEXTURE_2D is used.
      const GLenum target = entry.texture && entry.texture->Target() ? entry.texture->Target() : GL_TEXTURE_2D;
      glBindTexture(target, 0);
      // After unbinding, the unit's now-bound default texture gets clamp and nearest.
      glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
  }
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

void LightingState::BindLightTexture() const {
  if (!lightTexture) return;
  glActiveTexture(lightUnit);
  glBindTexture(lightTexture->Target() ? lightTexture->Target() : GL_TEXTURE_2D, lightTexture->Name());
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

// Appends to out without clearing it. The shadow maps of visible lights from first to last are
// added, looked up by the light id as a wide string. The range is clamped to the list: first -1,
// last 5 with 3 lights visits 0..2. Lights with no entry are skipped.
void LightingState::CollectShadowMaps(std::vector<std::shared_ptr<AlphaShadowMap>>& out) const {
  const auto& list = lights.lights;
  for (int32_t i = std::max(first, 0); i <= last && static_cast<size_t>(i) < list.size(); ++i) {
    const auto& light = list[static_cast<size_t>(i)];
    if (!light || !light->visible) continue;
    const auto found = shadowMaps.find(light->id.ToWString());
    if (found == shadowMaps.end()) continue;
    out.insert(out.end(), found->second.begin(), found->second.end());
  }
}

// --- Model3DColorParams ---

Model3DColorParams::Model3DColorParams(const Model3DDisplayRecord& record)
    : values{record.f3, record.f1, record.f2, record.flag ? static_cast<float>(record.n + 1) : 0.0f},
      color(record.color) {}

// values holds f3, f1, f2, then n + 1 if flag is set or 0 if not. So n = 0 uploads 1 and stays
// distinct from off.
void Model3DColorParams::Upload(bool linear, int32_t valuesLocation, int32_t colorLocation) const {
  glUniform4fv(valuesLocation, 1, values.data());
  UploadColor(colorLocation, color, linear);
  GLCheckRuntimeErrors();
}

// --- Model3DShaderData ---

Model3DShaderData::Model3DShaderData(std::shared_ptr<zytl::gl::ZyShaderProgram> program, int32_t mode,
                                     std::vector<std::shared_ptr<HalfPlane>> clipPlanes, const Matrix4& projection,
                                     const Matrix4& view, const Model3DDisplayRecord& display, Construction record)
    : program_(std::move(program)),
      mode_(mode),
      projection_(projection),
      view_(view),
      lighting_(std::move(record.lighting)),
      colors_(display),
      baseUnit_(record.baseUnit),
      materialUnit_(record.materialUnit),
      environmentUnit_(record.environmentUnit),
      reflectionUnit_(record.reflectionUnit),
      reflectionTexture_(std::move(record.reflectionTexture)),
      irradiance_(record.irradiance),
      clipPlanes_(std::move(clipPlanes)) {}

// The last pass is the one whose last index is the final light. With 4 lights that is last == 3;
// with no lights it is last == -1.
bool Model3DShaderData::IsLastLightPass() const {
  return lighting_.last == static_cast<int32_t>(lighting_.lights.lights.size()) - 1;
}

// The environment and reflection units are released only when BindsEnvironment holds. Resetting
// the members makes the next setter compare against null, so it rebinds. Unit 0 is then left
// active with nearest filtering.
void Model3DShaderData::ReleaseTextures() {
  if (BindsEnvironment()) {
    if (environmentCanvas_) {
      UnbindUnit(environmentUnit_);
      environmentCanvas_.reset();
    }
    if (reflectionTexture_) {
      UnbindUnit(reflectionUnit_);
      reflectionTexture_.reset();
    }
  }
  lighting_.ReleaseShadowTextures();
  glActiveTexture(GL_TEXTURE0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLCheckRuntimeErrors();
}

// lighting_.view is refreshed so a later Upload uses the current view. The normal matrix is
// recomputed from view times model only when there is a lighting shader.
void Model3DShaderData::UploadModelMatrix(const Model3DLocationTable& table, const Matrix4& model) {
  glUniformMatrix4fv(Model3DLocationAt(table, Model3DLoc_ModelMatrix), 1, GL_FALSE, model.Data());
  UploadViewRotation(table);
  if (lighting_.lightingShader) {
    lighting_.view = view_;
    lighting_.normalMatrix = (view_ * model).InverseLinearPart();
    glUniformMatrix3fv(Model3DLocationAt(table, Model3DLoc_NormalMatrix), 1, GL_FALSE,
                       lighting_.normalMatrix.data());
  }
  GLCheckRuntimeErrors();
}

void Model3DShaderData::UploadViewRotation(const Model3DLocationTable& table) const {
  Vector3 columns[3];
  // Each column of the view's upper 3x3 is normalised to drop scale: a view that scales by 2 has
  // columns of length 2, which become unit length.
  for (int c = 0; c < 3; ++c) columns[c] = Normalised({view_(0, c), view_(1, c), view_(2, c)});
  // Column c of the upload is row c of the normalised rotation: its transpose.
  float m[9];
  for (int c = 0; c < 3; ++c) {
    m[c * 3 + 0] = columns[c].x;
    m[c * 3 + 1] = columns[c].y;
    m[c * 3 + 2] = columns[c].z;
  }
  glUniformMatrix3fv(Model3DLocationAt(table, Model3DLoc_ViewRotation), 1, GL_TRUE, m);
  GLCheckRuntimeErrors();
}

// With no reflection texture, only the switch is set, to 0. Otherwise the texture is bound and its
// unit index uploaded: GL_TEXTURE12 gives 12. Its size is uploaded too, and the switch follows the
// renderer setting.
void Model3DShaderData::BindReflectionTexture(Renderer& renderer, const Model3DLocationTable& table) const {
  const int32_t switchLocation = Model3DLocationAt(table, Model3DLoc_ReflectionSwitch);
  if (!reflectionTexture_ || !reflectionTexture_->Texture()) {
    glUniform1i(switchLocation, 0);
    GLCheckRuntimeErrors();
    return;
  }
  BindOnUnit(reflectionUnit_, *reflectionTexture_);
  const auto& texture = *reflectionTexture_->Texture();
  glUniform1i(Model3DLocationAt(table, Model3DLoc_ReflectionUnit), static_cast<GLint>(reflectionUnit_ - GL_TEXTURE0));
  glUniform2f(Model3DLocationAt(table, Model3DLoc_ReflectionSize), static_cast<float>(texture.Width()),
              static_cast<float>(texture.Height()));
  glUniform1i(switchLocation, renderer.Settings().BoolOption5() ? 1 : 0);
  GLCheckRuntimeErrors();
}

void Model3DShaderData::SetReflectionTexture(Renderer& renderer, const std::shared_ptr<Canvas>& texture,
                                             const Model3DLocationTable& table) {
  // Textures are compared by texture name, so giving the same texture again, or null twice, does
  // nothing.
  if (TextureNameOf(reflectionTexture_) == TextureNameOf(texture)) return;
  const bool held = static_cast<bool>(reflectionTexture_);
  reflectionTexture_ = texture && texture->Texture() ? texture : nullptr;
  // The unit is unbound only when a texture was held before and none is held now.
  if (!reflectionTexture_ && held) UnbindUnit(reflectionUnit_);
  BindReflectionTexture(renderer, table);
}

void Model3DShaderData::SetEnvironment(const std::shared_ptr<EnvironmentMapRenderData>& environment,
                                       const Model3DLocationTable& table) {
  // A null environment changes nothing, so the previous canvas and irradiance stay.
  if (!environment) return;
  const std::shared_ptr<Canvas>& canvas = environment->sphericalCanvas;
  if (TextureNameOf(environmentCanvas_) == TextureNameOf(canvas)) return;
  const bool held = static_cast<bool>(environmentCanvas_);
  environmentCanvas_ = canvas && canvas->Texture() ? canvas : nullptr;
  if (!environmentCanvas_ && held) UnbindUnit(environmentUnit_);
  // Irradiance is kept only on the last light pass with a lighting shader and a canvas; otherwise
  // all three matrices are zero.
  if (IsLastLightPass() && lighting_.lightingShader && environmentCanvas_)
    irradiance_ = {environment->irradianceRed, environment->irradianceGreen, environment->irradianceBlue};
  else
    irradiance_.fill(Matrix4(std::array<float, 16>{}));
  UploadEnvironment(table);
}

// Irradiance is uploaded every time, the environment texture only when a canvas is held, and the
// clip planes are uploaded again at the end.
void Model3DShaderData::UploadEnvironment(const Model3DLocationTable& table) const {
  glUniformMatrix4fv(Model3DLocationAt(table, Model3DLoc_IrradianceRed), 1, GL_FALSE, irradiance_[0].Data());
  glUniformMatrix4fv(Model3DLocationAt(table, Model3DLoc_IrradianceGreen), 1, GL_FALSE, irradiance_[1].Data());
  glUniformMatrix4fv(Model3DLocationAt(table, Model3DLoc_IrradianceBlue), 1, GL_FALSE, irradiance_[2].Data());
  GLCheckRuntimeErrors();
  if (environmentCanvas_) {
    BindOnUnit(environmentUnit_, *environmentCanvas_);
    glUniform1i(Model3DLocationAt(table, Model3DLoc_EnvironmentUnit),
                static_cast<GLint>(environmentUnit_ - GL_TEXTURE0));
    const auto extents = environmentCanvas_->TextureExtent();
    glUniform2f(Model3DLocationAt(table, Model3DLoc_EnvironmentExtents), extents[0], extents[1]);
    GLCheckRuntimeErrors();
  }
  UploadClipPlanes(table);
}

// Up to kModel3DMaxClipPlanes planes are taken, and null ones are skipped without counting. With a
// cap of 1 and planes {null, A, B}, only A is used. Points and normals go into view space, and
// each normal is normalised again. The count is uploaded even when it is 0.
void Model3DShaderData::UploadClipPlanes(const Model3DLocationTable& table) const {
  std::vector<float> normals;
  std::vector<float> points;
  int32_t count = 0;
  for (const auto& plane : clipPlanes_) {
    if (count == kModel3DMaxClipPlanes) break;
    if (!plane) continue;
    const Point3 p = view_.TransformPoint(plane->point);
    Vector3 n = plane->normal;
    view_.TransformDirection(n);
    n = Normalised(n);
    normals.insert(normals.end(), {n.x, n.y, n.z});
    points.insert(points.end(), {p.x, p.y, p.z});
    ++count;
  }
  if (count > 0) {
    glUniform3fv(Model3DLocationAt(table, Model3DLoc_ClipNormals), count, normals.data());
    glUniform3fv(Model3DLocationAt(table, Model3DLoc_ClipPoints), count, points.data());
  }
  glUniform1i(Model3DLocationAt(table, Model3DLoc_ClipCount), count);
  GLCheckRuntimeErrors();
}

// --- Making ---

std::shared_ptr<HalfPlane> MakeMirrorClipPlane(const Point3& point, const Vector3& normal, const Matrix4& view) {
  // When view is not invertible, its own last column is used as the camera position.
  Matrix4 inverse = view;
  if (Matrix4::IsInvertible(inverse)) inverse.Invert();
  const float w = inverse[15];
  Point3 camera{inverse[12], inverse[13], inverse[14]};
  if (w != 0.0f) camera = {camera.x / w, camera.y / w, camera.z / w};
  Vector3 n = normal;
  const float side = (camera.x - point.x) * n.x + (camera.y - point.y) * n.y + (camera.z - point.z) * n.z;
  // The normal is turned to point away from the camera's side. Plane point (0,0,0), normal
  // (0,0,1), camera at z = 5: side is 5, so the normal becomes (0,0,-1).
  if (side >= 0.0f) n = {-n.x, -n.y, -n.z};
  auto plane = std::make_shared<HalfPlane>();
  MakeEdgeRecord(*plane, point, n, Point3{}, Point3{});
  return plane;
}

// Fills a Construction record from args and the renderer, and returns a shader data object built
// from it with mode 0.
std::shared_ptr<Model3DShaderData> MakeModel3DShaderData(Renderer& renderer, const Model3DShaderDataArguments& args) {
  Model3DShaderData::Construction record;
  LightingState& lighting = record.lighting;
  lighting.lightingShader = args.lightingShader;
  lighting.material = args.material;
  lighting.view = args.view;
  lighting.normalMatrix = args.view.InverseLinearPart();
  lighting.viewportSize = args.viewportSize;
  lighting.lightTexture = args.lightTexture;
  lighting.lightUnit = GL_TEXTURE1;
  lighting.lights = args.lights;
  lighting.first = args.first;
  lighting.last = args.last;
  lighting.shadowMaps = args.shadowMaps;
  lighting.flagA = args.flagA;
  lighting.flagB = args.flagB;

  // This is the same last-pass rule as IsLastLightPass. Irradiance also needs an environment
  // canvas and an irradiance source.
  const bool lastPass = args.last == static_cast<int32_t>(args.lights.lights.size()) - 1;
  if (lastPass && args.lightingShader && args.environmentCanvas && args.irradianceSource) {
    record.irradiance = {args.irradianceSource->irradianceRed, args.irradianceSource->irradianceGreen,
                         args.irradianceSource->irradianceBlue};
  } else {
    record.irradiance.fill(Matrix4(std::array<float, 16>{}));
  }
  // The units are fixed: 0 for the base texture, 10 for the material, 11 for the environment, 12
  // for the reflection, apart from the light texture on unit 1.
  record.baseUnit = GL_TEXTURE0;
  record.materialUnit = GL_TEXTURE10;
  record.environmentUnit = GL_TEXTURE11;
  record.reflectionUnit = GL_TEXTURE12;
  record.reflectionTexture = args.reflectionTexture;

  std::vector<std::shared_ptr<HalfPlane>> planes = args.clipPlanes;
  const auto& mirror = renderer.CurrentMirrorSource();
  // In a planar-reflection pass with a mirror source, the given planes are dropped. Only the
  // mirror's plane is used, and only when its material is one of the MirrorsItsScene kinds.
  if (renderer.Settings().RenderPass() == RenderPass_PlanarReflection && mirror) {
    planes.clear();
    if (mirror->material && MirrorsItsScene(mirror->material->Kind()))
      planes.push_back(MakeMirrorClipPlane(mirror->point, mirror->normal, args.view));
  }
  return std::make_shared<Model3DShaderData>(args.program, 0, std::move(planes), args.projection, args.view,
                                             renderer.Model3DDisplay(), std::move(record));
}

}  // namespace kavo::lumo::lib
