/*
 * Finds clip planes that cancel each other, the same point with opposite normals, and keeps only
 * the planes with no such partner, in their order.
 */
#include "modules/lumo/lumolib/materials/ClipPlanes.h"

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

namespace {

bool Opposes(const ClipPlane& a, const ClipPlane& b) {
  using zytl::matl::FuzzyEqualFloat;
  for (int k = 0; k < 3; ++k)
    if (!FuzzyEqualFloat(a.point[k], b.point[k])) return false;
  for (int k = 0; k < 3; ++k)
    if (!FuzzyEqualFloat(a.normal[k], -b.normal[k])) return false;
  return true;
}

}  // namespace

void RemoveOpposingPlanes(ClipPlaneList& planes) {
  ClipPlaneList taken;
  // `planes` is left empty and refilled from `taken`. Each plane is tested against every other, so
  // a plane opposed by several others is dropped along with all of them.
  taken.swap(planes);
  for (size_t i = 0; i < taken.size(); ++i) {
    bool opposed = false;
    if (taken[i]) {
      for (size_t j = 0; j < taken.size() && !opposed; ++j)
        opposed = j != i && taken[j] && Opposes(*taken[i], *taken[j]);
    }
    if (!opposed) planes.push_back(taken[i]);
  }
}

}  // namespace kavo::lumo::lib
