// Glyph outlines of a laid-out text box for plug-ins: every contour as a
// closed cubic path, mapped through the caller's matrix.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphShapeCollector.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::lumo {

namespace lib {

namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// A quadratic's handle two thirds of the way from `end` to its control.
CurvePoint TwoThirds(const CurvePoint& end, const CurvePoint& control) {
  // Degree elevation of a quadratic: each cubic handle lies two thirds of the way to the control.
  // For example, end (0, 0) and control (3, 3) give (2, 2).
  return {end.x + (control.x - end.x) * 0.6666667f, end.y + (control.y - end.y) * 0.6666667f};
}

// Takes the point as (x, y, 0, 1), with elements 12 and 13 carrying translation as in column-major
// storage. It divides by w unless w is 0, in which case the undivided x and y stay.
void Map(const Matrix& m, const CurvePoint& p, float& x, float& y) {
  x = m[0] * p.x + m[4] * p.y + m[12];
  y = m[1] * p.x + m[5] * p.y + m[13];
  const float w = m[3] * p.x + m[7] * p.y + m[15];
  if (w != 0.0f) {
    x /= w;
    y /= w;
  }
}

// One vertex per segment at its start point. The in-handle comes from the segment before and the
// out-handle from this one; a line segment leaves its handle on the point itself.
std::vector<TextBoxOutlineVertex> ContourVertices(const GlyphContour& contour, const Matrix& m) {
  std::vector<TextBoxOutlineVertex> vertices;
  vertices.reserve(contour.size());
  for (size_t k = 0; k < contour.size(); ++k) {
    const AbstractCurve& segment = *contour[k];
    // The first segment takes the last one as its predecessor, so the path closes.
    const AbstractCurve& previous = *contour[k == 0 ? contour.size() - 1 : k - 1];
    const CurvePoint p = segment.Start();
    CurvePoint in = p, out = p;
    if (previous.Kind() == CurveKind::Cubic) in = previous.Control2();
    // A quadratic's incoming handle is measured from its end point toward its single control.
    if (previous.Kind() == CurveKind::Quadratic) in = TwoThirds(previous.End(), previous.Control1());
    if (segment.Kind() == CurveKind::Cubic) out = segment.Control1();
    if (segment.Kind() == CurveKind::Quadratic) out = TwoThirds(segment.Start(), segment.Control1());
    TextBoxOutlineVertex v;
    Map(m, p, v.x, v.y);
    Map(m, in, v.inX, v.inY);
    Map(m, out, v.outX, v.outY);
    vertices.push_back(v);
  }
  return vertices;
}

// Box text: lines whose baseline lies above the inner top are left out, and
// the first whose top falls below the inner bottom ends the walk. No descent
// is taken off here, unlike drawing.
template <typename Visit>
void WalkDrawnLines(TextBoxLayout& layout, const project::TextBox& box, Visit visit) {
  // Only frame boxes are clipped; other modes visit every line.
  const bool frame = box.Mode() == project::TextBoxFrame;
  const float offset = layout.VerticalOffset(box);
  for (TextParagraph& paragraph : layout.paragraphs)
    for (TextLine& line : paragraph.lines) {
      if (frame) {
        const float base = offset - line.y;
        if (base > box.Height() - box.TopIndentation()) continue;
        // Return leaves both loops, so no later paragraph is visited after the first line past the
        // bottom.
        if (base + line.Ascent() < box.BottomIndentation()) return;
      }
      visit(line);
    }
}

}  // namespace

void FreeTypeFont::GetTextOutlines(std::vector<std::vector<std::vector<TextBoxOutlineVertex>>>& result,
                                   const Matrix& boxMatrix, const Matrix& matrix,
                                   const std::shared_ptr<project::TextBox>& box, int32_t layerTime, int32_t time) {
  TextBoxLayout layout(*this, box, nullptr);
  // No behaviours are passed, so the outlines carry no effect instances.
  layout.PlaceGlyphs(box, {}, boxMatrix, matrix, layerTime, time);
  // The next glyph draw uploads its first colour on seeing this.
  colour = project::KavoColor(-1.0f, 0.0f, 0.0f, 0.0f);
  WalkDrawnLines(layout, *box, [&](TextLine& line) {
    for (const TextRun& run : line.runs)
      for (const LayoutGlyph& glyph : run.glyphs) {
        // Spaces have an outline without contours: no entry.
        if (glyph.opacity == 0.0f || !glyph.outline || glyph.outline->Contours().empty()) continue;
        // The caller's matrix is applied after the glyph's own placement.
        Matrix m = matrix;
        m *= Matrix(glyph.transform);
        std::vector<std::vector<TextBoxOutlineVertex>> contours;
        contours.reserve(glyph.outline->Contours().size());
        for (const GlyphContour& contour : glyph.outline->Contours()) contours.push_back(ContourVertices(contour, m));
        // One entry per glyph that passed the filter, holding one vertex list per contour.
        result.push_back(std::move(contours));
      }
  });
}

void FreeTypeFont::CollectTextBoxOutlines(const Matrix& boxMatrix, const Matrix& modelMatrix,
                                          const std::shared_ptr<project::TextBox>& box,
                                          const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                                          std::vector<zytl::geometry::ZyShape2f>& shapes,
                                          std::vector<Matrix>& glyphMatrices, Materials& materials,
                                          int32_t layerTime, int32_t time) {
  TextBoxLayout layout(*this, box, nullptr);
  layout.PlaceGlyphs(box, behaviours, boxMatrix, modelMatrix, layerTime, time);
  // The same first-colour marker as in GetTextOutlines.
  colour = project::KavoColor(-1.0f, 0.0f, 0.0f, 0.0f);
  GlyphShapeCollector collector;
  // DefaultFont may throw when the font cache knows no family, and on its first call it opens the
  // default face.
  collector.font = DefaultFont();
  collector.freeTypeFont = this;
  collector.modelMatrix = &modelMatrix;
  collector.glyphMatrices = &glyphMatrices;
  collector.materials = &materials;
  collector.shapes = &shapes;
  WalkDrawnLines(layout, *box, [&](TextLine& line) {
    for (const TextRun& run : line.runs)
      for (const LayoutGlyph& glyph : run.glyphs) CollectGlyphShapes(collector, glyph);
  });
}

}  // namespace lib

LumoTextData::TextOutlines LumoTextData::GetTextOutlines(const zytl::matl::ZyMatrix<4, 4, float>& matrix,
                                                         const std::shared_ptr<project::TextBox>& box,
                                                         int32_t layerTime, int32_t time) const {
  zytl::matl::ZyMatrix<4, 4, float> boxMatrix;
  // The identity is kept for other modes; a frame box is shifted to its minimum corner.
  if (box->Mode() == project::TextBoxFrame) boxMatrix.Translate(box->MinX(), box->MinY(), 0.0f);
  TextOutlines result;
  font_->GetTextOutlines(result, boxMatrix, matrix, box, layerTime, time);
  return result;
}

}  // namespace kavo::lumo
