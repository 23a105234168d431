/*
 * The virtual destructor is defined here, in the file that includes PrimitiveTreeNode3D.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode.h"

#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"

namespace kavo::lumo::lib {

PrimitiveTreeNode::~PrimitiveTreeNode() = default;

}  // namespace kavo::lumo::lib
