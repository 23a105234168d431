#pragma once
// The transformation properties of layers and visual clips and the matrix
// they make. Angles are degrees; scale is a factor (1 = unscaled).
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

// "position", "anchorPoint" (3D points), "scale" (Scale3D), "orientation"
// (Orientation3D), "rotationX", "rotationY", "rotationZ" (floats) and
// "opacity" (float, 0-100).
void CreateLayerTransformProperties(PropertyManager& properties);

// translate(position) x orientation x rotX x rotY x rotZ x scale x translate(-anchorPoint)
Matrix4 LayerTransformationAtTime(const PropertyManager& properties, int time);

// Visual clips: "position", "anchorPoint" (2D points), "scale" (Scale3D),
// "rotationZ" and "opacity" (floats).
void CreateClipTransformProperties(PropertyManager& properties);
Matrix4 ClipTransformationAtTime(const PropertyManager& properties, int time);

// Rotation about the x (0), y (1) or z (2) axis.
Matrix4 AxisRotation(int axis, float degrees);

}  // namespace kavo::project
