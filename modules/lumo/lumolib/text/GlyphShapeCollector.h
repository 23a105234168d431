#pragma once
// The glyph shapes of a laid-out text box for its meshes: per drawn glyph a
// transform and one contour tree (fill and stroke outlines nested), whose
// contours name their material by index in a shared list, one per colour.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/geometry/ZyMaterial.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

class FreeTypeFont;
struct LayoutGlyph;

using Materials = std::vector<std::shared_ptr<zytl::geometry::ZyMaterial>>;

struct GlyphShapeCollector {
  project::FontCache::Font font;
  FreeTypeFont* freeTypeFont = nullptr;
  float size = 0.0f;
  project::KavoColor colour{0.0f, 0.0f, 0.0f, 0.0f};
  const zytl::matl::ZyMatrix<4, 4, float>* modelMatrix = nullptr;
  std::vector<zytl::matl::ZyMatrix<4, 4, float>>* glyphMatrices = nullptr;
  Materials* materials = nullptr;
  std::vector<zytl::geometry::ZyShape2f>* shapes = nullptr;
};

// The index of the plain-colour material of `colour`, added when missing.
int32_t FindOrAddColorMaterial(Materials& materials, const project::KavoColor& colour);

// A stroke band of a glyph: its width counted from the glyph's edge (the
// widths of the bands inside it included) and its colour.
struct GlyphStroke {
  float width = 0.0f;
  project::KavoColor colour;
};

// The glyph's fill `fill` (material `fillMaterial`, colour `colour`) with its
// stroke bands as offset copies, nested into one tree. `location`: 0 strokes
// outside the glyph, 1 inside, 2 centred on its edge.
zytl::geometry::ZyShape2f StackGlyphStrokes(const zytl::geometry::ZyShape2f& fill, int32_t fillMaterial,
                                            const project::KavoColor& colour, const std::vector<GlyphStroke>& strokes,
                                            int32_t location, Materials& materials);

// One drawn glyph with contours: its matrix and its nested shape tree.
void CollectGlyphShapes(GlyphShapeCollector& collector, const LayoutGlyph& glyph);

}  // namespace kavo::lumo::lib
