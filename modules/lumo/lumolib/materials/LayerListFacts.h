#pragma once
// What the layer render reads of the first triangle list of a layer: its
// cache name and layer, its kind and material, whether it receives
// reflections, and the two matrices of its geometry.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::lumo::lib {

class AbstractMaterial;
class TriangleList;

struct LayerListFacts {
  std::wstring name;
  // All zero for lists that belong to no layer (particles, placeholders).
  zytl::ZyID layerID;
  // 0 quad list, 1 polygon list.
  int32_t listKind = 0;
  // Null: the material being rendered.
  AbstractMaterial* material = nullptr;
  bool receivesReflections = false;
  // Local (handed to the effects) and world (placing the masks).
  zytl::matl::ZyMatrix<4, 4, float> localMatrix;
  zytl::matl::ZyMatrix<4, 4, float> worldMatrix;
};

// A missing list reads as a quad list of no layer with identity matrices.
// A caller must not render a layer it cannot name: on false it answers "no
// picture".
bool ReadLayerListFacts(const std::shared_ptr<TriangleList>& list, LayerListFacts& facts);

}  // namespace kavo::lumo::lib
