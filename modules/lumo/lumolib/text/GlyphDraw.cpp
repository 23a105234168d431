// Glyph drawing from the layout: layered passes over the placed glyphs, each
// glyph's fill from its cached tessellation, its stroke bands from its
// outline offsetters, its underline and strike-through as quads or frames.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/masks/MaskStreamDraw.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphDrawContext.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::lumo::lib {

namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
using project::TextTokenFormat;

// Tessellation vertices are passed to glVertexAttribPointer with an 8-byte stride, which holds
// only if a point is two packed floats.
static_assert(sizeof(zytl::geometry::Point2f) == 2 * sizeof(float), "tessellation points feed GL directly");

// Stroke bands wider than this are flushed contour by contour.
constexpr float kFlushBandWidth = 300.0f;
// Size factor of sub- and superscript decorations' positions.
constexpr float kScriptDecorationFactor = 0.583f;

// Formats whose decorations run on from one to the other.
bool SameDecorationFormat(const TextTokenFormat* a, const TextTokenFormat* b) {
  if (!a || !b) return false;
  // All seven fields must be equal for a decoration to continue into the next run; a missing
  // format on either side never joins.
  return a->FontFamily() == b->FontFamily() && a->FullName() == b->FullName() && a->Size() == b->Size() &&
         a->Script() == b->Script() && a->Stroke() == b->Stroke() && a->Underline() == b->Underline() &&
         a->StrikeThrough() == b->StrikeThrough();
}

// Neighbouring glyphs whose decorations differ do not join.
bool DecorationsDiffer(const TextTokenFormat* a, const TextTokenFormat* b) {
  // Unlike SameDecorationFormat, a missing format here counts as no difference, so it does not
  // break a join inside a run.
  return a && b &&
         (a->Stroke() != b->Stroke() || a->Underline() != b->Underline() || a->StrikeThrough() != b->StrikeThrough());
}

const TextTokenFormat* RunFormat(const TextRun& run) {
  return run.firstToken ? run.firstToken->FormatPointer() : nullptr;
}

// The glyph's advance in its own units: the pen moves by the advance and
// the letter spacing in the line's units, and the glyph's transform scales
// by the format's horizontal scale.
float DrawnWidth(const LayoutGlyph& glyph) {
  const float h = glyph.format ? glyph.format->HorizontalScale() : 1.0f;
  // Example: stretch 1, xAdvance 10, letterSpacing 4 and horizontal scale 2 give 10 + 4 / 2 = 12.
  // A zero or non-finite scale leaves the spacing undivided.
  const float spacing = std::isfinite(h) && h != 0.0f ? glyph.letterSpacing / h : glyph.letterSpacing;
  return glyph.stretch * glyph.xAdvance + spacing;
}

bool HasExtent(const LayoutGlyph& glyph) {
  // Uses the undivided letter spacing: a glyph counts when it moves the pen right or up.
  return glyph.stretch * glyph.xAdvance + glyph.letterSpacing > 0.0f || glyph.stretch * glyph.yAdvance > 0.0f;
}

// The rectangle (x0, y0)-(x1, y1) as a client-memory strip.
void DrawDecorationRect(float x0, float y0, float x1, float y1) {
  // The strip order (x0,y0), (x1,y0), (x0,y1), (x1,y1) gives two triangles that cover the
  // rectangle.
  const float points[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  zytl::gl::DrawPositionArrays(points, 4, GL_TRIANGLE_STRIP);
}

// What a decoration of one glyph in one layer needs.
struct DecorationDraw {
  GlyphDrawContext* context;
  const LayoutGlyph* glyph;
  const TextTokenFormat* format;
  // False for a glyph without a format, or in a pass that skips decorations.
  bool draw;
  // The decoration joins the neighbour on that side, so no end pad is added there.
  bool continuesLeft, continuesRight;
  // Stroke band widths of the current layer; both stay 0 on the fill layer.
  float negativeWidth, positiveWidth;
};

void DrawDecorationQuad(const DecorationDraw& d, float y, float thickness) {
  const float w = DrawnWidth(*d.glyph);
  if (w == 0.0f || !d.draw) return;
  DrawDecorationRect(0.0f, y - thickness * 0.5f, w, y + thickness * 0.5f);
}

void DrawDecorationBand(const DecorationDraw& d, float y, float thickness) {
  const float w = DrawnWidth(*d.glyph);
  if (w == 0.0f || !d.draw) return;
  const float n = d.negativeWidth, p = d.positiveWidth;
  // At an open end the band reaches half the positive width past the glyph. Where it continues,
  // the band stops flush so that neighbouring bands meet.
  const float a = d.continuesLeft ? 0.0f : -p * 0.5f;
  const float b = d.continuesRight ? 0.0f : p * 0.5f;
  // The frame is drawn only while its inner edge, (thickness - n) / 2 from y, still leaves a gap;
  // otherwise the band is one solid rectangle.
  if (d.format->Stroke() != 0 && thickness > n) {
    // A frame around the decoration, open where it continues.
    const float h1 = (thickness + p) * 0.5f, h2 = (thickness - n) * 0.5f;
    const float x1 = d.continuesLeft ? 0.0f : n * 0.5f;
    const float x2 = w - (d.continuesRight ? 0.0f : n * 0.5f);
    // The ten points alternate outer and inner corners around the rectangle and return to the
    // first pair, closing the ring in one strip.
    const float frame[20] = {a,     y - h1, x1, y - h2, a,     y + h1, x1, y + h2, w + b, y + h1,
                             x2,    y + h2, w + b, y - h1, x2, y - h2, a,  y - h1, x1,    y - h2};
    zytl::gl::DrawPositionArrays(frame, 10, GL_TRIANGLE_STRIP);
    return;
  }
  // Example: thickness 4 and p 2 give a rectangle 3 either side of y, one unit beyond the
  // decoration on each side.
  const float h = (thickness + p) * 0.5f;
  DrawDecorationRect(a, y - h, w + b, y + h);
}

const project::FontCache::Font& DecorationFont(GlyphDrawContext& c, const TextTokenFormat& format) {
  // The font is resolved once per format pointer and kept in the context, so consecutive glyphs of
  // one format look it up once.
  if (!c.fontResolved || c.fontFormat != &format) {
    c.font = c.owner->fontCache
                 ? c.owner->fontCache->GetFont(format.PostScriptName(), format.FontFamily(), format.FullName())
                 : c.owner->DefaultFont();
    c.fontFormat = &format;
    c.fontResolved = true;
  }
  return c.font;
}

template <typename Draw>
void DrawDecorations(GlyphDrawContext& c, const DecorationDraw& d, Draw draw) {
  if (!d.draw || !d.format || (!d.format->Underline() && !d.format->StrikeThrough())) return;
  const project::FontCache::Font& font = DecorationFont(c, *d.format);
  // Sub- and superscript positions use 0.583 of the size, while thicknesses always use the full
  // size. Example: size 20 and an underline position of -0.1 give -2, or about -1.17 in a script.
  const float s = d.format->Script() != TextTokenFormat::ScriptNormal ? c.size * kScriptDecorationFactor : c.size;
  if (d.format->Underline()) draw(d, s * font.underlinePosition, c.size * font.underlineThickness);
  if (d.format->StrikeThrough()) draw(d, s * font.strikeoutPosition, c.size * font.strikeoutThickness);
}

// The stroke outlines of `format` with cumulative widths.
void TakeOutlines(GlyphDrawContext& c, const TextTokenFormat& format) {
  if (c.outlineFormat == &format) return;
  // Cached per format pointer. Widths are made cumulative so that layer k uses the sum of the
  // first k widths; for example, 1, 2, 3 become 1, 3, 6.
  c.outlines = format.Outlines();
  float sum = 0.0f;
  for (auto& outline : c.outlines) {
    sum += outline.width;
    outline.width = sum;
  }
  c.outlineFormat = &format;
}

}  // namespace

void UploadGlyphColour(GlyphDrawContext& c, const project::KavoColor& colour) {
  // Compared with the last colour set on the owner, which is updated even when the shader has no
  // colour uniform.
  if (c.owner->colour == colour) return;
  c.owner->colour = colour;
  if (c.colourLocation == -1) return;
  // Uploaded premultiplied: each colour component is scaled by alpha times the draw's opacity.
  const float a = colour.A() * c.opacity;
  const float value[4] = {colour.R(c.linearColour) * a, colour.G(c.linearColour) * a, colour.B(c.linearColour) * a,
                          a};
  glUniform4fv(c.colourLocation, 1, value);
  zytl::gl::GLCheckRuntimeErrors();
}

void DrawLayoutGlyph(GlyphDrawContext& c, const LayoutGlyph& glyph, int32_t layer, bool drawGeometry,
                     bool drawDecorations, bool continuesLeft, bool continuesRight) {
  const TextTokenFormat* f = glyph.format.get();
  // Size and colour are set before any early return. A glyph without a format gets the owner's
  // pixel size and transparent black.
  c.size = f ? static_cast<float>(f->Size()) : c.owner->PixelSize();
  c.colour = f ? project::KavoColor(f->Color().R(), f->Color().G(), f->Color().B(), f->Color().A() * glyph.opacity,
                                    f->Color().IsLinear())
               : project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f);
  if (f) TakeOutlines(c, *f);
  if (!glyph.outline) return;
  // A glyph without a format has neither stroke outlines nor decorations.
  if (layer != 0 && !f) return;
  // Layer 0 is the fill. Negative layers are strokes of formats whose Stroke() is 0, positive
  // layers are strokes of the other formats, and the magnitude picks the outline.
  const int32_t index = layer < 0 ? -layer : layer;
  if (layer != 0) {
    const bool under = f->Stroke() == 0;
    // Example: a format with Stroke() 0 and two outlines draws on layers -1 and -2. On layer 1,
    // (layer < 0) is false while under is true, so it returns.
    if (c.outlines.empty() || (layer < 0) != under || static_cast<size_t>(index) > c.outlines.size()) return;
  }

  Matrix m = *c.modelMatrix;
  m *= Matrix(glyph.transform);
  glUniformMatrix4fv(c.modelLocation, 1, GL_FALSE, m.Data());
  zytl::gl::GLCheckRuntimeErrors();
  // -1 marks an absent uniform. The normal matrix is taken from view times model.
  if (c.normalLocation != -1) {
    Matrix vm = *c.viewMatrix;
    vm *= m;
    const auto normal = vm.InverseLinearPart();
    glUniformMatrix3fv(c.normalLocation, 1, GL_FALSE, normal.data());
    zytl::gl::GLCheckRuntimeErrors();
  }
  if (c.clipFlagLocation != 0) {
    glUniform1i(c.clipFlagLocation, glyph.clipEnabled ? 1 : 0);
    zytl::gl::GLCheckRuntimeErrors();
  }
  if (c.clipBoxLocation != 0) {
    glUniform4fv(c.clipBoxLocation, 1, glyph.clipBox.data());
    zytl::gl::GLCheckRuntimeErrors();
  }

  DecorationDraw d{&c, &glyph, f, drawDecorations && f != nullptr, continuesLeft, continuesRight, 0.0f, 0.0f};
  CharacterOutline& outline = *glyph.outline;
  if (layer == 0) {
    UploadGlyphColour(c, c.colour);
    if (drawGeometry) {
      const OutlineMesh& mesh = outline.Tessellation();
      // Fewer than three indices form no triangle. The count is rounded down to whole triangles,
      // so 10 indices draw 9.
      if (mesh.indices.size() > 2 && !mesh.vertices.empty()) {
        glEnableVertexAttribArray(zytl::gl::kPositionAttribute);
        glVertexAttribPointer(zytl::gl::kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 8, mesh.vertices.data());
        zytl::gl::GLCheckRuntimeErrors();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size() / 3 * 3), GL_UNSIGNED_INT,
                       mesh.indices.data());
        glDisableVertexAttribArray(zytl::gl::kPositionAttribute);
        zytl::gl::GLCheckRuntimeErrors();
      }
    }
    DrawDecorations(c, d, DrawDecorationQuad);
    return;
  }

  const TextTokenFormat::Outline& stroke = c.outlines[static_cast<size_t>(index - 1)];
  const project::KavoColor& k = stroke.color;
  UploadGlyphColour(c, project::KavoColor(k.R(), k.G(), k.B(), k.A() * glyph.opacity, k.IsLinear()));
  // w is the cumulative width of this layer's outline, and w1 is that of the first outline.
  const float w = stroke.width, w1 = c.outlines.front().width;
  // Example with cumulative widths 1 and 3: Stroke() 0 on layer -2 gives 6 both ways, and Stroke()
  // 1 on layer 2 gives 6 negative and 0 positive. Any other stroke gives 1 and 1 on layer 1, and 3
  // * 2 - 0.5 = 5.5 on layer 2.
  switch (f->Stroke()) {
    case 1: d.negativeWidth = 2.0f * w, d.positiveWidth = 0.0f; break;
    case 0: d.negativeWidth = d.positiveWidth = 2.0f * w; break;
    default: d.negativeWidth = d.positiveWidth = index == 1 ? w : 2.0f * w - w1 * 0.5f; break;
  }
  if (drawGeometry) {
    outline.SetOutlineWidths(d.negativeWidth, d.positiveWidth);
    const CharacterOutline& bands = outline;
    for (const OutlineOffsetter& offsetter : bands.Offsetters()) {
      // StripLength counts floats, two per point, so more than 5 means at least one triangle of
      // three points.
      if (offsetter.StripLength() > 5) {
        const size_t points = static_cast<size_t>(offsetter.StripLength() / 2);
        if (c.streamBuffer)
          StreamDraw2DPoints(c.streamBuffer, offsetter.Strip().data(), points, GL_TRIANGLES);
        else
          zytl::gl::DrawPositionArrays(offsetter.Strip().data(), static_cast<int32_t>(points), GL_TRIANGLES);
      }
      if (offsetter.NegativeWidth() > kFlushBandWidth || offsetter.PositiveWidth() > kFlushBandWidth)
        zytl::gl::GLFlushAndCheck();
    }
  }
  DrawDecorations(c, d, DrawDecorationBand);
}

void DrawGlyphPass(const TextBoxLayout& layout, const project::TextBox& box, GlyphDrawContext& c, int32_t layer,
                   bool drawGeometry, bool drawDecorations) {
  // Only boxes in frame mode are culled against the box height and indentations.
  const bool frame = box.Mode() == project::TextBoxFrame;
  const float offset = frame ? layout.VerticalOffset(box) : 0.0f;
  for (const TextParagraph& paragraph : layout.paragraphs)
    for (const TextLine& line : paragraph.lines) {
      if (frame) {
        const float bottom = offset - line.y - line.Descent();
        // A line above the usable top is skipped. The first line whose top lies below the bottom
        // indentation ends the whole pass, so later lines and paragraphs are not drawn.
        if (bottom > box.Height() - box.TopIndentation()) continue;
        if (bottom + line.Ascent() < box.BottomIndentation()) return;
      }
      const size_t n = line.runs.size();
      // Trailing whitespace (shown first on a right-to-left line) draws no
      // decoration: the decoration beside it ends there, with its end pad.
      const std::vector<bool> trailing = line.TrailingWhitespace();
      for (size_t i = 0; i < n; ++i) {
        const TextRun& run = line.runs[i];
        const bool trailingSpace = trailing[i];
        const TextTokenFormat* own = RunFormat(run);
        // Decorations join across a run boundary only with a neighbour of the same decoration
        // format that is not trailing whitespace.
        const bool previousSame =
            i > 0 && !trailing[i - 1] && SameDecorationFormat(own, RunFormat(line.runs[i - 1]));
        const bool nextSame =
            i + 1 < n && !trailing[i + 1] && SameDecorationFormat(own, RunFormat(line.runs[i + 1]));
        const size_t m = run.glyphs.size();
        ptrdiff_t first = 0, last = static_cast<ptrdiff_t>(m) - 1;
        // With decorations on, first and last become the outermost glyphs with extent, and glyphs
        // between them join both neighbours. Example: extents 0, 5, 5, 0 give first 1 and last 2,
        // so glyph 1 has an open left end unless the previous run joins.
        if (drawDecorations) {
          first = 0;
          while (static_cast<size_t>(first) < m && !HasExtent(run.glyphs[static_cast<size_t>(first)])) ++first;
          while (last >= 0 && !HasExtent(run.glyphs[static_cast<size_t>(last)])) --last;
        }
        for (size_t j = 0; j < m; ++j) {
          const LayoutGlyph& g = run.glyphs[j];
          const ptrdiff_t at = static_cast<ptrdiff_t>(j);
          bool left = previousSame || at > first;
          bool right = nextSame || at < last;
          // A change of stroke, underline or strike-through between neighbouring glyphs opens the
          // ends that face each other.
          if (j > 0 && DecorationsDiffer(g.format.get(), run.glyphs[j - 1].format.get())) left = false;
          if (j + 1 < m && DecorationsDiffer(g.format.get(), run.glyphs[j + 1].format.get())) right = false;
          DrawLayoutGlyph(c, g, layer, drawGeometry, drawDecorations && !trailingSpace, left, right);
        }
      }
    }
}

void FreeTypeFont::DrawTextBoxLayout(bool linearColour,
                                     const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& streamBuffer,
                                     const std::shared_ptr<void>& keepAlive, const Matrix& viewMatrix,
                                     int32_t normalLocation, int32_t modelLocation, int32_t colourLocation,
                                     int32_t clipFlagLocation, int32_t clipBoxLocation, const Matrix& boxMatrix,
                                     const Matrix& modelMatrix, const std::shared_ptr<project::TextBox>& box,
                                     const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                                     float opacity, int32_t layerTime, int32_t time) {
  if (!box) return;
  TextBoxLayout layout(*this, box, nullptr);
  layout.PlaceGlyphs(box, behaviours, boxMatrix, modelMatrix, layerTime, time);
  // The first colour of the draw always differs from this one.
  colour = project::KavoColor(-1.0f, 0.0f, 0.0f, 0.0f);

  GlyphDrawContext c;
  c.owner = this;
  c.size = pixelSize_;
  c.modelMatrix = &modelMatrix;
  c.keepAlive = keepAlive;
  c.modelLocation = modelLocation;
  c.normalLocation = normalLocation;
  c.viewMatrix = &viewMatrix;
  c.clipFlagLocation = clipFlagLocation;
  c.clipBoxLocation = clipBoxLocation;
  c.linearColour = linearColour;
  c.opacity = opacity;
  c.colourLocation = colourLocation;
  c.streamBuffer = streamBuffer;

  int32_t under = 0, over = 0;
  for (const TextParagraph& paragraph : layout.paragraphs)
    for (const TextLine& line : paragraph.lines)
      for (const TextRun& run : line.runs)
        for (const LayoutGlyph& g : run.glyphs) {
          if (!g.format) continue;
          // Clamped to INT32_MAX so that the layer counts fit in int32_t.
          const int32_t k = static_cast<int32_t>(std::min<size_t>(g.format->Outlines().size(), INT32_MAX));
          // Formats with Stroke() 0 give the layers under the fill, the others give those over it,
          // and each side takes the largest outline count.
          int32_t& count = g.format->Stroke() == 0 ? under : over;
          count = std::max(count, k);
        }

  const project::TextBox& b = *box;
  // Under layers run from the widest cumulative outline inward, for example -2 then -1, each with
  // geometry and decorations.
  for (int32_t layer = -under; layer < 0; ++layer) DrawGlyphPass(layout, b, c, layer, true, true);
  // With no over layers, one fill pass draws both geometry and decorations.
  if (over == 0) {
    DrawGlyphPass(layout, b, c, 0, true, true);
    return;
  }
  // With over layers, all decorations come first: the fill's, then those of layers from the
  // outermost down to 1. All geometry follows in the same order; for example, with over 2 the
  // passes are 0, 2, 1 for decorations, then 0, 2, 1 for geometry.
  DrawGlyphPass(layout, b, c, 0, false, true);
  for (int32_t layer = over; layer >= 1; --layer) DrawGlyphPass(layout, b, c, layer, false, true);
  DrawGlyphPass(layout, b, c, 0, true, false);
  for (int32_t layer = over; layer >= 1; --layer) DrawGlyphPass(layout, b, c, layer, true, false);
}

}  // namespace kavo::lumo::lib
