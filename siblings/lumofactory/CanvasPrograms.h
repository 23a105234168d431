#pragma once
// The renderer library's canvas programs: GLSL 3.30 compatibility, generic
// attributes bound before linking (0 position, 3 colour, 8 texture
// coordinate), uniforms "matrix", "sourceTexture" (unit 0) and "size".
#include <memory>
#include <string>

#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo {

// The textured vertex stage every table program but 0 uses: passes the
// texture coordinate ("vTexCoord") and colour ("vColour") on.
extern const char* const kCanvasVertexShader;

// Compiles both stages, binds the three attributes and links (ZyGLSLexception
// on failure).
std::shared_ptr<zytl::gl::ZyShaderProgram> MakeCanvasProgram(const std::string& vertexSource,
                                                              const std::string& fragmentSource);
// The program with its "matrix", "sourceTexture" and "size" locations (-1
// when it has no such uniform).
lib::ShaderProgramTable::Entry MakeCanvasProgramEntry(std::shared_ptr<zytl::gl::ZyShaderProgram> program);

// Programs 0, 2, 3, 6, 12, 13, 14, 16, 18, 19, 22, 24, 27 and 29; the other
// numbers stay empty. Each is compiled when first asked for, in the GL context
// current then (ZyGLSLexception there on failure); making the table makes no
// GL call.
std::shared_ptr<lib::ShaderProgramTable> MakeCanvasProgramTable();

}  // namespace kavo::lumo
