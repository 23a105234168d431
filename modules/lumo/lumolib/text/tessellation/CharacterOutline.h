#pragma once
// A cached glyph outline: one offsetter per contour (the stroke bands), the
// contour tree built from their cleaned contours, and the fill mesh made on
// first use.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "modules/lumo/lumolib/text/outline/OutlineOffsetter.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineMesh.h"

namespace kavo::lumo::lib {

using zytl::geometry::ZyShape2f;

// What the outline is built from: the glyph's identity and its contours.
struct GlyphOutlineDescription {
  int32_t glyphIndex = 0;
  std::wstring fontPath;
  float pixelSize = 0.0f;
  std::array<float, 3> metrics{};
  std::vector<GlyphContour> contours;
};

struct GlyphOutlineSettings {
  float negativeWidth = 0.0f;
  float positiveWidth = 0.0f;
  std::array<float, 4> tolerances{};
  // Scale of the stroke bands about each contour's centroid; 1 when the
  // contour points already carry the font scale.
  float sizeScale = 1.0f;
};

class CharacterOutline {
 public:
  CharacterOutline(const GlyphOutlineDescription& glyph, const GlyphOutlineSettings& settings);

  // The fill mesh, tessellated on the first call.
  const OutlineMesh& Tessellation();

  int32_t GlyphIndex() const { return glyphIndex_; }
  const std::wstring& FontPath() const { return fontPath_; }
  float PixelSize() const { return pixelSize_; }
  float NegativeWidth() const { return negativeWidth_; }
  float PositiveWidth() const { return positiveWidth_; }
  // The stroke width last asked for: recorded, and the bands set to it.
  // Asked on every cache hit, nearly always with the widths already set.
  void SetOutlineWidths(float negativeWidth, float positiveWidth) {
    if (bandsSettled_ && negativeWidth == negativeWidth_ && positiveWidth == positiveWidth_) return;
    SetBands(negativeWidth, positiveWidth);
  }
  // Ascender, descender, line height: fractions of the EM.
  const std::array<float, 3>& Metrics() const { return metrics_; }
  const std::vector<GlyphContour>& Contours() const { return contours_; }
  // Whoever changes a band here unsettles the recorded widths.
  std::vector<OutlineOffsetter>& Offsetters() {
    bandsSettled_ = false;
    return offsetters_;
  }
  const std::vector<OutlineOffsetter>& Offsetters() const { return offsetters_; }
  const ZyShape2f& ContourTree() const { return tree_; }

 private:
  void SetBands(float negativeWidth, float positiveWidth);

  int32_t glyphIndex_;
  std::wstring fontPath_;
  float pixelSize_;
  float negativeWidth_;
  float positiveWidth_;
  std::array<float, 3> metrics_;
  // Every band already answers to the recorded widths: setting them again
  // changes nothing (the cache sets them on every hit).
  bool bandsSettled_ = false;
  // Kept at 0 as built; nothing reads them yet.
  float extra1_ = 0.0f;
  float extra2_ = 0.0f;
  std::vector<GlyphContour> contours_;
  std::vector<OutlineOffsetter> offsetters_;
  ZyShape2f tree_;
  OutlineMesh mesh_;
};

}  // namespace kavo::lumo::lib
