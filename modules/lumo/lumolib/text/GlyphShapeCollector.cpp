/*
 * Turns one drawn glyph into mesh input. CollectGlyphShapes takes the colour, stroke location and
 * cumulative stroke widths from the glyph's format, with the colour's alpha scaled by the glyph's
 * opacity. It appends the model-times-glyph matrix and the glyph's nested shape together, so the
 * two lists pair up by index. StackGlyphStrokes makes one offset copy of the fill per stroke band
 * and nests each band inside the next. Every colour becomes a shared plain-colour material through
 * FindOrAddColorMaterial.
 */
#include "modules/lumo/lumolib/text/GlyphShapeCollector.h"

#include <utility>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

namespace kavo::lumo::lib {

namespace {

using zytl::geometry::ZyShape2f;
using zytl::matl::FuzzyEqualFloat;

ZyShape2f OffsetCopy(const ZyShape2f& fill, float distance, int32_t material) {
  ZyShape2f copy = fill;
  copy.OffsetChildren(distance);
  copy.SetMaterialIndex(material);
  return copy;
}

// An offset can eat every outline and leave only holes.
bool HasOutline(const ZyShape2f& shape) {
  // Clockwise children are holes; a child with any other orientation counts as an outline.
  for (const ZyShape2f& child : shape.children)
    if (child.orientation != zytl::geometry::kClockwise) return true;
  return false;
}

// A band of the same material as the one before it takes its place.
void AddReplacing(std::vector<ZyShape2f>& list, ZyShape2f shape, int32_t material) {
  // When consecutive bands share one material, only the later band stays in the list.
  if (!list.empty() && list.back().materialIndex == material) list.pop_back();
  list.push_back(std::move(shape));
}

}  // namespace

int32_t FindOrAddColorMaterial(Materials& materials, const project::KavoColor& colour) {
  for (size_t i = 0; i < materials.size(); ++i) {
    const zytl::geometry::ZyMaterial* m = materials[i].get();
    // Only kind-1 entries with exactly one colour can match, all four channels compared fuzzily.
    // The first match wins; otherwise a new entry is appended and its index, the last one, is
    // returned.
    if (!m || m->kind != 1 || m->colors.size() != 1) continue;
    const auto& c = m->colors[0];
    if (FuzzyEqualFloat(c.r, colour.R()) && FuzzyEqualFloat(c.g, colour.G()) && FuzzyEqualFloat(c.b, colour.B()) &&
        FuzzyEqualFloat(c.a, colour.A()))
      return static_cast<int32_t>(i);
  }
  auto material = std::make_shared<zytl::geometry::ZyMaterial>();
  material->kind = 1;
  material->colors.push_back({0, colour.R(), colour.G(), colour.B(), colour.A()});
  materials.push_back(std::move(material));
  return static_cast<int32_t>(materials.size() - 1);
}

ZyShape2f StackGlyphStrokes(const ZyShape2f& fill, int32_t fillMaterial, const project::KavoColor& colour,
                            const std::vector<GlyphStroke>& strokes, int32_t location, Materials& materials) {
  // With no bands, the fill comes back as given, keeping the material the caller set.
  if (strokes.empty()) return fill;
  const auto materialOf = [&](const GlyphStroke& s) {
    // A band of zero width gets material 0 rather than a colour of its own.
    return s.width > 0.0f ? FindOrAddColorMaterial(materials, s.colour) : 0;
  };
  const size_t k = strokes.size();
  std::vector<ZyShape2f> list;
  if (location == 2) {
    // Centred bands are measured from half the first width. One band of width 4 gives a copy inset
    // by 2 in the fill material and one outset by 2 in the stroke colour, which together make a
    // band 4 wide across the edge.
    const float half = strokes[0].width * 0.5f;
    int32_t m = fillMaterial;
    for (size_t i = k; i-- > 0;) {
      ZyShape2f copy = OffsetCopy(fill, -(strokes[i].width - half), m);
      m = materialOf(strokes[i]);
      if (HasOutline(copy)) AddReplacing(list, std::move(copy), m);
    }
    for (size_t i = 0; i < k; ++i) {
      const int32_t u = materialOf(strokes[i]);
      AddReplacing(list, OffsetCopy(fill, strokes[i].width - half, u), u);
    }
  } else if (location == 1) {
    project::KavoColor c = colour;
    for (size_t i = k; i-- > 0;) {
      // Walks from the outermost band inward, and each inset copy takes the colour of the band
      // outside it, starting with the fill colour. With one band of width 3, the copy inset by 3
      // is fill-coloured and the whole fill below gets the band's colour, so that colour shows in
      // the outer 3.
      if (strokes[i].width == 0.0f) continue;
      const int32_t m = FindOrAddColorMaterial(materials, c);
      ZyShape2f copy = OffsetCopy(fill, -strokes[i].width, m);
      if (HasOutline(copy)) AddReplacing(list, std::move(copy), m);
      c = strokes[i].colour;
    }
    ZyShape2f last = fill;
    last.SetMaterialIndex(FindOrAddColorMaterial(materials, c));
    list.push_back(std::move(last));
  } else {
    // For outside strokes, the fill comes first, then each band grown by its cumulative width in
    // its own colour.
    list.push_back(fill);
    list.back().SetMaterialIndex(fillMaterial);
    for (size_t i = 0; i < k; ++i) {
      const int32_t u = materialOf(strokes[i]);
      AddReplacing(list, OffsetCopy(fill, strokes[i].width, u), u);
    }
  }
  // Each band holds every band before it: the last one is the whole glyph.
  // The walk starts from the list's own first entry, so a band that took the
  // fill's place is the one nested.
  ZyShape2f carried = std::move(list.front());
  for (size_t i = 1; i < list.size(); ++i) {
    list[i].Insert(carried);
    // The swap moves the band, now holding the tree built so far, into carried without copying
    // either tree.
    std::swap(list[i], carried);
  }
  return carried;
}

void CollectGlyphShapes(GlyphShapeCollector& c, const LayoutGlyph& glyph) {
  // A fully transparent glyph adds neither a matrix nor a shape.
  if (glyph.opacity == 0.0f) return;
  c.font = c.freeTypeFont->DefaultFont();
  c.size = c.freeTypeFont->PixelSize();
  c.colour = project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f);
  std::vector<GlyphStroke> strokes;
  int32_t location = 0;
  if (const project::TextTokenFormat* f = glyph.format.get()) {
    if (c.freeTypeFont->fontCache)
      c.font = c.freeTypeFont->fontCache->GetFont(f->PostScriptName(), f->FontFamily(), f->FullName());
    c.size = static_cast<float>(f->Size());
    location = f->Stroke();
    const project::KavoColor& k = f->Color();
    c.colour = project::KavoColor(k.R(), k.G(), k.B(), k.A() * glyph.opacity);
    float width = 0.0f;
    // Widths accumulate: outlines 1 and 2 wide give bands at 1 and 3.
    for (const auto& outline : f->Outlines()) {
      width += outline.width;
      strokes.push_back({width, outline.color});
    }
  }
  // Spaces have an outline without contours: nothing to mesh.
  if (!glyph.outline || glyph.outline->Contours().empty()) return;
  zytl::matl::ZyMatrix<4, 4, float> m = *c.modelMatrix;
  m *= zytl::matl::ZyMatrix<4, 4, float>(glyph.transform);
  // This is reached only past both early returns and is always followed by a shape push, so
  // matrices and shapes stay paired by index.
  c.glyphMatrices->push_back(m);
  const int32_t t = FindOrAddColorMaterial(*c.materials, c.colour);
  ZyShape2f fill = glyph.outline->ContourTree();
  fill.SetMaterialIndex(t);
  c.shapes->push_back(StackGlyphStrokes(fill, t, c.colour, strokes, location, *c.materials));
}

}  // namespace kavo::lumo::lib
