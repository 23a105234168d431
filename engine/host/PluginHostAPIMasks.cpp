// Masks and text outlines for plug-ins. Masks come from the layer's project
// masks in the calling effect's composition, text outlines from the
// renderer's text data laying out a text layer's box; every "not found" is
// silent (a count of 0, an all-zero summary, nothing written), and nothing
// the project or the text engine throws reaches the plug-in.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/manager/PluginManager.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

namespace {

// Times in the plug-in's int, saturated.
int MaskTimeToInt(int64_t v) {
  // Saturates instead of wrapping, e.g. 3,000,000,000 becomes 2,147,483,647.
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

struct MaskLayer {
  // Kept so the layer's start time can be read from the project's assets after the lookup returns.
  std::shared_ptr<project::Project> project;
  std::shared_ptr<project::AbstractLayer> layer;
  std::vector<std::shared_ptr<project::Mask>> masks;
};

// Only these five layer kinds have their masks read; every other kind reports no masks.
bool HasMasks(int kind) {
  switch (kind) {
    case project::LayerKindAsset:
    case project::LayerKindEffect3D:
    case project::LayerKindGrade:
    case project::LayerKindText:
    case project::LayerKindModel3D:
      return true;
    default:
      return false;
  }
}

// The layer named by `reference` in the effect's composition with its
// masks; no layer (and no masks) when any step fails.
MaskLayer FindMaskLayer(KavoHost* h, const char* reference) {
  MaskLayer found;
  const LayerReference parsed = ParseLayerReference(reference);
  const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
  if (timeline.status != 0 || !timeline.composition) return found;
  found.layer = timeline.composition->FindLayerByID(parsed.id);
  if (!found.layer) return found;
  found.project = timeline.project;
  if (HasMasks(found.layer->Kind())) found.masks = found.layer->Masks();
  return found;
}

// Null for a negative or out-of-range index, which callers treat as "not found".
const project::Mask* MaskAt(const MaskLayer& found, int index) {
  if (index < 0 || static_cast<size_t>(index) >= found.masks.size()) return nullptr;
  return found.masks[static_cast<size_t>(index)].get();
}

// The point goes in at depth 0, and only x and y of the transformed point are kept.
void StoreMaskPoint(const zytl::matl::ZyMatrix<4, 4, float>& m, const project::Point2D& p, float* out) {
  const auto t = m.TransformPoint({p.x, p.y, 0.0f});
  out[0] = t.x;
  out[1] = t.y;
}

// Same saturation as MaskTimeToInt, written with std::clamp.
int ClampMaskTime(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The outlines of a text layer's glyphs in the layer's own space at
// composition time `time`; none for other layers or without a renderer.
lumo::LumoTextData::TextOutlines FindTextOutlines(KavoHost* h, const char* reference, int time) {
  const LayerReference parsed = ParseLayerReference(reference);
  const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
  if (timeline.status != 0 || !timeline.composition) return {};
  const auto layer = timeline.composition->FindLayerByID(parsed.id);
  if (!layer || layer->Kind() != project::LayerKindText) return {};
  const auto* text = dynamic_cast<const project::TextLayer*>(layer.get());
  if (!text || !text->Text() || !h->manager) return {};
  lumo::lib::Renderer* renderer = h->manager->GetLumoRenderer(true);
  if (!renderer || !renderer->TextData() || !renderer->TextData()->Font()) return {};
  // Layer-local time is the composition time minus the layer's start, saturated to int.
  const int t = MaskTimeToInt(int64_t{time} - layer->StartTime(timeline.project->Assets()));
  return renderer->TextData()->GetTextOutlines(zytl::matl::ZyMatrix<4, 4, float>(), text->Text(), t, time);
}

}  // namespace

// Counts only the masks of layer kinds accepted by HasMasks; any failure answers 0.
int PluginHostAPI::GetNumberOfMasks(KavoHost* h, const char* layer) {
  return hostapi::Guarded(0, [&] { return static_cast<int>(FindMaskLayer(h, layer).masks.size()); });
}

void PluginHostAPI::GetMaskInfo(KavoHost* h, const char* layer, int maskIndex, tagMaskInfo* info) {
  if (!info) return;
  // Zeroed outside the guard, so a thrown lookup still leaves an all-zero summary.
  std::memset(info, 0, sizeof *info);
  hostapi::GuardedVoid([&] {
    const MaskLayer found = FindMaskLayer(h, layer);
    const project::Mask* mask = MaskAt(found, maskIndex);
    if (!mask) return;
    // Built apart and copied whole, so a throw partway through leaves the zeroed summary rather
    // than a partly filled one.
    tagMaskInfo filled;
    std::memset(&filled, 0, sizeof filled);
    filled.numPoints = static_cast<int32_t>(mask->Path()->Points().size());
    filled.isClosed = mask->Path()->IsClosed() ? 1 : 0;
    filled.isVisible = mask->IsVisible() ? 1 : 0;
    *info = filled;
  });
}

void PluginHostAPI::GetMaskPoints(KavoHost* h, const char* layer, int time, int maskIndex, int count,
                                  tagMaskPoint* points) {
  if (!points || count <= 0) return;
  hostapi::GuardedVoid([&] {
    const MaskLayer found = FindMaskLayer(h, layer);
    const project::Mask* mask = MaskAt(found, maskIndex);
    if (!mask) return;
    // Mask properties are read at layer-local time: time 100 on a layer starting at 40 reads at
    // 60.
    const int t = ClampMaskTime(int64_t{time} - found.layer->StartTime(found.project->Assets()));
    const auto m = mask->TransformationAtTime(t, false);
    const auto& path = mask->Path()->Points();
    // At most `count` records are written; a mask with fewer points leaves the rest of the buffer
    // untouched.
    const size_t n = std::min(path.size(), static_cast<size_t>(count));
    // Every point is read before any record is written, so a failed read
    // leaves the plug-in's buffer as it was.
    std::vector<tagMaskPoint> records(n);
    for (size_t i = 0; i < n; ++i) {
      const project::PathPoint& point = *path[i];
      const project::PropertyManager& p = *point.Properties();
      const auto position = project::ValueAtTimeAs<project::Point2D>(p, "position", t);
      const bool linear = point.IsLinear();
      // A linear point's handles coincide with its position; otherwise each handle is an offset
      // added to the position before transforming.
      const auto left = linear ? position : position + project::ValueAtTimeAs<project::Vector2D>(p, "leftHandle", t);
      const auto right = linear ? position : position + project::ValueAtTimeAs<project::Vector2D>(p, "rightHandle", t);
      tagMaskPoint& r = records[i];
      std::memset(&r, 0, sizeof r);
      StoreMaskPoint(m, position, r.position);
      r.isLinear = linear ? 1 : 0;
      StoreMaskPoint(m, right, r.rightHandle);
      StoreMaskPoint(m, left, r.leftHandle);
    }
    if (n > 0) std::memcpy(points, records.data(), n * sizeof(tagMaskPoint));
  });
}

int PluginHostAPI::GetNumberOfTextOutlineVerts(KavoHost* h, const char* layer, int time) {
  return hostapi::Guarded(0, [&] {
    int64_t total = 0;
    // Summed in 64 bits and saturated, so a very large outline count cannot wrap to a negative
    // number.
    for (const auto& outline : FindTextOutlines(h, layer, time))
      for (const auto& contour : outline) total += static_cast<int64_t>(contour.size());
    return MaskTimeToInt(total);
  });
}

// Records go straight into the plug-in's buffer in outline, contour, vertex order, each carrying
// its three indices; unlike GetMaskPoints, a throw partway through leaves the records already
// written.
void PluginHostAPI::GetTextOutlinePoints(KavoHost* h, const char* layer, int time, int count,
                                         tagTextOutlinePoint* points) {
  if (!points || count <= 0) return;
  hostapi::GuardedVoid([&] {
    const auto outlines = FindTextOutlines(h, layer, time);
    int written = 0;
    for (size_t o = 0; o < outlines.size(); ++o)
      for (size_t c = 0; c < outlines[o].size(); ++c)
        for (size_t v = 0; v < outlines[o][c].size(); ++v) {
          // Returning from the lambda ends all three loops once `count` records are written.
          if (written == count) return;
          const lumo::TextBoxOutlineVertex& x = outlines[o][c][v];
          tagTextOutlinePoint& r = points[written++];
          r.outline = static_cast<int32_t>(o);
          r.contour = static_cast<int32_t>(c);
          r.vertex = static_cast<int32_t>(v);
          r.position[0] = x.x;
          r.position[1] = x.y;
          r.outHandle[0] = x.outX;
          r.outHandle[1] = x.outY;
          r.inHandle[0] = x.inX;
          r.inHandle[1] = x.inY;
        }
  });
}

}  // namespace kavo::pendrel
