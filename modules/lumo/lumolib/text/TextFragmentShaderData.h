#pragma once
// Per-draw inputs of the text programs' optional fragment stages (ambient
// occlusion, planar reflection, plane clipping, environment reflection),
// and the stages themselves as the renderer library builds them into a
// program: each takes the first data record of its kind.
#include <cstdint>
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {
class Canvas;
class EnvironmentMapRenderData;
}  // namespace kavo::lumo::lib

namespace kavo::lumo {

enum FragmentShaderKind : int32_t {
  FragmentShader_AmbientOcclusion = 2,
  FragmentShader_PlanarReflection = 5,
  FragmentShader_PlanarClipping = 6,
  FragmentShader_EnvironmentMap = 7,
};

class AbstractFragmentShaderData {
 public:
  explicit AbstractFragmentShaderData(int32_t kind) : kind(kind) {}
  virtual ~AbstractFragmentShaderData() = default;
  int32_t kind;
};

class AmbientOcclusionFragmentShaderData : public AbstractFragmentShaderData {
 public:
  AmbientOcclusionFragmentShaderData() : AbstractFragmentShaderData(FragmentShader_AmbientOcclusion) {}
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  zytl::matl::ZyMatrix<4, 4, float> projection;
  bool enabled = false;
  uint32_t textureUnit = 0;  // GL_TEXTURE0 + n
  std::shared_ptr<lib::Canvas> map;
};

class PlanarReflectionFragmentShaderData : public AbstractFragmentShaderData {
 public:
  PlanarReflectionFragmentShaderData() : AbstractFragmentShaderData(FragmentShader_PlanarReflection) {}
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  zytl::matl::ZyMatrix<4, 4, float> projection;
  bool enabled = false;
  uint32_t textureUnit = 0;
  std::shared_ptr<lib::Canvas> reflection;
  float specularReflectivity = 0.0f;
  int32_t quality = 0;
};

class PlanarClippingFragmentShaderData : public AbstractFragmentShaderData {
 public:
  PlanarClippingFragmentShaderData() : AbstractFragmentShaderData(FragmentShader_PlanarClipping) {}
  float point[3] = {0.0f, 0.0f, 0.0f};   // view space
  float normal[3] = {0.0f, 0.0f, 0.0f};  // view space
  bool enabled = false;
};

class EnvironmentMapFragmentShaderData : public AbstractFragmentShaderData {
 public:
  EnvironmentMapFragmentShaderData() : AbstractFragmentShaderData(FragmentShader_EnvironmentMap) {}
  bool enabled = false;
  uint32_t textureUnit = 0;
  std::shared_ptr<lib::EnvironmentMapRenderData> environment;
  float specularReflectivity = 0.0f;
  float diffuseReflectivity = 0.0f;
  int32_t quality = 0;
  float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// One optional stage of a text program. Apply uploads the data's uniforms
// and binds its texture with the program current; Release undoes it.
class FragmentShaderModule {
 public:
  explicit FragmentShaderModule(int32_t kind) : kind_(kind) {}
  virtual ~FragmentShaderModule() = default;
  int32_t Kind() const { return kind_; }
  virtual void Apply(const zytl::gl::ZyShaderProgram& program, const AbstractFragmentShaderData& data) = 0;
  virtual void Release(const zytl::gl::ZyShaderProgram& program, const AbstractFragmentShaderData& data) = 0;

 private:
  int32_t kind_;
};

}  // namespace kavo::lumo
