#pragma once
// How a model file was imported; kept with the asset so that animated
// geometry is post-processed the same way.
namespace kavo::project {

// Normals of imported geometry: 0 as the file has them, 1 smoothed across
// edges below the auto-smoothing angle, 2 flat per face, 3 smoothed like 1
// but also for files that bring their own.
enum NormalGenerationType : int {
  NormalGeneration_FromFile = 0,
  NormalGeneration_Smooth = 1,
  NormalGeneration_Flat = 2,
  NormalGeneration_SmoothAlways = 3,
};

class Model3DImportOptions {
 public:
  int NormalGenerationMode() const { return mode_; }
  void SetNormalGenerationMode(int mode) { mode_ = mode; }
  // Degrees.
  float AutoSmoothingAngle() const { return angle_; }
  void SetAutoSmoothingAngle(float degrees) { angle_ = degrees; }
  bool FlipNormals() const { return flip_; }
  void SetFlipNormals(bool flip) { flip_ = flip; }

 private:
  int mode_ = NormalGeneration_Smooth;
  float angle_ = 45.0f;
  bool flip_ = false;
};

}  // namespace kavo::project
