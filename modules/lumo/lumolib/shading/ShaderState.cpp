/*
 * Keeps the current GL program and the shader-data set that holds bindings for it, so that
 * glUseProgram is issued only when the program's name changes. UseProgram and UseShaderData first
 * drop any data set belonging to another program, and dropping it also forgets the current
 * program. UseTableProgram releases any set and lets the program table make the switch. Release
 * ends with no program bound.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/shading/ShaderState.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/shading/AbstractShaderData.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

// A missing table is refused at construction, because UseTableProgram uses it unchecked.
ShaderState::ShaderState(std::shared_ptr<ShaderProgramTable> table) : programTable_(std::move(table)) {
  if (!programTable_) throw std::invalid_argument("ShaderState: no program table");
}

void ShaderState::ReleaseShaderData() {
  if (!currentShaderData_) return;
  // Dropped even when its release throws: it no longer owns the bindings.
  std::shared_ptr<AbstractShaderData> data = std::move(currentShaderData_);
  currentShaderData_.reset();
  data->Release(*this);
}

void ShaderState::DropDataOfOtherProgram(const zytl::gl::ZyShaderProgram& program) {
  if (!currentShaderData_) return;
  const std::shared_ptr<zytl::gl::ZyShaderProgram> owner = currentShaderData_->Program();
  // A set with no program, or with another program, is released.
  if (owner && owner->Name() == program.Name()) return;
  ReleaseShaderData();
  // Forgetting the program forces the next use to call glUseProgram, even for the same name.
  currentProgram_.reset();
}

bool ShaderState::UseProgram(const std::shared_ptr<zytl::gl::ZyShaderProgram>& program) {
  if (!program) throw std::invalid_argument("ShaderState: no program");
  DropDataOfOtherProgram(*program);
  // Same name as the current program: no GL call, and the answer is false.
  if (currentProgram_ && currentProgram_->Name() == program->Name()) return false;
  currentProgram_ = program;
  glUseProgram(program->Name());
  GLCheckRuntimeErrors();
  return true;
}

bool ShaderState::UseShaderData(const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                                std::shared_ptr<AbstractShaderData> data) {
  if (!program) throw std::invalid_argument("ShaderState: no program");
  DropDataOfOtherProgram(*program);
  // A null set keeps the one that survived the drop.
  if (data) currentShaderData_ = std::move(data);
  if (currentProgram_ && currentProgram_->Name() == program->Name()) return false;
  currentProgram_ = program;
  glUseProgram(program->Name());
  GLCheckRuntimeErrors();
  return true;
}

bool ShaderState::UseTableProgram(int32_t number, const zytl::matl::ZyMatrix<4, 4, float>& matrix, int32_t x,
                                  int32_t y) {
  const ShaderProgramTable::Entry& entry = programTable_->At(number);  // refused before anything changes
  ReleaseShaderData();
  programTable_->UseProgram(number, matrix, static_cast<float>(x), static_cast<float>(y));
  // Always true: a table program counts as a switch.
  currentProgram_ = entry.program;
  return true;
}

void ShaderState::Release() {
  ReleaseShaderData();
  // Unbinds only when a program is current.
  if (currentProgram_) {
    glUseProgram(0);
    GLCheckRuntimeErrors();
    currentProgram_.reset();
  }
}

}  // namespace kavo::lumo::lib
