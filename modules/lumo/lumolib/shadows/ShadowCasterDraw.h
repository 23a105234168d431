#pragma once
// The pieces of the shadow caster pass that stand on their own: how the
// maps of one light frustum are cut into program batches, which program of
// a set serves a batch, and the flat casters' vertex draw.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace kavo::lumo::lib {

class AlphaShadowMap;
class Camera;

// Maps first..last drawn together; `special` is -1 unless the batch was cut
// short (by a receiver that needs its own batch, or a channel in use).
struct ShadowMapBatch {
  int32_t first = 0;
  int32_t last = -1;
  int32_t special = -1;
  bool operator==(const ShadowMapBatch& o) const {
    return first == o.first && last == o.last && special == o.special;
  }
};

// What the batching reads of a map: its channel (4: all four), whether
// its receiver draws depth among its own triangles (models, effect layers in
// 3D, text with effects), which gives it a batch of its own, and its target
// (GL name): one draw writes one target, so another target cuts the batch
// as a channel in use does.
struct ShadowBatchEntry {
  int32_t channel = 0;
  bool ownBatch = false;
  uint32_t target = 0;
};

// Batches of at most `mapsPerPass` (at least 1) maps with distinct channels.
std::vector<ShadowMapBatch> FormShadowMapBatches(const std::vector<ShadowBatchEntry>& maps, int32_t mapsPerPass);
std::vector<ShadowMapBatch> FormShadowMapBatches(const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                                                 int32_t mapsPerPass);

// The program of a set (made for 1, 2 and 4 maps) that serves `n` maps.
inline int32_t ShadowProgramIndex(int32_t n) { return n < 2 ? 0 : (n + 1) / 2; }

// Floats per vertex of the flat caster draw: position 3, texture
// coordinate 2, normal 3, texture mode 2, texture colour 4.
constexpr int32_t kShadowVertexFloats = 14;
constexpr int32_t kShadowTriangleFloats = 3 * kShadowVertexFloats;

// Float counts of the chunks that stream `floats` through a buffer of
// `bufferFloats`: whole triangles only. Empty when the buffer cannot hold
// one triangle.
std::vector<int64_t> ShadowVertexChunks(int64_t floats, int64_t bufferFloats);

// Emits lists first..last of `group` for the light `camera` and draws them
// as triangles: from client memory without `buffer`, else streamed through
// it (client memory again when it cannot hold one triangle). `emitSamples`
// takes motion-blurred lists sample by sample.
void DrawTriangleListRange(bool linear, bool subdivide, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                           const std::shared_ptr<Camera>& camera, bool emitSamples, bool skipRepeated, float u,
                           float v, const std::vector<std::shared_ptr<TriangleList>>& group, int32_t first,
                           int32_t last);

}  // namespace kavo::lumo::lib
