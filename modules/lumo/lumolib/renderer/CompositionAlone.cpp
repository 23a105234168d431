/*
 * Draws one composition material by itself, as the only flat layer of a one-quad scene, on the
 * renderer's canvas surface, and keeps the material's world grid in step with the settings. Both
 * public entry points share one private routine. It builds a single triangle list from the
 * material's quad corners and makes the material the renderer's current composition for the draw.
 * It then renders the layer texture and, unless that draw can be skipped, draws the material into
 * the surface. It needs the surface and shader state built, and each normal return leaves the
 * surface detached and its framebuffer unbound.
 */
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"

#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/WorldGridMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"

namespace kavo::lumo::lib {

void UpdateWorldGridForMaterial(const std::shared_ptr<AbstractMaterial>& material, Renderer& renderer) {
  if (!material || material->Kind() != MaterialKind_Composition) return;
  const auto* composition = dynamic_cast<const CompositionLayerMaterial*>(material.get());
  if (!composition || !composition->Scene()) return;
  PrimitiveTree& scene = *composition->Scene();
  // RemoveWorldGrid is called until it reports false, so a scene holding more than one grid ends
  // with none.
  if (!renderer.Settings().showWorldGrid) {
    while (scene.RemoveWorldGrid()) {
    }
    return;
  }
  // When the grid is shown but the renderer holds none, the scene is left as it is.
  if (const auto& grid = renderer.WorldGrid()) RenderWorldGrid(*grid, renderer, renderer.Settings().viewMode, scene);
}

namespace {

// `intoSurface`: the last step draws the material as the only layer into the
// surface; without it the picture stays in the canvas the layer texture
// render left it in.
int32_t RenderComposition(const std::shared_ptr<CompositionLayerMaterial>& material, Renderer& renderer,
                          int32_t quality, bool intoSurface, std::shared_ptr<Canvas>& picture, bool& topRowFirst) {
  // The outputs are reset first, so every early return leaves `picture` empty and `topRowFirst`
  // true.
  picture.reset();
  topRowFirst = true;
  if (!material) return 1;
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to draw a composition into");
  QuadCornerList corners = material->QuadCorners();
  // The last draw only copies (turned over) when the layer's quad is the
  // material's own rectangle: no grown or moved picture.
  const auto w = static_cast<float>(material->Width()), h = static_cast<float>(material->Height());
  const auto at = [&](int i, float x, float y) { return corners[i].x == x && corners[i].y == y; };
  // The comparisons are exact floats and follow corner order. For a 1920 x 1080 material, corners
  // (0,0), (1920,0), (0,1080), (1920,1080) keep `intoSurface` as the caller passed it. Any other
  // corner, or the same points in another order, forces the full draw.
  if (!(at(0, 0.0f, 0.0f) && at(1, w, 0.0f) && at(2, 0.0f, h) && at(3, w, h))) intoSurface = true;
  TriangleListDescription description;
  description.kind = 0;
  description.type = TriangleListType_Flat;
  Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  // The corners are placed as given, with identity matrices, so the quad covers exactly the
  // material's corner rectangle.
  description.geometry = PrimitiveGeometry(0, placed, Matrix4(), Matrix4(), {}, 0.0f);
  TriangleListSharedRecords shared;
  shared.textureMode = std::make_shared<TextureEnvMode>();
  TextureEnvMode::Construct(*shared.textureMode, 0, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  shared.material = material;
  shared.materialProperties = MaterialProperties::Create();
  TriangleListVertexOptions options;
  options.options.layerVisible = 1;
  const TriangleListVector lists = {MakeSharedTriangleList(description, shared, options)};
  const LayerGroupRecords records(1);
  RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  // Plug-ins drawn inside find their layers in the composition being drawn.
  struct CurrentComposition {
    Renderer& renderer;
    std::shared_ptr<AbstractMaterial> previous;
    ~CurrentComposition() { renderer.SetCurrentCompositionMaterial(std::move(previous)); }
  } current{renderer, renderer.CurrentCompositionMaterial()};
  renderer.SetCurrentCompositionMaterial(material);

  // The grid is brought in line with the settings before drawing, so the frame shows or hides it
  // as the settings say.
  UpdateWorldGridForMaterial(material, renderer);
  renderer.Settings().SetRenderPass(RenderPass_Normal);
  CanvasSurface& surface = *renderer.Surface();
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  const int32_t result = material->RenderLayerTexture(nullptr, 0, lists, 0, 0, nullptr, renderer, quality,
                                                      material->Width(), material->Height(), 1.0f, records, lookup,
                                                      15);
  // On a result of 2 or a cancel, no picture is taken; the active canvas is detached with `true`
  // and the result is returned unchanged.
  if (result == 2 || renderer.IsCancelled()) {
    surface.Detach(true);
    surface.FrameBuffer()->Unbind();
    return result;
  }
  if (!intoSurface) {
    // The picture as the layer's texture holds it: drawing it into the
    // surface once more would copy every pixel unchanged.
    picture = surface.ActiveCanvas();
    topRowFirst = false;
    surface.Detach(false);
    surface.FrameBuffer()->Unbind();
    return result;
  }
  // An inactive test: registered with the resource manager for the draw only.
  ScopedCacheRegistration depthScope(&renderer);
  std::shared_ptr<DepthTest> depthTest;
  CreateDepthTest(depthScope, depthTest);
  material->DrawIntoComposition(nullptr, nullptr, 0, lists, 0, 0, nullptr, nullptr, renderer, quality, 1.0f, records,
                                lookup, nullptr, depthTest, false);
  // Cancellation is read right after the draw, so a cancel during DrawIntoComposition turns the
  // result into 2 and leaves `picture` empty.
  const bool cancelled = renderer.IsCancelled();
  // After the swap, the canvas just drawn into is the surface's current canvas, which `picture`
  // takes below.
  surface.SwapCanvases();
  surface.Detach(false);
  surface.FrameBuffer()->Unbind();
  // The depth test is dropped before its registration with the resource manager is released.
  depthTest.reset();
  depthScope.Release();
  if (!cancelled && result == 0) picture = surface.CurrentCanvas();
  return cancelled ? 2 : result;
}

}  // namespace

int32_t RenderCompositionMaterialAlone(const std::shared_ptr<CompositionLayerMaterial>& material, Renderer& renderer,
                                       int32_t quality) {
  std::shared_ptr<Canvas> unused;
  bool topRowFirst = true;
  // Passing true always draws into the surface; the picture is thrown away, and callers read the
  // frame from the surface's current canvas.
  return RenderComposition(material, renderer, quality, true, unused, topRowFirst);
}

int32_t RenderCompositionPicture(const std::shared_ptr<CompositionLayerMaterial>& material, Renderer& renderer,
                                 int32_t quality, std::shared_ptr<Canvas>& picture, bool& topRowFirst) {
  // Passing false allows the shortcut that hands out the layer texture's canvas when the quad is
  // the material's own rectangle.
  return RenderComposition(material, renderer, quality, false, picture, topRowFirst);
}

}  // namespace kavo::lumo::lib
