#pragma once
// The kind code every asset reports. Images and solids are the single-picture
// kinds (1 and 2); compositions are 3.
namespace kavo::project {

enum AssetKind : int {
  AssetKindMedia = 0,
  AssetKindImage = 1,
  AssetKindSolid = 2,
  AssetKindComposition = 3,
  AssetKindModel3D = 4,
  AssetKindModel3DAnimation = 5,
};

}  // namespace kavo::project
