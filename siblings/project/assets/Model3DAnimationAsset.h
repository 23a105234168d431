#pragma once
// A model with vertex animation. The stand-in keeps morph-style keys: at
// each keyed frame, per geometry batch, one displacement (x, y, z) per
// vertex; between keys they are interpolated linearly, outside they hold.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "siblings/project/assets/Model3DAsset.h"

namespace kavo::project {

class Model3DAnimationCache;

class Model3DAnimationAsset : public Model3DAsset {
 public:
  using Model3DAsset::Model3DAsset;
  using Displacements = std::vector<std::vector<float>>;  // per batch, 3 floats per vertex

  int Kind() const override { return AssetKindModel3DAnimation; }

  void SetDisplacements(double frame, Displacements displacements);
  // Per batch the displacement at `frame`; empty without keys.
  Displacements DisplacementsAtFrame(double frame) const;
  // Adds `strength` times the displacement at `assetFrame` to the positions
  // of `target` (copies of `frame0`, batch by batch); batches or vertices
  // without a displacement stay. Records the normal settings it was given.
  void AddDisplacements(const Model3DImportOptions& options, double assetFrame,
                        const std::vector<std::shared_ptr<GeometryBatch>>& frame0, float strength,
                        std::vector<std::shared_ptr<GeometryBatch>>& target, Model3DAnimationCache* cache,
                        bool accumulate) const;
  // The options of the last AddDisplacements (for tests of the callers).
  Model3DImportOptions LastDisplacementOptions() const;
  size_t BatchCount() const;

 private:
  mutable std::mutex lock_;
  std::map<double, Displacements> keys_;
  mutable Model3DImportOptions lastOptions_;
};

}  // namespace kavo::project
