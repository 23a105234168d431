/*
 * Loads every glyph of a font file through FreeType, unhinted and at a whole pixel size, and turns
 * each outline into closed polylines of line segments for the contour tests. FlattenOutline drives
 * FT_Outline_Decompose with the Decomposer callbacks, which append points to the newest contour
 * and cut conics and cubics into equal parameter steps. LoadGlyphOutlines closes each polyline
 * into LineCurve segments, passes them to OutlineOffsetter, and keeps its Contour as the path
 * beside those segments. BuildContourTree nests the paths and turns top-level shapes
 * counter-clockwise, and the area helpers sum shoelace areas over that tree so tests can compare
 * filled areas.
 */
#include "tests/lumolib/text/support/GlyphOutlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "modules/lumo/lumolib/text/outline/OutlineOffsetter.h"

namespace pendrel::test {

using kavo::lumo::lib::CurvePoint;
using kavo::lumo::lib::LineCurve;
using zytl::geometry::Point2f;
using zytl::geometry::ZyPath2f;
using zytl::geometry::ZyShape2f;

std::string DejaVuFontPath(const std::string& fileName) {
  return "/usr/share/fonts/truetype/dejavu/" + fileName;
}

std::string IconFontPath() { return "/usr/share/qt5/doc/global/template/style/icomoon.ttf"; }

namespace {

// Holds the flattening settings and the contours built so far; FreeType hands it back as `user` to
// each callback. Every callback but MoveTo appends to contours.back(), so it relies on FreeType
// opening each contour with a move_to.
struct Decomposer {
  float tolerance;
  float scale;
  int maxSteps;
  std::vector<std::vector<CurvePoint>> contours;

  // Converts 26.6 fixed point to pixels, then applies scale: x = 128 at scale 1 gives 2.0.
  CurvePoint P(const FT_Vector* v) const { return {v->x / 64.0f * scale, v->y / 64.0f * scale}; }
  std::vector<CurvePoint>& Cur() { return contours.back(); }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<Decomposer*>(user);
    self->contours.emplace_back();
    self->Cur().push_back(self->P(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<Decomposer*>(user);
    self->Cur().push_back(self->P(to));
    return 0;
  }
  // An evenly cut curve's chord error falls with the square of the step count, hence the square
  // root: deviation 0.4 over tolerance 0.1 gives ceil(2) = 2 steps. The result is held in [1,
  // maxSteps].
  int Steps(float deviation) const {
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(deviation / tolerance))), 1, maxSteps);
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* self = static_cast<Decomposer*>(user);
    const CurvePoint p0 = self->Cur().back(), p1 = self->P(c), p2 = self->P(to);
    const float dx = p0.x - 2 * p1.x + p2.x, dy = p0.y - 2 * p1.y + p2.y;
    // A quarter of |p0 − 2p1 + p2| is how far a quadratic strays from its chord. For (0,0), (1,2),
    // (2,0) that is 1, and with tolerance 0.1 it gives ceil(sqrt(10)) = 4 steps.
    const int n = self->Steps(std::sqrt(dx * dx + dy * dy) * 0.25f);
    // Points start at k = 1 because p0 is already the contour's last point; the last step, t = 1,
    // lands exactly on p2.
    for (int k = 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / n, s = 1 - t;
      self->Cur().push_back({s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x,
                             s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y});
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<Decomposer*>(user);
    const CurvePoint p0 = self->Cur().back(), p1 = self->P(c1), p2 = self->P(c2), p3 = self->P(to);
    const float ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
    const float bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
    // The cubic's bound takes the larger of its two second differences, times 3/4.
    const float dev = 0.75f * std::max(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
    const int n = self->Steps(dev);
    for (int k = 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / n, s = 1 - t;
      const float b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      self->Cur().push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                             b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
    }
    return 0;
  }
};

}  // namespace

std::vector<std::vector<CurvePoint>> FlattenOutline(const FT_Outline& outline, float scale, float tolerance,
                                                    int maxSteps) {
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Decomposer::MoveTo;
  funcs.line_to = &Decomposer::LineTo;
  funcs.conic_to = &Decomposer::ConicTo;
  funcs.cubic_to = &Decomposer::CubicTo;
  Decomposer d{tolerance, scale, maxSteps, {}};
  // A failed decompose discards any partial contours, so callers get an empty result rather than
  // half an outline.
  if (FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &d) != 0) d.contours.clear();
  return std::move(d.contours);
}

std::vector<GlyphContours> LoadGlyphOutlines(const std::string& fontPath, float pixelSize, float tolerance) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  FT_Face face = nullptr;
  // The library is released before throwing, since nothing else will release it on this path.
  if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    throw std::runtime_error("Cannot open font " + fontPath);
  }
  std::vector<GlyphContours> glyphs;
  // A width of 0 makes FreeType use the height for both axes. The outline then comes in pixels at
  // the rounded size, which is why FlattenOutline runs at scale 1 below.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(pixelSize)));
  // Reverse map from glyph index to character. The charmap is walked in ascending code order and
  // only the first code per glyph is kept, which gives the smallest one. Indices at or past
  // num_glyphs are ignored.
  std::vector<char32_t> characters(static_cast<size_t>(std::max<FT_Long>(face->num_glyphs, 0)), 0);
  FT_UInt mapped = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &mapped); mapped != 0; code = FT_Get_Next_Char(face, code, &mapped))
    if (mapped < characters.size() && characters[mapped] == 0) characters[mapped] = static_cast<char32_t>(code);
  for (FT_Long gi = 0; gi < face->num_glyphs; ++gi) {
    // Hinting and embedded bitmaps are off so each glyph loads as an unhinted scalable outline.
    // Glyphs that fail to load, aren't outlines, or have no contours are skipped.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(gi), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_contours <= 0) continue;
    const std::vector<std::vector<CurvePoint>> contours = FlattenOutline(face->glyph->outline, 1.0f, tolerance);
    if (contours.empty()) continue;
    GlyphContours g;
    g.glyphIndex = static_cast<unsigned>(gi);
    g.character = characters[static_cast<size_t>(gi)];
    for (auto& pts : contours) {
      if (pts.size() < 2) continue;
      CurveList segs;
      for (size_t k = 0; k + 1 < pts.size(); ++k) segs.push_back(std::make_shared<LineCurve>(pts[k], pts[k + 1]));
      // Closes the polyline with a segment back to its start unless FreeType already ended on that
      // point.
      if (!(pts.back() == pts.front())) segs.push_back(std::make_shared<LineCurve>(pts.back(), pts.front()));
      kavo::lumo::lib::OutlineOffsetter offsetter(0.0f, tolerance, tolerance, tolerance, tolerance, segs, 1.0f);
      // A contour the offsetter leaves with under three points is dropped together with its
      // segments, so paths[i] and segments[i] always describe the same contour.
      if (offsetter.Contour().points.size() < 3) continue;
      g.paths.push_back(offsetter.Contour());
      g.segments.push_back(std::move(segs));
    }
    // Glyphs whose contours were all dropped are left out of the result.
    if (!g.paths.empty()) glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return glyphs;
}

// Each path is inserted as a shape and ZyShape2f::Insert nests them. Each top-level shape found
// clockwise then has its points reversed and is marked counter-clockwise, and Reverse is called on
// each of its direct children.
ZyShape2f BuildContourTree(const std::vector<ZyPath2f>& paths) {
  ZyShape2f root;
  for (const auto& p : paths) root.Insert(ZyShape2f(p));
  for (auto& top : root.children) {
    if (top.orientation == zytl::geometry::kClockwise) {
      std::reverse(top.points.begin(), top.points.end());
      top.orientation = zytl::geometry::kCounterClockwise;
      for (auto& c : top.children) c.Reverse();
    }
  }
  return root;
}

// Unit square (0,0), (1,0), (1,1), (0,1): the cross terms sum to 2, giving +1; the same points in
// clockwise order give −1. An empty list gives 0.
double SignedArea(const std::vector<Point2f>& pts) {
  double a = 0.0;
  for (size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point2f& p = pts[i];
    const Point2f& q = pts[(i + 1) % n];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a * 0.5;
}

double SignedTreeArea(const ZyShape2f& shape) {
  double a = SignedArea(shape.points);
  for (const auto& c : shape.children) a += SignedTreeArea(c);
  return a;
}

// A child below the root with fewer than three points is skipped together with everything under
// it. The root's own points still count, so an empty root adds 0.
double DrawnTreeArea(const ZyShape2f& root) {
  double a = SignedArea(root.points);
  for (const auto& c : root.children)
    if (c.points.size() >= 3) a += DrawnTreeArea(c);
  return a;
}

}  // namespace pendrel::test
