#pragma once
// One character (cluster of glyphs) of a run, or a paragraph's end, as glyph
// placement hands it to behaviour effects: one matrix for all its glyphs.
#include <cstdint>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::lumo::lib {

struct LayoutGlyph;

struct GlyphGroup {
  std::vector<LayoutGlyph*> glyphs;
  // The transform of the group's first glyph.
  zytl::matl::ZyMatrix<4, 4, float> matrix;
  bool whitespace = false;
  int32_t paragraphIndex = 0;
  // The run's index in its paragraph; kParagraphEndRun for the paragraph end.
  int32_t runIndex = 0;
  int32_t clusterIndex = 0;
};

constexpr int32_t kParagraphEndRun = 2147483647;

}  // namespace kavo::lumo::lib
