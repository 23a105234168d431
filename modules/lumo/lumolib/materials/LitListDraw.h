#pragma once
// Lit blend draws of a layer's 3D triangle lists onto a destination canvas:
// lists are taken in groups that share one material, emitted into a vertex
// list and drawn by the lit program of the range's blend program set with
// the camera, the group's lights, fog and depth test. Lights beyond what one
// program takes are drawn first, in extra passes, into an accumulation
// canvas that the main draw receives as its mask. A kind-1 list whose
// material renders content of its own has it rendered mid-draw.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

// The first name of the list followed by the text of its ID: how the lit
// programs find the list's maps.
std::wstring LitListKey(const TriangleList& list);

// The maps of `maps` (by light ID text) that were made for the list keyed
// `key`: a light's maps cover every receiver of the scene, each receiver
// reading only its own. Empty when `receives` is false.
AlphaShadowMapTable LitListShadowMaps(const AlphaShadowMapTable& maps, const std::wstring& key, bool receives);

// Lists first..last (inclusive) of `lists`. `renderBuffer`: draw
// multisampled through it; `depthTest` may be empty.
void DrawLitLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex, const TriangleListVector& lists,
                  int32_t first, int32_t last, const std::shared_ptr<Camera>& camera, int32_t blendMode,
                  Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
                  RenderLookupTables& lookup, const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                  const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride);
// The polygon-list variant (every list's motion-blur samples, every group in
// its own material's blend mode, the depth test held across the groups).
void DrawLitPolygonLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                         const TriangleListVector& lists, int32_t first, int32_t last,
                         const std::shared_ptr<Camera>& camera, int32_t blendMode, Renderer& renderer,
                         int32_t quality, const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                         const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                         const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride);
// Draws the light ranges before the main one into an accumulation canvas,
// left in `maskSlot`; `firstMainLight` gets the first light of the main
// range (0 without extra passes, and then nothing is drawn).
void DrawExtraLightPasses(int32_t lightsPerPass, uint32_t width, uint32_t height, float pixelAspect,
                          const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                          const TriangleListVector& lists, int32_t first, int32_t last,
                          const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                          const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                          const std::shared_ptr<DepthTest>& depthTest, std::shared_ptr<Canvas>& maskSlot,
                          int32_t& firstMainLight);

}  // namespace kavo::lumo::lib
