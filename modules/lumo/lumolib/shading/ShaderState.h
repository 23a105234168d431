#pragma once
// The one record of which GL program is current and which parameter set is
// bound, shared by every pass of the renderer. A program is made current only
// when it is not already; a parameter set is released when another program
// takes over. Programs are compared by GL name. Render thread only.
#include <cstdint>
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class AbstractShaderData;
class ShaderProgramTable;

class ShaderState {
 public:
  // `table` must be given (std::invalid_argument).
  explicit ShaderState(std::shared_ptr<ShaderProgramTable> table);
  ShaderState(const ShaderState&) = delete;
  ShaderState& operator=(const ShaderState&) = delete;

  // True when `program` was made current now (false: it already was).
  bool UseProgram(const std::shared_ptr<zytl::gl::ZyShaderProgram>& program);
  // As UseProgram, and `data` (when given) becomes the current set.
  bool UseShaderData(const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                     std::shared_ptr<AbstractShaderData> data);
  // Table program `number` with its uniforms set; always true. A bad number
  // or empty entry throws before anything changes.
  bool UseTableProgram(int32_t number, const zytl::matl::ZyMatrix<4, 4, float>& matrix, int32_t x, int32_t y);
  // No program and no shader data current afterwards.
  void Release();
  // Releases the current set, if any, and drops it.
  void ReleaseShaderData();

  const std::shared_ptr<zytl::gl::ZyShaderProgram>& CurrentProgram() const { return currentProgram_; }
  const std::shared_ptr<AbstractShaderData>& CurrentShaderData() const { return currentShaderData_; }
  const std::shared_ptr<ShaderProgramTable>& ProgramTable() const { return programTable_; }

 private:
  // Step shared by both Use calls: a set that belongs to another program is
  // released, and the current program dropped with it.
  void DropDataOfOtherProgram(const zytl::gl::ZyShaderProgram& program);

  std::shared_ptr<zytl::gl::ZyShaderProgram> currentProgram_;
  std::shared_ptr<ShaderProgramTable> programTable_;
  std::shared_ptr<AbstractShaderData> currentShaderData_;
};

}  // namespace kavo::lumo::lib
