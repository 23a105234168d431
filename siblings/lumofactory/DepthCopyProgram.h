#pragma once
// The renderer library's depth-writing program of the depth buffer copier.
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"

namespace kavo::lumo {

// Compiles and links it in the GL context current now (ZyGLSLexception on
// failure): attribute 0 "in_Position" (three floats) through uniform
// "matrix", attribute 8 "in_TexCoord", sampler "textureMap".
lib::DepthBufferCopier::Program MakeDepthCopyProgram();

}  // namespace kavo::lumo
