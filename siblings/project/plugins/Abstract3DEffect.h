#pragma once
// The effect of a 3D effect layer: it generates the layer's particles for a
// frame, or for the span of frames a motion-blurred frame covers. Frames are
// relative to the layer's start.
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/layers/ParticleData.h"
#include "siblings/project/plugins/ExternalTypes.h"

namespace kavo::project {

using ParticleList = std::vector<std::shared_ptr<ParticleData>>;

class Abstract3DEffect {
 public:
  virtual ~Abstract3DEffect() = default;

  // Which effect this is.
  virtual zytl::ZyID GUID() const = 0;
  // Appends the particles of `frame` to `out`. The renderer's surface is
  // detached during the call; the renderer may be null.
  virtual void Generate(kavo::lumo::lib::Renderer* renderer, const std::shared_ptr<Project>& project,
                        const std::shared_ptr<CompositionAsset>& composition,
                        const std::shared_ptr<AbstractLayer>& layer, int frame, ParticleList& out) = 0;
  // Appends the particles of `frame` with their state over the span
  // spanStart..spanEnd, for motion blur.
  virtual void GenerateSpan(kavo::lumo::lib::Renderer* renderer, const std::shared_ptr<Project>& project,
                            const std::shared_ptr<CompositionAsset>& composition,
                            const std::shared_ptr<AbstractLayer>& layer, int spanStart, int spanEnd, int frame,
                            ParticleList& out) = 0;
};

}  // namespace kavo::project
