#pragma once
// The renderer library's world-grid record: grid sizes and the two grid
// programs (planes and axis strips).
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/WorldGridMaterial.h"

namespace kavo::lumo {

// Program 0 draws the grid planes, program 1 the axis strips; both compile
// on first use (see WorldGridRecord::ProgramOfKind).
std::shared_ptr<lib::WorldGridRecord> MakeWorldGridRecord();

// Compiles and links both programs in the GL context current now
// (ZyGLSLexception on failure): attributes 0 "in_Position", 8 "in_TexCoord"
// and 2 "in_Normal" bound before linking, the nine uniform locations read.
std::vector<lib::WorldGridProgram> MakeWorldGridPrograms();

}  // namespace kavo::lumo
