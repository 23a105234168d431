#pragma once
// Clipper as the reference for contour offsets and areas.
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"

namespace pendrel::test {

// Clipper works on integers: 1/1024 px.
constexpr double kClipperScale = 1024.0;

inline ClipperLib::Path ToClipper(const std::vector<zytl::geometry::Point2f>& pts) {
  ClipperLib::Path p;
  for (const auto& pt : pts)
    p.push_back({static_cast<ClipperLib::cInt>(std::llround(pt.x * kClipperScale)),
                 static_cast<ClipperLib::cInt>(std::llround(pt.y * kClipperScale))});
  return p;
}

// Every path of the tree that would be drawn: nothing below a shape left
// without points, other than the root.
inline void CollectClipperPaths(const zytl::geometry::ZyShape2f& shape, ClipperLib::Paths& out) {
  if (shape.points.size() >= 3) out.push_back(ToClipper(shape.points));
  for (const auto& c : shape.children)
    if (c.points.size() >= 3) CollectClipperPaths(c, out);
}

inline double ClipperArea(const ClipperLib::Paths& paths) {
  double a = 0;
  for (const auto& p : paths) a += ClipperLib::Area(p);
  return a / (kClipperScale * kClipperScale);
}

// Area of the union of the paths under the non-zero rule.
inline double UnionArea(const ClipperLib::Paths& paths) {
  ClipperLib::Clipper c;
  c.AddPaths(paths, ClipperLib::ptSubject, true);
  ClipperLib::Paths out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return std::fabs(ClipperArea(out));
}

// Miter offset with a limit far beyond any glyph corner.
inline ClipperLib::Paths ClipperMiterOffset(const ClipperLib::Paths& paths, double distance) {
  ClipperLib::ClipperOffset off(1000.0);
  off.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  off.Execute(out, distance * kClipperScale);
  return out;
}

}  // namespace pendrel::test
