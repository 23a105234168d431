#pragma once
// One shaped glyph of a run: its outline, format and HarfBuzz placement, and
// what justification and glyph placement set later. The outline and format
// are held by the run (TextRun::held): a glyph is valid while its run is.
#include <array>
#include <cstdint>

#include "modules/lumo/lumolib/text/Unowned.h"
#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::lumo::lib {

class CharacterOutline;

struct LayoutGlyph {
  // Stretch 1, letter spacing size × tracking, identity transform, opacity 1.
  LayoutGlyph(int32_t clusterIndex_, Unowned<CharacterOutline> outline_, Unowned<project::TextTokenFormat> format_)
      : clusterIndex(clusterIndex_), outline(outline_), format(format_) {
    letterSpacing = format ? static_cast<float>(format->Size()) * format->Tracking() : 0.0f;
  }

  int32_t clusterIndex = 0;
  Unowned<CharacterOutline> outline;
  Unowned<project::TextTokenFormat> format;
  float stretch = 1.0f;
  // Pixels after the glyph; 0 inside a cluster.
  float letterSpacing = 0.0f;
  float reserved = 0.0f;
  float xOffset = 0.0f;
  float yOffset = 0.0f;
  float xAdvance = 0.0f;
  float yAdvance = 0.0f;
  // Column-major 4x4.
  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float opacity = 1.0f;
  bool clipEnabled = false;
  // Left, right, top, bottom in glyph units.
  std::array<float, 4> clipBox{};
};

}  // namespace kavo::lumo::lib
