#pragma once
// The kind code every layer reports.
namespace kavo::project {

enum LayerKind : int {
  LayerKindAsset = 0,
  LayerKindEffect3D = 1,
  LayerKindCamera = 2,
  LayerKindLight = 3,
  LayerKindGrade = 4,
  LayerKindPoint = 5,
  LayerKindText = 6,
  LayerKindModel3D = 7,
};

// How a layer turns: freely, along its motion path, or towards the camera.
enum LayerOrientationMode : int {
  OrientationFree = 0,
  OrientationAlongPath = 1,
  OrientationFacingCamera = 2,
};

}  // namespace kavo::project
