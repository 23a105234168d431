#pragma once
// Glyph outlines of real fonts for the contour tests and benchmarks: every
// glyph of a font at a pixel size, flattened into line-segment contours.
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

struct FT_Outline_;

namespace pendrel::test {

using CurveList = std::vector<std::shared_ptr<kavo::lumo::lib::AbstractCurve>>;

struct GlyphContours {
  unsigned glyphIndex = 0;
  // The smallest character the font maps to the glyph; 0 for none.
  char32_t character = 0;
  // One list of line segments per contour, y up, in pixels.
  std::vector<CurveList> segments;
  // The same contours flattened and cleaned as the outline offsetter does:
  // degenerate points removed, orientation and bounds computed.
  std::vector<zytl::geometry::ZyPath2f> paths;
};

// FreeType's outline read through FT_Outline_Decompose: one polyline per
// contour, in pixels (26.6 units / 64) times `scale`, y up, each curve cut
// into equal parameter steps until it strays at most `tolerance` pixels
// from the true curve (at most `maxSteps` per curve).
std::vector<std::vector<kavo::lumo::lib::CurvePoint>> FlattenOutline(const FT_Outline_& outline, float scale,
                                                                     float tolerance, int maxSteps = 64);

// "/usr/share/fonts/truetype/dejavu/<fileName>".
std::string DejaVuFontPath(const std::string& fileName);
// The icon font of Qt's documentation style (qtbase5-dev): outlines drawn
// with overlapping and touching contours.
std::string IconFontPath();

// Every glyph of the font with at least one contour. Curves are flattened
// until they stray at most `tolerance` pixels from the true curve. Throws
// std::runtime_error when the font cannot be opened.
std::vector<GlyphContours> LoadGlyphOutlines(const std::string& fontPath, float pixelSize,
                                             float tolerance = 0.1f);

// The contour tree of a glyph: paths nested by containment, top-level
// clockwise shapes turned round with their subtrees (outlines
// counter-clockwise, holes clockwise).
zytl::geometry::ZyShape2f BuildContourTree(const std::vector<zytl::geometry::ZyPath2f>& paths);

// Shoelace area, positive counter-clockwise (y up).
double SignedArea(const std::vector<zytl::geometry::Point2f>& points);
// Sum of the signed areas of every path in the tree.
double SignedTreeArea(const zytl::geometry::ZyShape2f& shape);
// The area the tessellator fills: like SignedTreeArea, but what lies below
// a shape left without points (other than the root) is not drawn.
double DrawnTreeArea(const zytl::geometry::ZyShape2f& root);

}  // namespace pendrel::test
