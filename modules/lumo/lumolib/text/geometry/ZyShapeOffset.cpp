// Offsetting a contour tree: each path moves along its miters, then the
// pieces are nested again and holes that broke through are cut out.
#include <cmath>
#include <utility>

#include "modules/lumo/lumolib/text/geometry/ContourOffset.h"
#include "modules/lumo/lumolib/text/geometry/SimplePathSplit.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"

namespace zytl::geometry {

namespace {

bool IsClockwise(const ZyPath2f& p) { return p.orientation == kClockwise; }

// A determined orientation that the path's area agrees with. Moving a path
// by more than its thickness leaves slivers turned inside out, or twisted so
// that the turning angles and the area disagree: they hold no area.
bool HasSoundSense(const ZyPath2f& p) {
  if (p.orientation == kUndetermined || p.points.size() < 3) return false;
  const double area = ShoelaceArea(p);
  return p.orientation == kCounterClockwise ? area > 0.0 : area < 0.0;
}

}  // namespace

std::vector<ZyShape2f> ZyShape<float, ZyPath2f>::Offset(float distance, bool recurse) {
  if (!std::isfinite(distance)) return {};
  if (recurse) OffsetChildren(distance);
  const int32_t sense = orientation;
  InsetPath(*this, distance);
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(*this, pieces);
  // A path the move turned inside out has vanished: the collapse events only
  // follow edges, so an area thinner than the distance is left inverted.
  if (sense != kUndetermined && (orientation != sense || !HasSoundSense(*this))) points.clear();
  std::vector<ZyShape> extra;
  for (auto& piece : pieces) {
    if (!HasSoundSense(piece)) continue;
    if (IsClockwise(piece) != IsClockwise(*this))
      children.emplace_back(std::move(piece));
    else
      extra.emplace_back(std::move(piece));
  }
  ResolveHoles(extra);
  return extra;
}

void ZyShape<float, ZyPath2f>::OffsetChildren(float distance) {
  if (!std::isfinite(distance)) return;
  std::vector<ZyShape> extra;
  for (auto& child : children) {
    for (auto& e : child.Offset(distance, true)) extra.push_back(std::move(e));
  }
  for (auto& e : extra) children.push_back(std::move(e));
}

void ZyShape<float, ZyPath2f>::ResolveHoles(std::vector<ZyShape>& outlines) {
  std::vector<ZyShape> newHoles;
  for (auto& hole : children) {
    // An outline nested in this one (overlapping contours) is no hole: cut
    // out, it would take this outline's area with it.
    if (IsClockwise(hole) == IsClockwise(*this)) continue;
    bool swallowed = false;
    std::vector<ZyPath2f> cut = CutHoleFromOutline(*this, hole, swallowed);
    // Pieces added below lie outside this hole already: only later holes
    // cut them. Merged into any outline, the hole is that outline's boundary
    // now, though the outlines after it report nothing.
    bool merged = swallowed;
    const size_t outlineCount = outlines.size();
    for (size_t k = 0; k < outlineCount; ++k) {
      std::vector<ZyPath2f> more = CutHoleFromOutline(outlines[k], hole, swallowed);
      merged = merged || swallowed;
      for (auto& p : more) cut.push_back(std::move(p));
    }
    swallowed = merged;
    if (swallowed) {
      hole.points.clear();
      // The hole merged into this shape's boundary; what it held (areas of
      // this shape's own sense) would vanish with it, so it joins the extra
      // outlines.
      for (auto& inner : hole.children)
        if (!inner.points.empty()) outlines.push_back(std::move(inner));
      hole.children.clear();
    }
    for (auto& p : cut) {
      if (!HasSoundSense(p)) continue;
      if (IsClockwise(p) != IsClockwise(*this))
        newHoles.emplace_back(std::move(p));
      else if (HasSoundSense(p))
        // A piece of filled area the hole cut off: keep it as an outline
        // rather than lose it.
        outlines.emplace_back(std::move(p));
    }
  }
  // Cutting can leave twisted slivers as main pieces too.
  if (!points.empty() && !HasSoundSense(*this)) points.clear();
  for (auto& outline : outlines)
    if (!outline.points.empty() && !HasSoundSense(outline)) outline.points.clear();
  std::vector<ZyShape> kept;
  for (auto& child : children)
    if (!child.points.empty()) kept.push_back(std::move(child));
  children = std::move(kept);
  if (!outlines.empty()) {
    for (auto& child : children) newHoles.push_back(std::move(child));
    children.clear();
  }
  // What has no place left keeps what it held: an outline of this shape's
  // sense goes on as an extra outline, a hole outside every outline takes
  // only its islands along.
  std::vector<ZyShape> homeless;
  auto rehome = [&](ZyShape& shape) {
    if (IsClockwise(shape) == IsClockwise(*this)) {
      homeless.push_back(std::move(shape));
      return;
    }
    for (auto& inner : shape.children)
      if (!inner.points.empty()) homeless.push_back(std::move(inner));
  };
  if (points.empty()) {
    // This outline vanished; its holes go with it, not their islands.
    for (auto& child : children) newHoles.push_back(std::move(child));
    children.clear();
  }
  for (auto& hole : newHoles) {
    if (!points.empty() && hole.IsInside(*this, true)) {
      Insert(std::move(hole));
      continue;
    }
    bool placed = false;
    for (auto& outline : outlines) {
      if (hole.IsInside(outline, true)) {
        outline.Insert(std::move(hole));
        placed = true;
        break;
      }
    }
    if (!placed) rehome(hole);
  }
  for (auto& h : homeless) outlines.push_back(std::move(h));
}

}  // namespace zytl::geometry
