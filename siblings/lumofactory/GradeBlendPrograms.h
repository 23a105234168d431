#pragma once
// The renderer library's grade-blend programs: one per blend mode of the
// blend program set, compiled by the renderer on first use.
#include <memory>

namespace kavo::lumo::lib {
struct GradeBlendProgramTable;
}

namespace kavo::lumo {

std::shared_ptr<lib::GradeBlendProgramTable> MakeGradeBlendProgramTable();

}  // namespace kavo::lumo
