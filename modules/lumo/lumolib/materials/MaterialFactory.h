#pragma once
// Which material a layer or asset is drawn with, and with which sizes, times,
// frames, masks, effects and flags. An empty result means no material: the
// callers show the missing-media material or answer with a failure.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class AbstractAsset;
class AbstractLayer;
class CompositionAsset;
class Project;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class MaterialFactoryContext;

// The material of `layer` at `frame` of `composition` (at `frameRate`):
// asset layers by their asset's kind, text and grade layers by their own
// materials; other layers none. Masks are built for the frames first..last.
// `renderer` and `context` may be null.
std::shared_ptr<AbstractMaterial> CreateLayerMaterial(const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                                                      const std::shared_ptr<kavo::project::AbstractLayer>& layer,
                                                      const std::shared_ptr<kavo::project::Project>& project,
                                                      double frameRate, int32_t frame, int32_t firstMaskFrame,
                                                      int32_t lastMaskFrame, int32_t blendMode, Renderer* renderer,
                                                      MaterialFactoryContext* context, const NestingChain& nesting,
                                                      int32_t cacheMode);

// The material of `asset` showing `sourceFrame`; the frames count at
// `frameRate`, the timeline's that shows the asset. None for media that is
// not available while a renderer is given and no proxy stands in.
std::shared_ptr<AbstractMaterial> CreateAssetLayerMaterial(
    const zytl::ZyID& materialID, const std::shared_ptr<kavo::project::AbstractAsset>& asset,
    const std::shared_ptr<kavo::project::Project>& project, double frameRate, int32_t compositionFrame,
    int32_t layerFrame, int32_t sourceFrame, int32_t layerFrameCount, int32_t blendMode, Renderer* renderer,
    MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects,
    const NestingChain& nesting, int32_t cacheMode, bool generateMipmaps);

// While the renderer draws proxies: the material of the proxy's media at
// `sourceFrame`, the missing-media material (reason 1) when the frame lies
// outside it; otherwise none.
std::shared_ptr<AbstractMaterial> CreateProxyMaterial(
    const std::shared_ptr<kavo::project::AbstractAsset>& asset, const std::shared_ptr<kavo::project::Project>& project,
    double frameRate, int32_t compositionFrame, int32_t layerFrame, int32_t sourceFrame, int32_t layerFrameCount,
    int32_t blendMode, Renderer* renderer, MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks,
    const MaterialEffectList& effects, const NestingChain& nesting, bool generateMipmaps);

// The material that draws a whole composition at `frame`; none for a
// composition of no size or a cancelled renderer.
std::shared_ptr<AbstractMaterial> CreateCompositionMaterial(
    const zytl::ZyID& materialID, const std::shared_ptr<kavo::project::CompositionAsset>& composition,
    const std::shared_ptr<kavo::project::Project>& project, double frameRate, int32_t frame, int32_t unused,
    Renderer* renderer, MaterialFactoryContext* context, const NestingChain& nesting);

// `frame` of the layer's composition in milliseconds, truncated; 0 when the
// project does not hold the composition.
int32_t FrameToCompositionMs(int32_t frame, const kavo::project::AbstractLayer& layer,
                             const kavo::project::Project& project);

// The static "speed" of a layer or sequence object; a value that is not a
// double throws boost::bad_get.
double AssetLayerSpeed(const kavo::project::PropertyManager& properties);

// The frame of a layer's media shown at `frame` of its composition: the
// in-point plus the frames since the layer's start, times `speed`, truncated
// and kept inside the media: 0 .. bound - 1 for a bound (the media's frame
// count) above 0, never below 0. A bound of -1 is no bound.
int32_t SourceFrameOfLayer(int32_t inPoint, int32_t relativeFrame, double speed, int64_t bound);

// `sourceFrame` of a composition at `nestedRate` shown in a timeline at
// `frameRate`: scaled by nestedRate / frameRate when they differ; kept as it
// is for a rate of 0 or one that is not finite.
int32_t NestedCompositionFrame(int32_t sourceFrame, double nestedRate, double frameRate);

}  // namespace kavo::lumo::lib
