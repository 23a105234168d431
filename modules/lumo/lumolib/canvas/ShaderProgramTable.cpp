/*
 * Holds 35 program entries indexed by number. Each entry is either set directly or built on first
 * use by a stored maker. At resolves an entry, running its maker until one yields a program.
 * UseProgram makes the resolved program current and sets its uniforms. SetEntry and SetEntryMaker
 * each clear the other slot, so a number has one source at a time. Every number is checked against
 * kProgramCount before any array is indexed.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"

#include <stdexcept>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

void RequireNumber(int32_t number) {
  if (number < 0 || number >= ShaderProgramTable::kProgramCount) {
    // The message's 0..34 matches kProgramCount of 35; both must change together.
    throw std::out_of_range("Canvas program number " + std::to_string(number) + " outside 0..34");
  }
}

}  // namespace

void ShaderProgramTable::SetEntry(int32_t number, Entry entry) {
  RequireNumber(number);
  entries_[static_cast<size_t>(number)] = std::move(entry);
  // The maker is dropped so a later At can never replace this entry.
  makers_[static_cast<size_t>(number)] = nullptr;
}

void ShaderProgramTable::SetEntryMaker(int32_t number, std::function<Entry()> make) {
  RequireNumber(number);
  // The old entry is emptied so At runs the new maker instead of returning an earlier program.
  entries_[static_cast<size_t>(number)] = Entry{};
  makers_[static_cast<size_t>(number)] = std::move(make);
}

const ShaderProgramTable::Entry& ShaderProgramTable::At(int32_t number) const {
  RequireNumber(number);
  Entry& entry = entries_[static_cast<size_t>(number)];
  // The maker runs only while the entry has no program. A result without a program is not stored,
  // so the next call asks the maker again.
  if (!entry.program && makers_[static_cast<size_t>(number)]) {
    Entry made = makers_[static_cast<size_t>(number)]();
    if (made.program) entry = std::move(made);
  }
  // Reached for a number never set, set without a program, or whose maker gave none.
  if (!entry.program) throw std::logic_error("Canvas program " + std::to_string(number) + " is not in the table");
  return entry;
}

bool ShaderProgramTable::HasProgram(int32_t number) const {
  if (number < 0 || number >= kProgramCount) return false;
  const size_t index = static_cast<size_t>(number);
  // The maker is not run here, so true does not promise that At will succeed.
  return entries_[index].program || makers_[index];
}

bool ShaderProgramTable::HasNoSampler(int32_t number) {
  return number == 0 || number == 16 || number == 17 || number == 33 || number == 34;
}

void ShaderProgramTable::UseProgram(int32_t number, const zytl::matl::ZyMatrix<4, 4, float>& matrix, float sx,
                                    float sy) const {
  // At runs first, so a bad number or empty entry throws before glUseProgram.
  const Entry& entry = At(number);
  glUseProgram(entry.program->Name());
  GLCheckRuntimeErrors();
  glUniformMatrix4fv(entry.matrixLocation, 1, GL_FALSE, matrix.Data());
  GLCheckRuntimeErrors();
  if (!HasNoSampler(number)) {
    glUniform1i(entry.samplerLocation, 0);
    GLCheckRuntimeErrors();
  }
  // Only program 20 receives the size uniform; sx and sy are ignored for every other number.
  if (number == 20) {
    const float size[2] = {sx, sy};
    glUniform2fv(entry.sizeLocation, 1, size);
    GLCheckRuntimeErrors();
  }
}

}  // namespace kavo::lumo::lib
