#pragma once
// Surface description of a 3D model's batches.
#include <string>

#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class Model3DMaterial {
 public:
  static constexpr int kTextureMapCount = 2;

  KavoColor DiffuseColor() const { return diffuse_; }
  KavoColor SpecularColor() const { return specular_; }
  KavoColor AmbientColor() const { return ambient_; }
  KavoColor EmissiveColor() const { return emissive_; }
  float Shininess() const { return shininess_; }
  float DiffuseReflectivity() const { return diffuseReflectivity_; }
  float SpecularReflectivity() const { return specularReflectivity_; }
  float Opacity() const { return opacity_; }
  bool IsSemiTransparent() const { return opacity_ < 1.0f || semiTransparent_; }

  // NUL-terminated text owned by the material, valid while it lives; an
  // empty text for a map without a file or an index other than 0 and 1.
  const wchar_t* TextureMapFilename(int index) const;

  void SetDiffuseColor(const KavoColor& c) { diffuse_ = c; }
  void SetSpecularColor(const KavoColor& c) { specular_ = c; }
  void SetAmbientColor(const KavoColor& c) { ambient_ = c; }
  void SetEmissiveColor(const KavoColor& c) { emissive_ = c; }
  void SetShininess(float v) { shininess_ = v; }
  void SetDiffuseReflectivity(float v) { diffuseReflectivity_ = v; }
  void SetSpecularReflectivity(float v) { specularReflectivity_ = v; }
  void SetOpacity(float v) { opacity_ = v; }
  void SetSemiTransparent(bool on) { semiTransparent_ = on; }
  // Indexes other than 0 and 1 are ignored.
  void SetTextureMapFilename(int index, std::wstring path);

 private:
  KavoColor diffuse_{0.8f, 0.8f, 0.8f, 1.0f};
  KavoColor specular_{0.0f, 0.0f, 0.0f, 1.0f};
  KavoColor ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  KavoColor emissive_{0.0f, 0.0f, 0.0f, 1.0f};
  float shininess_ = 0.0f;
  float diffuseReflectivity_ = 1.0f;
  float specularReflectivity_ = 0.0f;
  float opacity_ = 1.0f;
  bool semiTransparent_ = false;
  std::wstring textureMaps_[kTextureMapCount];
};

}  // namespace kavo::project
