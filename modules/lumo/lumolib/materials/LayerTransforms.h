#pragma once
// A layer's transform for the scene at the frame time and, with motion
// blur, at every motion-blur sample time: first, first + step, ... up to
// last, the step being the renderer's motion-blur step (1 without a
// renderer). Results are multiplied into (result = result x ...); sample
// matrices are appended to the sample list, one per sample time. Per-sample
// base matrices shorter than the sample times fall back to the base matrix.
#include <cstdint>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::project {
class AbstractLayer;
class CompositionAsset;
class Project;
struct ParticleData;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Renderer;

using LayerMatrix = zytl::matl::ZyMatrix<4, 4, float>;
using LayerMatrixList = std::vector<LayerMatrix>;

// The sample times between first and last (none when last < first).
std::vector<int32_t> LayerSampleTimes(const Renderer* renderer, int32_t first, int32_t last);

// Ordinary layers. A flat layer other than a text layer is moved to the
// composition's centre first; a layer that is not flat is placed by the base
// matrix. Sample matrices only with motion blur and a renderer. `baseOut`
// receives the base matrix.
void ComputeLayerWorldMatrices(bool motionBlur, const kavo::project::CompositionAsset& composition,
                               const kavo::project::Project& project, const LayerMatrix& base,
                               const LayerMatrixList& sampleBases, const kavo::project::AbstractLayer& layer,
                               int32_t time, int32_t first, int32_t last, const Renderer* renderer,
                               LayerMatrix& baseOut, LayerMatrix& result, LayerMatrixList& samples);

// 3D-model and 3D-effect layers, whose geometry lives in a clip space of its
// own: the base matrix, then the clip transform (for a flat layer: facing the
// composition's active camera at `frame`, then the clip origin). A model
// layer always gets sample matrices, identities without motion blur; its
// samples never take the clip transform.
void ComputeClipLayerMatrices(bool motionBlur, int32_t frame, int32_t time, int32_t first, int32_t last,
                              const Renderer* renderer, const kavo::project::Project& project,
                              const kavo::project::AbstractLayer& layer,
                              const kavo::project::CompositionAsset& composition, const LayerMatrix& base,
                              const LayerMatrixList& sampleBases, LayerMatrix& result, LayerMatrixList& samples);

// One particle of `layer`: result = base x its transformation. With motion
// blur the particle is interpolated across the frames the shutter window
// covers, and `sampleResults` (grown to the number of sample times when
// shorter) receive one matrix per sample time; without, its first entry
// receives the result.
void ComputeParticleMatrices(const kavo::project::ParticleData& particle, const LayerMatrix& base,
                             const LayerMatrixList& sampleBases, bool motionBlur,
                             const kavo::project::AbstractLayer& layer, const kavo::project::Project& project,
                             int32_t time, int32_t first, int32_t last, const Renderer* renderer, LayerMatrix& result,
                             LayerMatrixList& sampleResults);

}  // namespace kavo::lumo::lib
