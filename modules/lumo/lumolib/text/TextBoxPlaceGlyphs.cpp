// Glyph placement: the pen walk over the laid-out lines, the box clip, and
// the behaviour effects that move, fade and clip characters.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/GlyphGroup.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::lumo::lib {

namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
using Point = zytl::matl::ZyPoint<2, float>;
using ClipValue = project::AbstractPluginBehavior::ClipValue;

// Every group's clip starts this wide on each side, so nothing is cut unless a behaviour narrows
// it and sets Flag1.
constexpr float kOpenClip = 65536.0f;

Matrix Translation(float x, float y) {
  Matrix m;
  m.Translate(x, y, 0.0f);
  return m;
}

// The matrix is read as 16 consecutive floats.
bool Finite(const Matrix& m) {
  for (int k = 0; k < 16; ++k)
    if (!std::isfinite(m[k])) return false;
  return true;
}

bool Finite(const ClipValue& c) {
  for (const float v : c.Values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Compared exactly, to find the glyph whose transform is its group's matrix.
bool SameElements(const Matrix& a, const Matrix& b) {
  for (int k = 0; k < 16; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// What one behaviour left: its changes are taken group by group where they
// are finite, and not at all when it changed the arrays' lengths.
void KeepSoundChanges(std::vector<Matrix>& matrices, std::vector<float>& opacities, std::vector<ClipValue>& clips,
                      const std::vector<Matrix>& oldMatrices, const std::vector<float>& oldOpacities,
                      const std::vector<ClipValue>& oldClips) {
  // A behaviour that resized any array is undone completely.
  if (matrices.size() != oldMatrices.size() || opacities.size() != oldOpacities.size() ||
      clips.size() != oldClips.size()) {
    matrices = oldMatrices;
    opacities = oldOpacities;
    clips = oldClips;
    return;
  }
  for (size_t k = 0; k < matrices.size(); ++k) {
    if (!Finite(matrices[k])) matrices[k] = oldMatrices[k];
    if (!std::isfinite(opacities[k])) opacities[k] = oldOpacities[k];
    if (!Finite(clips[k])) clips[k] = oldClips[k];
  }
}

// The clip box (left, right, top, bottom) given in the frame of `group`
// (the character's first glyph) re-expressed in the units of a glyph whose
// transform is `glyph`: the bounds of its corners. False when the glyph's
// frame cannot take it.
bool ClipInGlyphUnits(const float (&clip)[4], const Matrix& group, const Matrix& glyph, std::array<float, 4>& out) {
  // In the same frame the clip is used as it is, with no inversion rounding.
  if (SameElements(group, glyph)) {
    std::copy(clip, clip + 4, out.begin());
    return true;
  }
  if (!Matrix::IsInvertible(glyph)) return false;
  Matrix toGlyph = glyph;
  toGlyph.Invert();
  // Maps the character's frame into the glyph's frame: glyph⁻¹ · group.
  toGlyph *= group;
  float xs[4], ys[4];
  // The four corners: left-bottom, right-bottom, left-top and right-top.
  const float cx[4] = {clip[0], clip[1], clip[0], clip[1]};
  const float cy[4] = {clip[3], clip[3], clip[2], clip[2]};
  for (int i = 0; i < 4; ++i) {
    const auto p = toGlyph.TransformPoint({cx[i], cy[i], 0.0f});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    xs[i] = p.x;
    ys[i] = p.y;
  }
  // In the order left, right, top, bottom, top is the largest y and bottom the smallest, so the
  // result bounds the mapped corners even under rotation.
  out = {*std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4),
         *std::min_element(ys, ys + 4)};
  return true;
}

// The first clip replaces the box and later ones intersect with it: left and bottom take the
// larger value, right and top the smaller.
void NarrowClip(LayoutGlyph& g, const std::array<float, 4>& c) {
  if (!g.clipEnabled) {
    g.clipBox = c;
  } else {
    g.clipBox[0] = std::max(g.clipBox[0], c[0]);
    g.clipBox[1] = std::min(g.clipBox[1], c[1]);
    g.clipBox[2] = std::min(g.clipBox[2], c[2]);
    g.clipBox[3] = std::max(g.clipBox[3], c[3]);
  }
  g.clipEnabled = true;
}

}  // namespace

void TextBoxLayout::TextCorners(const project::TextBox& box, Point& minimum, Point& maximum) const {
  if (box.Mode() == project::TextBoxFrame) {
    minimum = {box.MinX(), box.MinY()};
    maximum = {box.MaxX(), box.MaxY()};
    return;
  }
  const bool empty = paragraphs.empty() || paragraphs.back().lines.empty() || paragraphs.front().lines.empty();
  const float a = empty ? kDefaultLineHeight : paragraphs.front().lines.front().Ascent();
  const float b = VerticalOffset(box);
  const float t = TextHeight();
  bool anyLine = false;
  for (const TextParagraph& p : paragraphs) anyLine = anyLine || !p.lines.empty();
  // The empty layout keeps the corners plug-ins have always been given.
  float x0 = FLT_MAX, x1 = anyLine ? -FLT_MAX : FLT_MIN;
  for (const TextParagraph& p : paragraphs)
    for (const TextLine& line : p.lines) {
      x0 = std::min(x0, line.x);
      x1 = std::max(x1, line.x + line.Width());
    }
  // b + a is the first line's top; subtracting TextHeight gives the last line's bottom.
  minimum = {x0, b + a - t};
  maximum = {x1, b + a};
}

void TextBoxLayout::PlaceGlyphs(const std::shared_ptr<project::TextBox>& boxPointer,
                                const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                                const Matrix& base, const Matrix& layer, int32_t layerTime, int32_t time) {
  const project::TextBox& box = *boxPointer;
  const bool frame = box.Mode() == project::TextBoxFrame;
  const float offset = VerticalOffset(box);
  std::vector<GlyphGroup> groups;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    TextParagraph& paragraph = paragraphs[i];
    const int32_t paragraphIndex = static_cast<int32_t>(i);
    // Reset for each line. After the paragraph's lines it holds the pen position past the last
    // glyph, where the end group is placed.
    Matrix pen;
    for (TextLine& line : paragraph.lines) {
      // The line's ink starts at x; trailing whitespace shown before it
      // (right to left) hangs outside.
      pen = base * Translation(line.x - line.LeadingTrailingWidth(), offset - line.y);
      for (TextRun& run : line.runs) {
        if (run.glyphs.empty()) continue;
        GlyphGroup group;
        group.paragraphIndex = paragraphIndex;
        group.runIndex = run.index;
        group.whitespace = run.whitespace;
        for (LayoutGlyph& g : run.glyphs) {
          // One group per cluster: all glyphs of a character share it, even across glyphs.
          if (!group.glyphs.empty() && group.glyphs.back()->clusterIndex != g.clusterIndex) {
            groups.push_back(std::move(group));
            group = GlyphGroup();
            group.paragraphIndex = paragraphIndex;
            group.runIndex = run.index;
            group.whitespace = run.whitespace;
          }
          const project::TextTokenFormat* f = g.format.get();
          const float h = f ? f->HorizontalScale() : 1.0f;
          const float v = f ? f->VerticalScale() : 1.0f;
          // The baseline shift is scaled by the font size.
          const float shift = f ? static_cast<float>(f->Size()) * f->BaselineShift() : 0.0f;
          // Offsets are scaled by the format's horizontal and vertical scale and by stretch, which
          // widens justified gaps.
          Matrix transform = pen * Translation(h * g.xOffset * g.stretch, shift + g.stretch * g.yOffset * v);
          transform.Scale(h, v, 1.0f);
          std::copy(transform.Data(), transform.Data() + 16, g.transform.begin());
          if (frame) {
            // dx and dy are the glyph's translation relative to the box's. The box's inner area, x
            // from 0 to Width and y from BottomIndentation to Height - TopIndentation, is shifted
            // by them and divided by the scales. Example: with h = 2, dx = 10 and Width 100, left
            // is -5 and right is 45.
            const float dx = transform[12] - base[12], dy = transform[13] - base[13];
            g.clipEnabled = true;
            g.clipBox = {(0.0f - dx) / h, (box.Width() - dx) / h, (box.Height() - box.TopIndentation() - dy) / v,
                         (box.BottomIndentation() - dy) / v};
          }
          // The character's matrix is its first glyph's: behaviours read
          // positions from it, and the carry-back relies on it.
          if (group.glyphs.empty()) group.matrix = transform;
          group.glyphs.push_back(&g);
          group.clusterIndex = g.clusterIndex;
          // The advance is scaled and stretched; letter spacing is added unscaled.
          pen *= Translation(h * g.xAdvance * g.stretch + g.letterSpacing, v * g.yAdvance * g.stretch);
        }
        groups.push_back(std::move(group));
      }
    }
    // Each paragraph with lines gets a whitespace group at its end position, carrying
    // kParagraphEndRun.
    if (!paragraph.lines.empty()) {
      GlyphGroup end;
      end.paragraphIndex = paragraphIndex;
      end.runIndex = kParagraphEndRun;
      end.clusterIndex = 0;
      end.whitespace = true;
      end.matrix = pen;
      groups.push_back(std::move(end));
    }
  }
  // Lines are in visual order, and sorting turns the groups into paragraph, run and cluster order.
  // Being stable, the sort keeps groups with equal keys in the order they were placed.
  std::stable_sort(groups.begin(), groups.end(), [](const GlyphGroup& a, const GlyphGroup& b) {
    if (a.paragraphIndex != b.paragraphIndex) return a.paragraphIndex < b.paragraphIndex;
    if (a.runIndex != b.runIndex) return a.runIndex < b.runIndex;
    return a.clusterIndex < b.clusterIndex;
  });

  std::vector<Matrix> matrices;
  // Behaviours get parallel arrays, one entry per group: its matrix, opacity 1, and the open clip,
  // with Flag2 marking whitespace.
  std::vector<float> opacities(groups.size(), 1.0f);
  std::vector<ClipValue> clips;
  matrices.reserve(groups.size());
  clips.reserve(groups.size());
  for (const GlyphGroup& group : groups) {
    matrices.push_back(group.matrix);
    ClipValue c;
    c.Flag1 = 0;
    c.Values[0] = -kOpenClip;
    c.Values[1] = kOpenClip;
    c.Values[2] = kOpenClip;
    c.Values[3] = -kOpenClip;
    c.Flag2 = group.whitespace ? 1 : 0;
    clips.push_back(c);
  }
  Point minimum, maximum;
  TextCorners(box, minimum, maximum);

  for (const auto& reference : behaviours) {
    const auto instance = reference.lock();
    // Expired or disabled instances, and plug-ins that are not behaviours, are skipped.
    if (!instance || !instance->IsEnabled()) continue;
    const auto behaviour = std::dynamic_pointer_cast<project::AbstractPluginBehavior>(instance->Plugin());
    if (!behaviour) continue;
    // These snapshots let KeepSoundChanges roll back non-finite or resized results.
    const std::vector<Matrix> oldMatrices = matrices;
    const std::vector<float> oldOpacities = opacities;
    const std::vector<ClipValue> oldClips = clips;
    // Copied, so every behaviour is given the same layer matrix and corners whatever the previous
    // one did to its copies.
    Matrix parent = layer;
    Point lo = minimum, hi = maximum;
    behaviour->SubObjectTransformationAtTime(instance.get(), parent, lo, hi, matrices, clips, opacities, layerTime,
                                             time);
    KeepSoundChanges(matrices, opacities, clips, oldMatrices, oldOpacities, oldClips);
  }

  for (size_t k = 0; k < groups.size(); ++k) {
    const GlyphGroup& group = groups[k];
    const Matrix& m = group.matrix;
    const Matrix& n = matrices[k];
    // A character that had no frame of its own (a zero scale) keeps its glyphs.
    const bool movable = Matrix::IsInvertible(m);
    Matrix change;
    const bool moved = movable && m != n;
    if (moved) {
      // The change is made in the layer's frame, N M⁻¹, so that marks follow
      // their base when a behaviour turns or scales the character.
      Matrix inverse = m;
      inverse.Invert();
      change = n * inverse;
    }
    // A clip applies only when a behaviour set Flag1 and both matrices can be inverted.
    const bool clip = clips[k].Flag1 != 0 && movable && Matrix::IsInvertible(n);
    for (LayoutGlyph* g : group.glyphs) {
      const Matrix before(g->transform);
      if (moved) {
        // The first glyph, whose transform equals m, takes n exactly; the others take change ·
        // before, which keeps their offset from it. Example: if n moves the character 5 to the
        // right, change is that translation and its marks move 5 as well.
        const Matrix after = SameElements(before, m) ? n : change * before;
        std::copy(after.Data(), after.Data() + 16, g->transform.begin());
      }
      // The behaviours' opacity replaces the glyph's opacity.
      g->opacity = opacities[k];
      std::array<float, 4> box4;
      // The clip is measured against the glyph's transform before the behaviours, in the
      // character's frame m. It narrows any clip the frame already set.
      if (clip && ClipInGlyphUnits(clips[k].Values, m, before, box4)) NarrowClip(*g, box4);
    }
  }
}

}  // namespace kavo::lumo::lib
