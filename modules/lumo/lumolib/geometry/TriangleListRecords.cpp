/*
 * The Destroy helpers empty each record in place: names are cleared and their buffers released,
 * the geometry is replaced by a default one, and every shared pointer is reset, dropping this
 * record's ownership.
 */
#include "modules/lumo/lumolib/geometry/TriangleListRecords.h"

namespace kavo::lumo::lib {

void TriangleListDescription::Destroy(TriangleListDescription& record) {
  record.name.clear();
  record.name.shrink_to_fit();
  record.secondName.clear();
  record.secondName.shrink_to_fit();
  record.geometry = PrimitiveGeometry();
}

void TriangleListSharedRecords::Destroy(TriangleListSharedRecords& record) {
  record.textureMode.reset();
  record.material.reset();
  record.materialProperties.reset();
}

void TriangleListVertexOptions::Destroy(TriangleListVertexOptions& record) { record.mask3D.reset(); }

}  // namespace kavo::lumo::lib
