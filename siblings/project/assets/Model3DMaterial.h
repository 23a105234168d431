#pragma once
// Surface description of a 3D model's batches. Opacity and the two
// reflectivities are percentages (0 to 100), as the renderer reads them.
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class ImageAsset;

class Model3DMaterial {
 public:
  // The texture maps of a material. The renderer binds the specular map on
  // its own texture unit and hands the normal map, beside the bump map, to
  // its lighting.
  enum TextureMap : int { DiffuseMap = 0, SpecularMap = 1, BumpMap = 2, NormalMap = 3 };
  static constexpr int kTextureMapCount = 4;
  // How the material reflects; PlanarReflection gets a planar reflection
  // map and a receiver quad from the composition.
  enum ReflectionType : int { PlanarReflection = 0, NoReflection = 1, EnvironmentReflection = 2 };

  Model3DMaterial();
  static std::shared_ptr<Model3DMaterial> Create() { return std::make_shared<Model3DMaterial>(); }

  const zytl::ZyID& ID() const { return id_; }
  int ReflectionMode() const { return reflectionMode_; }
  void SetReflectionMode(int mode) { reflectionMode_ = mode; }
  // Whether an instance's material override applies to this material.
  bool OverrideMaterial() const { return overrideMaterial_; }
  void SetOverrideMaterial(bool on) { overrideMaterial_ = on; }

  KavoColor DiffuseColor() const { return diffuse_; }
  KavoColor SpecularColor() const { return specular_; }
  KavoColor AmbientColor() const { return ambient_; }
  KavoColor EmissiveColor() const { return emissive_; }
  float Shininess() const { return shininess_; }
  float DiffuseReflectivity() const { return diffuseReflectivity_; }
  float SpecularReflectivity() const { return specularReflectivity_; }
  float Opacity() const { return opacity_; }
  bool IsSemiTransparent() const { return opacity_ < 100.0f || semiTransparent_; }
  // Depth of the bump map's relief; refraction amount in percent, index as
  // a ratio.
  float MaxBumpDepth() const { return maxBumpDepth_; }
  float RefractionAmount() const { return refractionAmount_; }
  float RefractionIndex() const { return refractionIndex_; }

  // NUL-terminated text owned by the material, valid while it lives; an
  // empty text for a map without a file or an index that is no TextureMap.
  const wchar_t* TextureMapFilename(int map) const;
  // The same name as UTF-16 (the plug-in interface's wide text). The copy
  // never changes: it stays valid while the pointer is held, also after the
  // material's name changes or the material goes. Never null.
  std::shared_ptr<const std::u16string> TextureMapFilenameUtf16(int map) const;

  void SetDiffuseColor(const KavoColor& c) { diffuse_ = c; }
  void SetSpecularColor(const KavoColor& c) { specular_ = c; }
  void SetAmbientColor(const KavoColor& c) { ambient_ = c; }
  void SetEmissiveColor(const KavoColor& c) { emissive_ = c; }
  void SetShininess(float v) { shininess_ = v; }
  void SetDiffuseReflectivity(float percent) { diffuseReflectivity_ = percent; }
  void SetSpecularReflectivity(float percent) { specularReflectivity_ = percent; }
  void SetOpacity(float percent) { opacity_ = percent; }
  void SetSemiTransparent(bool on) { semiTransparent_ = on; }
  void SetMaxBumpDepth(float depth) { maxBumpDepth_ = depth; }
  void SetRefractionAmount(float percent) { refractionAmount_ = percent; }
  void SetRefractionIndex(float index) { refractionIndex_ = index; }
  // Indexes that are no TextureMap are ignored.
  void SetTextureMapFilename(int map, std::wstring path);
  // A map the model file carries itself, as pixels in memory; its
  // TextureMapFilename is then the model file's path, "*" and the map's
  // index in the file, which keys its texture. Null for a map in a file of
  // its own.
  const std::shared_ptr<ImageAsset>& EmbeddedMap(int map) const;
  void SetEmbeddedMap(int map, std::shared_ptr<ImageAsset> image);

 private:
  KavoColor diffuse_{0.8f, 0.8f, 0.8f, 1.0f};
  KavoColor specular_{0.0f, 0.0f, 0.0f, 1.0f};
  KavoColor ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  KavoColor emissive_{0.0f, 0.0f, 0.0f, 1.0f};
  float shininess_ = 0.0f;
  float diffuseReflectivity_ = 100.0f;
  float specularReflectivity_ = 0.0f;
  float opacity_ = 100.0f;
  bool semiTransparent_ = false;
  float maxBumpDepth_ = 1.0f;
  float refractionAmount_ = 0.0f;
  float refractionIndex_ = 1.0f;
  std::wstring textureMaps_[kTextureMapCount];
  std::shared_ptr<const std::u16string> textureMapsUtf16_[kTextureMapCount];
  std::shared_ptr<ImageAsset> embeddedMaps_[kTextureMapCount];
  zytl::ZyID id_;
  int reflectionMode_ = NoReflection;
  bool overrideMaterial_ = false;
};

}  // namespace kavo::project
