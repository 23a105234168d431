#pragma once
// The per-draw parameter set of the lit model programs: camera matrices, the
// lights of one light pass with their shadow maps, environment lighting, the
// reflection texture, colour parameters and the clip planes. The model
// renderer makes one per batch and light pass and makes it current through
// the shader state, which releases it when another program takes over.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"
#include "modules/lumo/lumolib/camera/Rotations.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"
#include "modules/lumo/lumolib/shading/AbstractShaderData.h"
#include "siblings/project/values/KavoColor.h"

namespace zytl::gl {
class ZyShaderProgram;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Canvas;
class EnvironmentMapRenderData;
class HalfPlane;
class Renderer;
struct MaterialProperties;
struct Model3DDisplayRecord;

// Places in a model program's location table.
enum Model3DLocation : int32_t {
  Model3DLoc_ClipMatrix = 12,
  Model3DLoc_View = 13,
  Model3DLoc_ViewRotation = 14,
  Model3DLoc_ModelMatrix = 15,
  Model3DLoc_NormalMatrix = 16,
  Model3DLoc_BaseUnit = 17,
  Model3DLoc_HasDiffuseMap = 18,
  Model3DLoc_MaterialUnit = 19,
  Model3DLoc_HasMap1 = 20,
  Model3DLoc_DiffuseColor = 21,
  Model3DLoc_SpecularColor = 22,
  Model3DLoc_AmbientColor = 23,
  Model3DLoc_DiffuseReflectivity = 24,
  Model3DLoc_EnvironmentUnit = 25,
  Model3DLoc_SpecularReflectivity = 26,
  Model3DLoc_EnvironmentExtents = 27,
  Model3DLoc_RefractionAmount = 28,
  Model3DLoc_RefractionIndex = 29,
  Model3DLoc_ReflectionSwitch = 30,
  Model3DLoc_ReflectionMapInfo = 31,
  Model3DLoc_IrradianceRed = 32,
  Model3DLoc_IrradianceGreen = 33,
  Model3DLoc_IrradianceBlue = 34,
  Model3DLoc_ReflectionUnit = 35,
  Model3DLoc_ReflectionSize = 36,
  Model3DLoc_ClipNormals = 37,
  Model3DLoc_ClipPoints = 38,
  Model3DLoc_ClipCount = 39,
  Model3DLoc_LayerColor = 40,
  Model3DLoc_LayerColorMode = 41,
  Model3DLoc_TableSize = 42,
};

// The second light table: entry 0 the lighting object's, then (1,
// shininess), the emissive colour and the lighting switches.
enum Model3DLightTable2 : int32_t {
  Model3DLight2_Material = 0,
  Model3DLight2_Shininess = 1,
  Model3DLight2_Emissive = 2,
  Model3DLight2_Switches = 3,
};

constexpr int32_t kModel3DMaxClipPlanes = 10;

using Model3DLocationTable = std::vector<int32_t>;
// Location `index` of `table`, -1 past its end (GL ignores uploads to -1).
int32_t Model3DLocationAt(const Model3DLocationTable& table, int32_t index);

using IrradianceMatrices = std::array<Matrix4, 3>;

// Filters and wrapping of the 2D texture bound on the active unit.
void SetTexture2DParameters(uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT);

struct LightingState {
  std::shared_ptr<LightingShader> lightingShader;
  std::shared_ptr<MaterialProperties> material;
  Matrix4 view;
  zytl::matl::ZyMatrix3Columns normalMatrix{};
  zytl::matl::ZyVector<2, float> viewportSize{0.0f, 0.0f};
  std::shared_ptr<zytl::gl::ZyTexture> lightTexture;
  uint32_t lightUnit = 0;
  LightDataMap lights;
  int32_t first = 0;
  int32_t last = -1;
  AlphaShadowMapTable shadowMaps;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  ShadowMapBindingList boundTextures;
  std::shared_ptr<void> spareA;
  std::shared_ptr<void> spareB;
  uint8_t lightsFlag = 0;

  // Normal matrix, the lighting object's reset, then the pass's lights with
  // their shadow maps (mode 1 or 2) and the material switches.
  void Upload(Renderer& renderer, const zytl::gl::ZyShaderProgram& program, int32_t normalMatrixLocation,
              const std::vector<int32_t>& lightTable, const std::vector<int32_t>& lightTable2);
  // Unbinds the shadow textures Upload bound; unit 0 selected afterwards.
  void ReleaseShadowTextures();
  void BindLightTexture() const;
  // The shadow maps of the visible lights of the pass, in light order.
  void CollectShadowMaps(std::vector<std::shared_ptr<AlphaShadowMap>>& out) const;
  bool NeedsLighting() const;
  int32_t ShadowMode() const { return lightingShader ? lightingShader->ShadowMapMode() : 0; }
};

struct Model3DColorParams {
  std::array<float, 4> values{-1.0f, -1.0f, -1.0f, -1.0f};
  kavo::project::KavoColor color{-1.0f, -1.0f, -1.0f, -1.0f};

  Model3DColorParams() = default;
  // (f3, f1, f2, n + 1 when the flag is set else 0) and the record's colour.
  explicit Model3DColorParams(const Model3DDisplayRecord& record);
  void Upload(bool linear, int32_t valuesLocation, int32_t colorLocation) const;
};

class Model3DShaderData : public AbstractShaderData {
 public:
  struct Construction {
    LightingState lighting;
    IrradianceMatrices irradiance{};
    uint32_t baseUnit = 0;
    uint32_t materialUnit = 0;
    uint32_t environmentUnit = 0;
    uint32_t reflectionUnit = 0;
    std::shared_ptr<Canvas> reflectionTexture;
  };

  Model3DShaderData(std::shared_ptr<zytl::gl::ZyShaderProgram> program, int32_t mode,
                    std::vector<std::shared_ptr<HalfPlane>> clipPlanes, const Matrix4& projection,
                    const Matrix4& view, const Model3DDisplayRecord& display, Construction record);

  void Release(ShaderState&) override { ReleaseTextures(); }
  std::shared_ptr<zytl::gl::ZyShaderProgram> Program() const override { return program_; }
  void ReleaseTextures();

  void UploadModelMatrix(const Model3DLocationTable& table, const Matrix4& model);
  void UploadViewRotation(const Model3DLocationTable& table) const;
  void SetReflectionTexture(Renderer& renderer, const std::shared_ptr<Canvas>& texture,
                            const Model3DLocationTable& table);
  void BindReflectionTexture(Renderer& renderer, const Model3DLocationTable& table) const;
  // Nothing happens without data or when its canvas is the one held.
  void SetEnvironment(const std::shared_ptr<EnvironmentMapRenderData>& environment, const Model3DLocationTable& table);
  void UploadEnvironment(const Model3DLocationTable& table) const;
  void UploadClipPlanes(const Model3DLocationTable& table) const;

  void SetProgram(std::shared_ptr<zytl::gl::ZyShaderProgram> program) { program_ = std::move(program); }
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  const Matrix4& Projection() const { return projection_; }
  const Matrix4& View() const { return view_; }
  LightingState& Lighting() { return lighting_; }
  const LightingState& Lighting() const { return lighting_; }
  const Model3DColorParams& Colors() const { return colors_; }
  uint32_t BaseUnit() const { return baseUnit_; }
  uint32_t MaterialUnit() const { return materialUnit_; }
  uint32_t EnvironmentUnit() const { return environmentUnit_; }
  uint32_t ReflectionUnit() const { return reflectionUnit_; }
  const std::shared_ptr<Canvas>& EnvironmentCanvas() const { return environmentCanvas_; }
  const std::shared_ptr<Canvas>& ReflectionTexture() const { return reflectionTexture_; }
  const IrradianceMatrices& Irradiance() const { return irradiance_; }
  const std::vector<std::shared_ptr<HalfPlane>>& ClipPlanes() const { return clipPlanes_; }

 private:
  // The lit variant with a lighting object binds environment and reflection.
  bool BindsEnvironment() const { return mode_ == 0 && lighting_.lightingShader; }
  bool IsLastLightPass() const;

  std::shared_ptr<zytl::gl::ZyShaderProgram> program_;
  int32_t mode_ = 0;
  Matrix4 projection_;
  Matrix4 view_;
  LightingState lighting_;
  Model3DColorParams colors_;
  uint32_t baseUnit_;
  uint32_t materialUnit_;
  uint32_t environmentUnit_;
  std::shared_ptr<Canvas> environmentCanvas_;
  uint32_t reflectionUnit_;
  std::shared_ptr<Canvas> reflectionTexture_;
  IrradianceMatrices irradiance_{};
  std::vector<std::shared_ptr<HalfPlane>> clipPlanes_;
};

struct Model3DShaderDataArguments {
  std::shared_ptr<LightingShader> lightingShader;
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  Matrix4 projection;
  Matrix4 view;
  zytl::matl::ZyVector<2, float> viewportSize{0.0f, 0.0f};
  std::vector<std::shared_ptr<HalfPlane>> clipPlanes;
  LightDataMap lights;
  int32_t first = 0;
  int32_t last = -1;
  AlphaShadowMapTable shadowMaps;
  std::shared_ptr<MaterialProperties> material;
  std::shared_ptr<zytl::gl::ZyTexture> lightTexture;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  // The environment the model renderer holds and its irradiance; both may
  // be empty.
  std::shared_ptr<Canvas> environmentCanvas;
  std::shared_ptr<Canvas> reflectionTexture;
  const EnvironmentMapRenderData* irradianceSource = nullptr;
};

// Irradiance only in the last light pass; in a planar-reflection pass with a
// mirror source the mirror's plane replaces the clip planes, turned so that
// the camera lies on its negative side.
std::shared_ptr<Model3DShaderData> MakeModel3DShaderData(Renderer& renderer, const Model3DShaderDataArguments& args);

// The mirror plane of MakeModel3DShaderData for a camera with `view`.
std::shared_ptr<HalfPlane> MakeMirrorClipPlane(const Point3& point, const Vector3& normal, const Matrix4& view);

}  // namespace kavo::lumo::lib
