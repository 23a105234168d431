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

// How a layer takes part in a 3D scene: flat in the composition around its
// centre, as a plane in the scene, or with its own 3D content (a nested
// composition's layers, a model's geometry, particles) joining the scene.
enum LayerDimensionMode : int {
  DimensionFlat = 0,
  DimensionPlane3D = 1,
  DimensionUnrolled = 2,
};

}  // namespace kavo::project
