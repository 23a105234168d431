/*
 * Cuts the shadow maps of one light frustum into batches that a shadow program can draw together,
 * and draws a range of triangle lists as flat shadow casters. The batching walks the maps in
 * order. For each batch it tracks the colour channels in use and the first map's target, and cuts
 * the batch where a map conflicts. The overload over AlphaShadowMap only copies out the fields the
 * batching reads. The draw emits every list's vertices into one float array, then draws it from
 * client memory or streams it through a vertex buffer in whole-triangle chunks that
 * ShadowVertexChunks computes.
 */
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;

// kChannels sizes the used-channel array, while kAllChannels is a channel value and not an index,
// so ChannelFree and MarkChannel test it before their range checks.
constexpr int32_t kChannels = 4;
constexpr int32_t kAllChannels = 4;

// Attribute, floats, offset in floats.
struct ShadowAttribute {
  GLuint index;
  GLint size;
  int32_t offset;
};
// Each entry is {attribute index, float count, float offset}; the last one ends at 10 + 4 = 14
// floats, exactly one kShadowVertexFloats vertex, so a change to the vertex layout must change
// both.
constexpr ShadowAttribute kShadowLayout[] = {{0, 3, 0}, {8, 2, 3}, {2, 3, 5}, {9, 2, 8}, {3, 4, 10}};

// With an array buffer bound, `base` is null and each offset becomes a byte offset into that
// buffer; otherwise it points into client memory. Every attribute uses the stride of one whole
// vertex.
void PointAttributes(const float* base) {
  for (const ShadowAttribute& a : kShadowLayout) {
    glEnableVertexAttribArray(a.index);
    glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, kShadowVertexFloats * sizeof(float), base + a.offset);
  }
  GLCheckRuntimeErrors();
}

void DisableAttributes() {
  for (const ShadowAttribute& a : kShadowLayout) glDisableVertexAttribArray(a.index);
}

// Channel 4 is free only when all four are; a channel outside 0..4 never conflicts, and
// MarkChannel ignores it.
bool ChannelFree(const bool (&used)[kChannels], int32_t channel) {
  if (channel == kAllChannels) return !used[0] && !used[1] && !used[2] && !used[3];
  if (channel < 0 || channel >= kChannels) return true;
  return !used[channel];
}

void MarkChannel(bool (&used)[kChannels], int32_t channel) {
  if (channel == kAllChannels) {
    std::fill(std::begin(used), std::end(used), true);
  } else if (channel >= 0 && channel < kChannels) {
    used[channel] = true;
  }
}

}  // namespace

std::vector<ShadowMapBatch> FormShadowMapBatches(const std::vector<ShadowBatchEntry>& maps, int32_t mapsPerPass) {
  std::vector<ShadowMapBatch> batches;
  const int32_t count = static_cast<int32_t>(maps.size());
  const int32_t perPass = std::max(mapsPerPass, 1);
  int32_t start = 0;
  // With no maps, end is -1 and the loop never runs, so the result is empty.
  int32_t end = std::min(perPass - 1, count - 1);
  while (start <= end) {
    ShadowMapBatch batch{start, end, -1};
    bool used[kChannels] = {};
    for (int32_t m = start; m <= end; ++m) {
      const ShadowBatchEntry& entry = maps[static_cast<size_t>(m)];
      // The batch's target is its first map's, so the first map can never differ from it.
      const bool otherTarget = entry.target != maps[static_cast<size_t>(start)].target;
      if (entry.ownBatch || otherTarget || !ChannelFree(used, entry.channel)) {
        // A map that conflicts at the start of a batch still gets a batch of its own, marked
        // special. Example: channels 0, 1, 1, 2 at 4 per pass: map 2 reuses channel 1, so the
        // first batch is {0, 1, special 1} and the next is {2, 3, -1}.
        if (m == start) {
          batch.last = start;
          batch.special = start;
        } else {
          batch.last = m - 1;
          batch.special = m - 1;
        }
        break;
      }
      MarkChannel(used, entry.channel);
    }
    batches.push_back(batch);
    start = batch.last + 1;
    // The next batch starts right after the cut and holds at most perPass maps, clamped to the
    // last map.
    end = std::min(batch.last + perPass, count - 1);
  }
  return batches;
}

std::vector<ShadowMapBatch> FormShadowMapBatches(const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                                                 int32_t mapsPerPass) {
  std::vector<ShadowBatchEntry> entries;
  entries.reserve(maps.size());
  for (const std::shared_ptr<AlphaShadowMap>& map : maps) {
    ShadowBatchEntry entry;
    if (map) {
      entry.channel = map->Channel();
      const auto& layers = map->Layers();
      // Only the first layer decides whether a map needs a batch of its own; a null map keeps the
      // default entry (channel 0, target 0).
      entry.ownBatch = !layers.empty() && layers.front() && ReceiverNeedsDepthTexture(*layers.front());
      entry.target = map->AlphaTarget() ? map->AlphaTarget()->name : 0;
    }
    entries.push_back(entry);
  }
  return FormShadowMapBatches(entries, mapsPerPass);
}

std::vector<int64_t> ShadowVertexChunks(int64_t floats, int64_t bufferFloats) {
  std::vector<int64_t> chunks;
  // Rounds down to whole triangles: a 100-float buffer gives 84-float chunks (two triangles of 42
  // floats), so 200 floats are streamed as 84, 84 and 32.
  const int64_t perChunk = bufferFloats / kShadowTriangleFloats * kShadowTriangleFloats;
  if (perChunk <= 0) return chunks;
  for (int64_t done = 0; done < floats; done += perChunk) chunks.push_back(std::min(perChunk, floats - done));
  return chunks;
}

void DrawTriangleListRange(bool linear, bool subdivide, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                           const std::shared_ptr<Camera>& camera, bool emitSamples, bool skipRepeated, float u,
                           float v, const std::vector<std::shared_ptr<TriangleList>>& group, int32_t first,
                           int32_t last) {
  // An out-of-range first or last is clamped, and an empty or inverted range draws nothing.
  const int32_t lo = std::max(first, 0);
  const int32_t hi = std::min(last, static_cast<int32_t>(group.size()) - 1);
  if (hi < lo) return;
  std::vector<float> floats;
  floats.reserve(static_cast<size_t>(hi - lo + 1) * 144);
  const MotionBlurSampleList cameras{MotionBlurCameraSample::Create(camera, 0)};
  const Matrix4 projection = camera ? camera->ProjectionMatrix() : Matrix4();
  int64_t vertices = 0;
  for (int32_t i = lo; i <= hi; ++i) {
    const std::shared_ptr<TriangleList>& list = group[static_cast<size_t>(i)];
    if (!list) continue;
    if (emitSamples && list->Options().motionBlur) {
      // The shadow pass is render-pass kind 0.
      vertices += list->EmitTriangles(linear, skipRepeated, subdivide, camera, 0, cameras, projection, true, false,
                                      true, u, v, floats, false, false);
    } else {
      vertices += list->EmitPolygon(linear, subdivide, true, false, true, u, v, floats, false, false);
    }
  }
  if (vertices == 0) return;
  // The draw never reads past what was emitted, even if the emitters' vertex count and the size of
  // the float array disagree.
  const int64_t total = std::min<int64_t>(vertices * kShadowVertexFloats, static_cast<int64_t>(floats.size()));
  const std::vector<int64_t> chunks =
      buffer ? ShadowVertexChunks(total, buffer->ByteSize() / static_cast<int64_t>(sizeof(float)))
             : std::vector<int64_t>();
  // Without a buffer, or with one too small for a single triangle, the floats are drawn straight
  // from client memory.
  if (chunks.empty()) {
    PointAttributes(floats.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(total / kShadowVertexFloats));
    DisableAttributes();
    GLCheckRuntimeErrors();
    return;
  }
  int64_t offset = 0;
  for (const int64_t chunk : chunks) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
    // Each chunk rewrites the buffer from its start, so every draw begins at vertex 0. When
    // mapping fails, that chunk is not drawn, but the offset still advances.
    void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    if (mapped) {
      std::memcpy(mapped, floats.data() + offset, static_cast<size_t>(chunk) * sizeof(float));
      glUnmapBuffer(GL_ARRAY_BUFFER);
      PointAttributes(nullptr);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(chunk / kShadowVertexFloats));
      DisableAttributes();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLCheckRuntimeErrors();
    offset += chunk;
  }
}

}  // namespace kavo::lumo::lib
