#pragma once
// The glyphs and tokens behind one HarfBuzz cluster of a run.
#include <cstdint>
#include <memory>
#include <vector>

#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

struct GlyphCluster {
  // Index of the cluster's first code point in the run's code-point list.
  int32_t cluster = 0;
  int32_t reserved = 0;
  // Indices into the run's glyphs.
  std::vector<int32_t> glyphs;
  std::vector<std::shared_ptr<project::TextToken>> tokens;
};

}  // namespace kavo::lumo::lib
