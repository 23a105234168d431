#pragma once
// The program of the position and normal pass: it writes, for every pixel a
// layer covers, the eye-space position (colour 0) and the normalised
// eye-space normal (colour 1), each with an alpha that tells receiver from
// caster. The shaders are fixed pieces around text the variant supplies;
// the renderer library holds one variant per drawer (text boxes, flat
// layers, 3D models) in a PositionNormalPassSet.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class Camera;

class PositionNormalPass {
 public:
  using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

  PositionNormalPass();
  virtual ~PositionNormalPass();
  PositionNormalPass(const PositionNormalPass&) = delete;
  PositionNormalPass& operator=(const PositionNormalPass&) = delete;

  // --- The variant's pieces, in slot order ---

  // With the program current: the variant's own uniform locations (at most
  // four, into ExtraLocations).
  virtual void GetExtraUniformLocations(uint32_t program) = 0;
  virtual std::string VertexMainEnd() const = 0;
  // Vertex declarations after the fixed varyings.
  virtual std::string VertexVaryings() const = 0;
  // Attribute declarations after "in_Position".
  virtual std::string VertexAttributes() const = 0;
  // Fragment statements after `alpha` is set; they may change it.
  virtual std::string FragmentMainBody() const = 0;
  virtual std::string FragmentDeclarations() const = 0;
  virtual std::string VertexUniforms() const = 0;
  // First statements of the vertex main: must set ex_Position (eyeMatrix
  // applied to the vertex); gl_Position follows from it.
  virtual std::string VertexMainBegin() const = 0;
  // After gl_Position; with VertexMainEnd, must set ex_Normal (eye space).
  virtual std::string VertexAfterPosition() const = 0;
  // Before linking: further attribute locations.
  virtual void BindExtraAttributes(uint32_t program) = 0;

  // Builds and links the program ("PositionNormalPassShader"): compile and
  // link failures throw ZyShaderProgram's exceptions, with the pass left
  // without a program. Ends with program 0 current.
  void CompileShader();
  // With the program current: the camera's projection, its view x `model`,
  // and the normal matrix of that product.
  void SetMatrices(const Camera& camera, const Matrix4& model) const;

  std::string VertexSource() const;
  std::string FragmentSource() const;

  // Empty until CompileShader has run.
  const std::shared_ptr<zytl::gl::ZyShaderProgram>& Program() const { return program_; }
  int32_t ClipMatrixLocation() const { return clipMatrix_; }
  int32_t EyeMatrixLocation() const { return eyeMatrix_; }
  int32_t NormalMatrixLocation() const { return normalMatrix_; }
  int32_t AlphaLocation() const { return alpha_; }
  const std::array<int32_t, 4>& ExtraLocations() const { return extra_; }

 protected:
  std::array<int32_t, 4> extra_{{-1, -1, -1, -1}};

 private:
  std::shared_ptr<zytl::gl::ZyShaderProgram> program_;
  int32_t clipMatrix_ = -1;
  int32_t eyeMatrix_ = -1;
  int32_t normalMatrix_ = -1;
  int32_t alpha_ = -1;
};

}  // namespace kavo::lumo::lib
