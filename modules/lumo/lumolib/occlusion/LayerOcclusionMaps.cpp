/*
 * RenderLayerDepthMaps walks the layer groups and, for each receiving list whose key is not yet in
 * the map cache, sizes the surface's canvases at the map quality, makes a map canvas, draws the
 * group's position and normal targets through RenderLayerPositionNormal, then runs the
 * ambient-occlusion renderer into the attached map and stores it. RenderLayerPositionNormal fits a
 * camera to the group, opens the targets, draws the lists with the receiver's key and closes the
 * targets on both the normal and the exception path. The canvas cache is off for the whole walk,
 * and the surface's canvases are sized for the composition again afterwards, whether the walk
 * finishes, stops on cancellation or throws.
 */
#include "modules/lumo/lumolib/occlusion/LayerOcclusionMaps.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/PositionNormalSources.h"
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalDraw.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalTargets.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {
namespace {

// Only a text-box material that casts to TextPositionNormalSource and has glyph lists counts; any
// other kind, or a failed cast, gives false.
bool IsTextWithGlyphs(const TriangleList& list) {
  if (!list.Material() || list.Material()->Kind() != MaterialKind_TextBox) return false;
  const auto* text = dynamic_cast<const TextPositionNormalSource*>(list.Material().get());
  return text && text->HasGlyphLists();
}

// The surface's canvases with room for the composition, sized to it.
void PrepareOcclusionCanvases(Renderer& renderer, const AbstractMaterial& composition, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  const RendererSettings& settings = renderer.Settings();
  // Negative composition sizes clamp to 0 before the unsigned cast, so a width of -5 gives 0
  // rather than a huge value; the limits passed on are the renderer's maxima capped by the
  // composition size.
  const uint32_t w = static_cast<uint32_t>(std::max(composition.Width(), 0));
  const uint32_t h = static_cast<uint32_t>(std::max(composition.Height(), 0));
  surface.PrepareCanvasLike(false, w, h, std::min(settings.MaxWidth(), composition.Width()),
                            std::min(settings.MaxHeight(), composition.Height()), renderer.GetResourceManager(),
                            quality);
  surface.ActiveCanvas()->SetSize(w, h, quality);
  surface.BackCanvas()->SetSize(w, h, quality);
}

}  // namespace

bool ReceivesAmbientOcclusion(const TriangleList& list) {
  // The flag comes from the extra data, so a list without it, without a material, or that is not
  // 3D never receives.
  if (list.Type() != TriangleListType_3D || !list.Material() || !list.ExtraData()) return false;
  switch (list.Material()->Kind()) {
    case MaterialKind_Composition:
    case MaterialKind_Image:
    case MaterialKind_Solid:
    case MaterialKind_TextBox:
    case MaterialKind_Video:
      return list.ExtraData()->ReceiveAmbientOcclusion();
    default:
      return false;
  }
}

void RenderLayerPositionNormal(PositionNormalPassSet& passes, Renderer& renderer,
                               const std::shared_ptr<Camera>& compositionCamera, AbstractMaterial& compositionMaterial,
                               const OcclusionLayerGroup& group, size_t index, int32_t quality,
                               std::shared_ptr<Canvas>& positions, std::shared_ptr<Canvas>& normals) {
  // Each of these returns leaves positions and normals as passed in; RenderLayerDepthMaps treats a
  // null positions as nothing to occlude.
  if (renderer.IsCancelled() || !compositionCamera || index >= group.size() || !group[index]) return;
  const OcclusionLayerGroup lists = CopyPointList(group);
  const bool textWithGlyphs =
      std::any_of(lists.begin(), lists.end(), [](const auto& l) { return l && IsTextWithGlyphs(*l); });
  const Camera& view = *compositionCamera;
  const std::shared_ptr<Camera> camera =
      Camera::CreateFitted(view.ViewMatrix(), static_cast<int>(view.Width()), static_cast<int>(view.Height()),
                           LayerGroups{lists}, view.FrustumRef().FieldOfView(), !textWithGlyphs);
  // With no camera the targets are never created and the outputs stay untouched.
  if (!camera) return;
  PositionNormalTargets targets;
  targets.quality = quality;
  MakePositionNormalCanvases(renderer, targets);
  BeginPositionNormalTargets(renderer, targets);
  // The receiver's key picks which lists get the receiver alpha, and it keeps a receiver that
  // casts no occlusion in the draw.
  const std::wstring receiverKey = DepthMapKey(*lists[index]);
  try {
    DrawPositionNormalLists(passes, renderer, camera, &compositionMaterial, lists, targets, false, receiverKey);
  } catch (...) {
    EndPositionNormalTargets(renderer, targets, false);
    throw;
  }
  EndPositionNormalTargets(renderer, targets, true);
  glFlush();
  positions = targets.position;
  normals = targets.normal;
}

void RenderLayerDepthMaps(PositionNormalPassSet& passes, Renderer& renderer,
                          const std::shared_ptr<Camera>& compositionCamera, AbstractMaterial& compositionMaterial,
                          const std::vector<OcclusionLayerGroup>& groups, int32_t quality,
                          AmbientOcclusionMapCache& maps) {
  if (renderer.IsCancelled()) return;
  CanvasCache* cache = renderer.GetCanvasCache().get();
  // The cache's state is read before it is disabled; restore turns it back on from the renderer's
  // setting only when it was on, and sizes the canvases at the caller's quality, not mapQuality.
  const bool cacheWasOn = cache && cache->IsEnabled();
  if (cache) cache->SetEnabled(false);
  const auto restore = [&] {
    PrepareOcclusionCanvases(renderer, compositionMaterial, quality);
    if (cacheWasOn) cache->SetEnabled(renderer.Settings().cacheOption);
  };
  // Occlusion lives within a few pixels of where surfaces meet: on a
  // quarter-size grid the seam moves by up to half a (large) pixel and most
  // of the samples beside it miss the other surface, so the maps are made
  // at least at half size (read through their own extent); there the blur
  // takes half as many texels, to reach as far as at full size. The lower
  // qualities so cost a quarter of the full-size maps.
  const int32_t mapQuality = std::max(quality, 1);
  // With a mapScale of 0.5, a blur radius of 3 becomes lround(1.5) = 2, and a radius of 1 stays 1
  // through the max; at 1 or more the radius is left as it is.
  const float mapScale = QualityFactor(mapQuality) / QualityFactor(2);
  try {
    CanvasSurface& surface = *renderer.Surface();
    bool stop = false;
    for (const OcclusionLayerGroup& group : groups) {
      if (stop || renderer.IsCancelled()) break;
      for (size_t i = 0; i < group.size(); ++i) {
        if (renderer.IsCancelled()) {
          stop = true;
          break;
        }
        const std::shared_ptr<TriangleList>& list = group[i];
        if (!list || !ReceivesAmbientOcclusion(*list)) continue;
        const std::wstring key = DepthMapKey(*list);
        if (maps.FindMap(key)) continue;
        // Each map starts from the surface's canvases sized at mapQuality, since the previous
        // map's drawing went through them.
        PrepareOcclusionCanvases(renderer, compositionMaterial, mapQuality);
        CanvasPtr map = MakeLayerMapCanvas(renderer, mapQuality);
        CanvasPtr positions, normals;
        RenderLayerPositionNormal(passes, renderer, compositionCamera, compositionMaterial, group, i, mapQuality,
                                  positions, normals);
        if (renderer.IsCancelled()) {
          stop = true;
          break;
        }
        if (!positions) continue;  // nothing in view to fit a camera to
        // The same AttachCanvas(map) call follows Render on both the normal and the exception
        // path, pairing with this one.
        surface.AttachCanvas(map);
        try {
          // A copy, so scaling the blur radius leaves the list's own settings untouched.
          AmbientOcclusionSettings settings = list->ExtraData()->AmbientOcclusion();
          if (mapScale < 1.0f && settings.blurRadius > 0)
            settings.blurRadius = std::max(1, static_cast<int32_t>(std::lround(settings.blurRadius * mapScale)));
          renderer.GetAmbientOcclusionRenderer().Render(renderer, settings, positions, normals, mapQuality);
        } catch (...) {
          surface.AttachCanvas(map);
          throw;
        }
        surface.AttachCanvas(map);
        glFlush();
        // Stored only once drawn: an aborted or failed map is never found.
        maps.StoreMap(key, std::move(map));
      }
    }
  } catch (...) {
    // restore runs before rethrowing, so success, cancellation and failure leave the cache and
    // canvas sizes alike; GL errors are checked only on the normal path.
    restore();
    throw;
  }
  restore();
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
