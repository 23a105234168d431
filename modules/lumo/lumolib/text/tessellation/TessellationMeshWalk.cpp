// Walking the faces of the mesh graph and cutting a walked face into ears
// again.
#include "modules/lumo/lumolib/text/tessellation/TessellationMesh.h"

#include <cmath>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"

namespace kavo::lumo::lib {

using namespace zytl::geometry;
using zytl::matl::FuzzyEqualFloat;

std::vector<int32_t> TessellationMesh::WalkFace(int32_t start, int32_t firstStep) const {
  std::vector<int32_t> loop;
  WalkFaceInto(start, firstStep, loop);
  return loop;
}

bool TessellationMesh::WalkFaceInto(int32_t start, int32_t firstStep, std::vector<int32_t>& loop) const {
  loop.clear();
  loop.push_back(start);
  loop.push_back(firstStep);
  // A face visits each directed edge at most once, and a planar graph has
  // fewer than 6 per vertex: a longer walk circles in a malformed graph and
  // is rejected.
  const size_t bound = 6 * vertices.size() + 6;
  int32_t a = start, b = firstStep;
  for (size_t step = 0; step < bound; ++step) {
    const auto& list = V(b).neighbours;
    size_t k = list.size();
    for (size_t q = 0; q < list.size(); ++q)
      if (list[q].first == a) {
        k = q;
        break;
      }
    if (k == list.size()) break;
    int32_t next;
    if (k + 1 < list.size())
      next = list[k + 1].first;
    else if (V(b).closed)
      next = list[0].first;
    else
      break;
    if (next == start) {
      if (loop.size() > 3) return true;
      break;
    }
    loop.push_back(next);
    a = b;
    b = next;
  }
  loop.clear();
  return false;
}

void TessellationMesh::ResetFront(const std::vector<int32_t>& loop) {
  front.clear();
  frontLengths.clear();
  triangles.clear();
  for (size_t i = 0; i < loop.size(); ++i) {
    front.emplace_back(loop[i], 0.0f);
    frontLengths.push_back(std::sqrt(SquaredDistance(P(loop[i]), P(loop[(i + 1) % loop.size()]))));
  }
}

void TessellationMesh::CutFaceEars(const std::vector<int32_t>& loop) {
  ResetFront(loop);
  CutEarsOfFront(kAllEars);
}

void TessellationMesh::RetriangulateFace(const std::vector<int32_t>& loop) {
  CutFaceEars(loop);
  ResolveCollinearEdges();
}

}  // namespace kavo::lumo::lib
