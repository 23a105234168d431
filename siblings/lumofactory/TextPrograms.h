#pragma once
// The renderer library's text programs.
#include "modules/lumo/lumolib/text/LumoTextData.h"

namespace kavo::lumo {

// The unlit text program, compiled and linked in the GL context current now
// (ZyGLSLexception on failure): attribute 0 the position (glyph units for
// glyphs, the mesh's for meshes), 2 the normal, 3 the colour, 8 the texture
// coordinate; the colour uniform's premultiplied colour; glyphs (mode 1)
// outside the clip box are discarded while the clip flag is set.
TextProgram MakeUnlitTextProgram();
// Binds the text attributes, links `program` and reads the locations every
// text program has.
TextProgram LinkTextProgram(std::shared_ptr<zytl::gl::ZyShaderProgram> program);

}  // namespace kavo::lumo
