#pragma once
// The glyphs and tokens behind one HarfBuzz cluster of a run.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/text/InlineList.h"
#include "modules/lumo/lumolib/text/Unowned.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

struct GlyphCluster {
  // Made by the hundred per run: a provided constructor leaves the lists'
  // in-place storage alone, where value-initialisation would zero it all.
  GlyphCluster() noexcept {}
  explicit GlyphCluster(int32_t cluster_) noexcept : cluster(cluster_) {}
  // With its first glyph.
  GlyphCluster(int32_t cluster_, int32_t glyph) noexcept : cluster(cluster_), glyphs(glyph) {}

  // Index of the cluster's first code point in the run's code-point list.
  int32_t cluster = 0;
  int32_t reserved = 0;
  // Indices into the run's glyphs. Vector-like lists that hold a few entries
  // in place: nearly every cluster has one glyph and one token.
  InlineList<int32_t, 3> glyphs;
  // Held by the run: every token it shaped is reached from a first token the
  // run holds (a token owns the rest of its chain).
  InlineList<Unowned<project::TextToken>, 2> tokens;
};

}  // namespace kavo::lumo::lib
