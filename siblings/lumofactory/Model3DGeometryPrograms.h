#pragma once
// The model renderer's geometry-only programs of the renderer stand-in:
// depth program A (clip and model matrices, depth only), depth program B
// (A plus "depthOffset": a window-space depth, 0 to 1, added to every
// fragment's depth, the result clamped to [0, 1]) and the clip-plane
// program (white on the kept side of every plane, transparent black
// elsewhere; a point p is kept by a plane when dot(p - point, normal) >= 0
// in eye space).
#include <cstdint>

#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"

namespace kavo::lumo {

// The clip-plane program's plane budget: room for 14 planes.
constexpr int32_t kClipPlaneProgramBudget = 100;

// Each compiles in the context current now (ZyGLSLexception on a failure).
lib::Model3DDepthProgram MakeModel3DDepthProgramA();
lib::Model3DDepthProgram MakeModel3DDepthProgramB();
lib::Model3DClipPlaneProgram MakeModel3DClipPlaneProgram();
// All three as makers, compiled on first use.
lib::Model3DGeometryProgramMakers MakeModel3DGeometryProgramMakers();

}  // namespace kavo::lumo
