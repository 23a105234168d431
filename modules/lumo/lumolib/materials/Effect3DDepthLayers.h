#pragma once
// Drawing a range that mixes flat polygon lists (the shapes of 3D effects)
// with 3D-model lists: the models render once into a canvas of their own and
// are blended as a quad, and the polygons are depth-tested against them on
// both sides of that quad. With a depth-of-field camera the polygons go
// through the lens pass of their group.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class Effect3DLayer;
}

namespace kavo::lumo::lib {

class CanvasSurface;

// Lists first..last of `lists`. `keyPrefix` and `effectLayer` find the
// effect's depth layer in the composition's depth-map cache (none without an
// effect layer). Lists and materials merged for the model render are put
// back before it returns, also when a callee throws.
void RenderEffect3DDepthLayers(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                               const TriangleListVector& lists, std::pair<int32_t, int32_t> range,
                               const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                               Renderer& renderer, int32_t quality, float pixelAspect,
                               const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                               const AbstractMaterial::RenderBufferPtr& renderBuffer, bool keepOverride,
                               const std::wstring& keyPrefix,
                               const std::shared_ptr<kavo::project::Effect3DLayer>& effectLayer);

// Draws all of `lists` through the lens pass when `depthMap` is set, else
// through the first list's material. Answers 2 when cancelled before.
int32_t DrawGroupLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex, int32_t unused,
                       const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                       Renderer& renderer, int32_t quality, float pixelAspect, const LayerGroupRecords& groupRecords,
                       RenderLookupTables& lookup, const AbstractMaterial::RenderBufferPtr& renderBuffer,
                       bool keepOverride, const TriangleListVector& lists, const std::shared_ptr<DepthMap>& depthMap,
                       const std::shared_ptr<DepthTest>& depthTest);

// The depth map of a depth-of-field draw, made only when there is something
// to draw and the camera has depth of field, and registered with the
// resource manager for the scope.
class ScopedDepthMap {
 public:
  ScopedDepthMap(Renderer& renderer, const TriangleListVector& lists, const std::shared_ptr<Camera>& camera,
                 int32_t width, int32_t height, int32_t quality);
  ~ScopedDepthMap();
  ScopedDepthMap(const ScopedDepthMap&) = delete;
  ScopedDepthMap& operator=(const ScopedDepthMap&) = delete;

  const std::shared_ptr<DepthMap>& Map() const { return map_; }

 private:
  Renderer& renderer_;
  std::shared_ptr<DepthMap> map_;
};

// A group of lists seen through a depth-of-field camera: drawn into a
// scratch canvas while their depths fill `depthMap`, blurred by the lens and
// blended onto `destination` as one quad.
void DrawGroupWithDepthOfField(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                               const TriangleListVector& lists, std::pair<int32_t, int32_t> range,
                               const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                               const LayerGroupRecords& groupRecords, bool depthOfField, bool multisample,
                               int32_t width, int32_t height, float pixelAspect, RenderLookupTables& lookup,
                               const std::shared_ptr<DepthMap>& depthMap, Renderer& renderer,
                               const std::shared_ptr<DepthTest>& depthTest, int32_t quality);

}  // namespace kavo::lumo::lib
