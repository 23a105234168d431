/*
 * Builds a glyph outline once and then re-targets it cheaply. The constructor makes zero-width
 * offsetters and a contour tree from their contours. SetOutlineWidths and SetBands pass the widths
 * to every offsetter. Tessellation triangulates the tree lazily, and SetBands touches neither the
 * tree nor the cached mesh.
 */
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

#include <algorithm>

#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"

namespace kavo::lumo::lib {

CharacterOutline::CharacterOutline(const GlyphOutlineDescription& glyph, const GlyphOutlineSettings& settings)
    : glyphIndex_(glyph.glyphIndex),
      fontPath_(glyph.fontPath),
      pixelSize_(glyph.pixelSize),
      negativeWidth_(settings.negativeWidth),
      positiveWidth_(settings.positiveWidth),
      metrics_(glyph.metrics),
      contours_(glyph.contours) {
  (void)extra1_;
  (void)extra2_;
  const auto& tol = settings.tolerances;
  offsetters_.reserve(contours_.size());
  // Offsetters start at width 0 while negativeWidth_ and positiveWidth_ hold the settings' widths.
  // bandsSettled_ stays false, so the first SetOutlineWidths applies those widths even when they
  // match.
  for (const auto& contour : contours_)
    offsetters_.emplace_back(0.0f, tol[0], tol[1], tol[2], tol[3], contour, settings.sizeScale);
  tree_ = ZyShape2f();
  for (const auto& o : offsetters_) OutlineTessellator::AddContour(tree_, o.Contour());
  // Outlines of clockwise fonts turned round, with what they hold.
  for (auto& top : tree_.children) {
    if (top.orientation != zytl::geometry::kClockwise) continue;
    std::reverse(top.points.begin(), top.points.end());
    top.orientation = zytl::geometry::kCounterClockwise;
    for (auto& child : top.children) child.Reverse();
  }
}

void CharacterOutline::SetBands(float negativeWidth, float positiveWidth) {
  negativeWidth_ = negativeWidth;
  positiveWidth_ = positiveWidth;
  for (auto& o : offsetters_) o.SetOffsets(negativeWidth, positiveWidth);
  // A NaN width never compares equal: each call rebuilds the bands.
  bandsSettled_ = negativeWidth == negativeWidth && positiveWidth == positiveWidth;
}

const OutlineMesh& CharacterOutline::Tessellation() {
  // Only Tessellate sets built, so the tree is triangulated once and later calls return the stored
  // mesh.
  if (!mesh_.built) mesh_ = OutlineTessellator::Tessellate(tree_);
  return mesh_;
}

}  // namespace kavo::lumo::lib
