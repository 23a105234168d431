/*
 * Runs the GLU tessellator over a set of contours under the odd winding rule and collects every
 * emitted vertex as an x, y pair, as a second opinion on filled area. The callbacks reach a
 * Collector through the polygon data pointer. The combine callback stores new intersection
 * vertices in a deque, whose elements stay in place while GLU holds pointers to them. Registering
 * an edge-flag callback makes GLU emit plain triangles only, so each six coordinates form one
 * triangle, which Area and TriangleCount rely on.
 */
#include "tests/lumolib/text/support/GluReference.h"

#include <cmath>
#include <deque>

namespace pendrel::test {

namespace {

struct Collector {
  std::vector<double>* out;
  std::deque<std::array<double, 3>> extra;  // stable addresses for combined vertices
};

void OnVertex(void* data, void* user) {
  auto* c = static_cast<Collector*>(user);
  const auto* v = static_cast<const double*>(data);
  c->out->push_back(v[0]);
  c->out->push_back(v[1]);
}
// Only the new position is kept; the neighbour vertices and weights GLU passes are ignored,
// because the collector records positions alone.
void OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->extra.push_back({coords[0], coords[1], coords[2]});
  *outData = c->extra.back().data();
}
void OnEdgeFlag(GLboolean, void*) {}  // its presence asks for triangles only
void OnBegin(GLenum, void*) {}
void OnEnd(void*) {}

}  // namespace

// Adds the unsigned area of each triangle, taken six coordinates at a time by the cross product of
// two edges. A trailing partial triangle is ignored.
double GluTriangles::Area() const {
  double a = 0;
  for (size_t i = 0; i + 5 < coords.size(); i += 6)
    a += 0.5 * std::fabs((coords[i + 2] - coords[i]) * (coords[i + 5] - coords[i + 1]) -
                         (coords[i + 4] - coords[i]) * (coords[i + 3] - coords[i + 1]));
  return a;
}

GluTriangles GluTessellate(const std::vector<std::vector<zytl::geometry::Point2f>>& contours) {
  GluTriangles result;
  Collector collector{&result.coords, {}};
  // Reserved to the total vertex count so push_back never reallocates: GLU keeps the pointers
  // passed to gluTessVertex until gluTessEndPolygon.
  std::vector<std::array<double, 3>> input;
  size_t total = 0;
  for (const auto& c : contours) total += c.size();
  input.reserve(total);
  GLUtesselator* tess = gluNewTess();
  using Cb = _GLUfuncptr;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Cb>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Cb>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Cb>(&OnEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Cb>(&OnCombine));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Cb>(&OnEdgeFlag));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  // A fixed +z normal makes GLU judge orientation in the x, y plane rather than guessing a normal
  // from the data.
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &collector);
  for (const auto& c : contours) {
    gluTessBeginContour(tess);
    for (const auto& p : c) {
      input.push_back({p.x, p.y, 0.0});
      gluTessVertex(tess, input.back().data(), input.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return result;
}

}  // namespace pendrel::test
