#pragma once
// One shaped glyph of a run: its outline, format and HarfBuzz placement, and
// what justification and glyph placement set later.
#include <array>
#include <cstdint>
#include <memory>

#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::lumo::lib {

class CharacterOutline;

struct LayoutGlyph {
  // Stretch 1, letter spacing size × tracking, identity transform, opacity 1.
  LayoutGlyph(int32_t clusterIndex, std::shared_ptr<CharacterOutline> outline,
              std::shared_ptr<project::TextTokenFormat> format);

  int32_t clusterIndex = 0;
  std::shared_ptr<CharacterOutline> outline;
  std::shared_ptr<project::TextTokenFormat> format;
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
