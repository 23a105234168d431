/*
 * Renders dynamic reflection maps for the receivers in a composition material's scene and keeps
 * them in a map cache keyed by list. RenderDynamicReflections walks the scene's lists, and each
 * receiver not yet cached is handled by kind. A model-3D receiver gets a six-face cube map plus
 * one planar map per planar-reflection material of its models; any other receiver gets a single
 * planar map. Each sub-render runs inside a ReflectionRenderScope, which switches the renderer and
 * material to a face or mirrored camera and restores settings, camera, size, fog and cache
 * afterwards. The renderer's reference and receiver lists, render pass and mirror source are
 * shared state, swapped in per render and restored on every way out.
 */
#include "modules/lumo/lumolib/materials/DynamicReflections.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

// Quarter and half turns in radians, used for the cube face angles; a quarter turn is also each
// face's field of view.
constexpr float kHalfPi = 1.5707963267948966f;
constexpr float kPi = 3.14159265358979323846f;

// Motion blur and the whole fog record as the composition's own settings say.
void ApplyCompositionLook(Renderer& renderer, const project::CompositionAsset& composition) {
  // Restore calls this, so after a reflection render the fog record holds the composition's
  // values, not whatever was in force before.
  const project::CompositionRenderSettings& settings = composition.RenderSettings();
  renderer.MotionBlur()->ConfigureForComposition(renderer.Settings().motionBlurAllowed, settings,
                                                 composition.Settings().FrameRate());
  Fog& fog = *renderer.FogRef();
  fog.enabled = settings.FogEnabled();
  fog.falloff = settings.FogFalloff();
  fog.color = settings.FogColor();
  fog.density = settings.FogDensity();
  fog.nearDistance = settings.FogNearDistance();
  fog.farDistance = settings.FogFarDistance();
}

// Reflections are drawn without fog: the receiver's own draw adds it.
void ApplyFoglessLook(Renderer& renderer, const project::CompositionAsset& composition) {
  // A copy is used, so the composition's own settings keep fog on. Only `enabled` reaches the fog
  // record, and falloff, colour, density and distances stay as they were.
  project::CompositionRenderSettings copy = composition.RenderSettings();
  copy.SetFogEnabled(false);
  renderer.MotionBlur()->ConfigureForComposition(renderer.Settings().motionBlurAllowed, copy,
                                                 composition.Settings().FrameRate());
  renderer.FogRef()->enabled = copy.FogEnabled();
}

// The renderer and material state of one reflection render: set on
// construction, put back on destruction (also while an exception unwinds).
class ReflectionRenderScope {
 public:
  // Saves the renderer's depth of field, shadows, view camera, view mode, grid and cache state,
  // plus the material's current size rather than the `width` and `height` given. It then switches
  // to the reflection view: no depth of field, shadows off when asked, no fog, the given size and
  // camera, view mode 1, no grid, and the canvas cache disabled.
  ReflectionRenderScope(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                        std::shared_ptr<project::CompositionAsset> composition, std::shared_ptr<Camera> camera,
                        int32_t width, int32_t height, bool shadowsOff)
      : frame_(frame),
        renderer_(renderer),
        material_(material),
        composition_(std::move(composition)),
        shadowsOff_(shadowsOff) {
    RendererSettings& settings = renderer.Settings();
    depthOfField_ = settings.depthOfField;
    shadows_ = settings.shadows;
    width_ = material.Width();
    height_ = material.Height();
    viewCamera_ = settings.viewCamera;
    viewMode_ = settings.viewMode;
    showWorldGrid_ = settings.showWorldGrid;
    cache_ = renderer.GetCanvasCache().get();
    cacheWasOn_ = cache_ && cache_->IsEnabled();
    // Armed before any change, so a scope that is never closed still restores from the destructor.
    armed_ = true;
    try {
      settings.depthOfField = false;
      if (shadowsOff_) settings.shadows = false;
      if (composition_) ApplyFoglessLook(renderer, *composition_);
      material.SetSize(width, height);
      settings.viewCamera = camera;
      material.SetCamera(camera, width, height);
      settings.viewMode = 1;
      settings.showWorldGrid = false;
      if (cache_) cache_->SetEnabled(false);
    } catch (...) {
      // No destructor runs for a constructor that throws.
      Restore();
      throw;
    }
  }

  // Only a scope that was not closed restores here, on unwinding for example. Errors from Restore
  // are swallowed, since a destructor must not throw while the stack unwinds.
  ~ReflectionRenderScope() {
    if (!armed_) return;
    try {
      Restore();
    } catch (...) {
    }
  }
  ReflectionRenderScope(const ReflectionRenderScope&) = delete;
  ReflectionRenderScope& operator=(const ReflectionRenderScope&) = delete;

  // The normal way out: failures of the restore pass through.
  void Close() {
    // Disarming before Restore means a Restore that throws is not run again by the destructor.
    if (!armed_) return;
    armed_ = false;
    Restore();
  }

 private:
  // The cache is switched back on with the settings' cacheOption, and only if it was on before.
  // The material's camera is first reset to its camera at `frame_`, then a saved view camera
  // overrides it unless the restored mode is the composition camera.
  void Restore() {
    armed_ = false;
    RendererSettings& settings = renderer_.Settings();
    if (cache_ && cacheWasOn_) cache_->SetEnabled(settings.cacheOption);
    material_.UpdateCameraAtFrame(frame_);
    settings.viewMode = viewMode_;
    settings.showWorldGrid = showWorldGrid_;
    // Empty included: a face camera must not stay behind as the view camera.
    settings.viewCamera = viewCamera_;
    // viewMode has already been restored here, so this tests the saved mode, not the reflection's.
    if (viewCamera_ && settings.viewMode != ViewMode_CompositionCamera)
      material_.SetCamera(viewCamera_, width_, height_);
    settings.depthOfField = depthOfField_;
    if (shadowsOff_) settings.shadows = shadows_;
    if (composition_) ApplyCompositionLook(renderer_, *composition_);
    material_.SetSize(width_, height_);
  }

  int32_t frame_;
  Renderer& renderer_;
  CompositionLayerMaterial& material_;
  std::shared_ptr<project::CompositionAsset> composition_;
  bool shadowsOff_;
  bool armed_ = false;
  bool depthOfField_ = false;
  bool shadows_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::shared_ptr<Camera> viewCamera_;
  int32_t viewMode_ = ViewMode_CompositionCamera;
  bool showWorldGrid_ = false;
  CanvasCache* cache_ = nullptr;
  bool cacheWasOn_ = false;
};

// The receivers of the reflection render in progress.
void PushReceiver(Renderer& renderer, const std::shared_ptr<TriangleList>& receiver) {
  // Both lists get the receiver, so a render sees it both as a reference list and as a planar
  // receiver.
  renderer.ReferenceLists().push_back(receiver);
  renderer.PlanarReflectionReceivers().push_back(receiver);
}

// Empties both lists completely, not just the last receiver pushed.
void ClearReceivers(Renderer& renderer) {
  renderer.ReferenceLists().clear();
  renderer.PlanarReflectionReceivers().clear();
}

// Returns the mean of every box corner of every render group of the receiver's material, summed in
// double. Example: corners (0,0,0) and (2,4,6) give (1,2,3), and no corners give the origin.
Point3 ReceiverCentre(const TriangleList& receiver) {
  std::vector<Point3> corners;
  for (const auto& group : RenderGroupsOf(receiver.Material().get()))
    if (group && group->root) group->root->CollectBoxCorners(group->FirstGeometry(), corners);
  Point3 centre{0.0f, 0.0f, 0.0f};
  if (corners.empty()) return centre;
  double x = 0.0, y = 0.0, z = 0.0;
  for (const Point3& p : corners) {
    x += p.x;
    y += p.y;
    z += p.z;
  }
  const double n = static_cast<double>(corners.size());
  return Point3{static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

// The surface's back canvas (where a frame ends) into `texture` when the
// render left its picture in another texture.
void CopyBackCanvasInto(CanvasSurface& surface, const zytl::gl::ZyTexture& texture, int32_t width, int32_t height) {
  // Reads from the surface's frame buffer with its active canvas attached, saving and restoring
  // the 2D texture binding around the copy. width×height pixels from the read buffer's origin go
  // to level 0 of `texture` at (0,0), so that level must already be at least that large.
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  zytl::gl::GLCheckRuntimeErrors();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture.Name());
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace

// Lists with the same name and layer ID share one key, and so one cached map.
std::wstring DynamicReflectionsKey(const TriangleList& list) { return list.Name() + list.LayerID().ToWString(); }

// The material's camera at index 0 drives the collection and sets the planar maps' size. A list is
// skipped if it has no extra data, does not receive reflections, or its key is already cached.
void RenderDynamicReflections(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                              DynamicReflectionsMapCache& cache) {
  const std::shared_ptr<Camera> camera = material.CameraAtFrame(0);
  if (!camera || renderer.IsCancelled() || !material.Scene() || !renderer.Surface()) return;
  LayerGroups groups;
  material.Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, RenderPass_CubeFace, 1, {}, groups);
  if (renderer.IsCancelled()) return;
  const int32_t width = static_cast<int32_t>(camera->Width());
  const int32_t height = static_cast<int32_t>(camera->Height());

  RendererSettings& settings = renderer.Settings();
  // A composition nested in a reflection render draws as a normal render
  // and comes here too: the outer render's receivers and pass come back.
  const int32_t outerPass = settings.RenderPass();
  TriangleListVector outerReferences, outerReceivers;
  // Swapping leaves the renderer's lists empty for this render. The guard swaps the outer lists
  // back and restores the pass on every exit, cancellation returns included.
  outerReferences.swap(renderer.ReferenceLists());
  outerReceivers.swap(renderer.PlanarReflectionReceivers());
  zytl::ScopeExit backToOuter([&] {
    renderer.ReferenceLists().swap(outerReferences);
    renderer.PlanarReflectionReceivers().swap(outerReceivers);
    settings.SetRenderPass(outerPass);
  });
  for (const auto& group : groups) {
    for (const auto& list : group) {
      if (renderer.IsCancelled()) return;
      if (!list || !list->ExtraData() || !list->ExtraData()->receiveReflections) continue;
      const std::wstring key = DynamicReflectionsKey(*list);
      if (cache.Contains(key)) continue;
      // The receiver stays pushed through the cube render. The planar loop below clears it before
      // each reflection plane is pushed, so a plane render sees only that plane.
      PushReceiver(renderer, list);
      const int32_t bits = renderer.Surface()->BitsPerChannel();
      if (list->Material() && list->Material()->Kind() == MaterialKind_Model3D) {
        settings.SetRenderPass(RenderPass_CubeFace);
        // The cube map is keyed by the list key, and rendering happens only when the cache hands
        // one back.
        const auto cube = cache.GetCubeMap(list, key, InternalFormatForBitsPerChannel(bits));
        if (cube) RenderCubeReflections(frame, renderer, material, groups, list, *cube);
        for (const auto& node : RenderGroupsOf(list->Material().get())) {
          // Nodes whose asset has expired are skipped.
          const auto asset = node ? node->asset.lock() : nullptr;
          if (!asset) continue;
          for (const auto& modelMaterial : asset->Materials()) {
            if (!modelMaterial || modelMaterial->ReflectionMode() != project::Model3DMaterial::PlanarReflection)
              continue;
            // Keyed by list name plus material ID, so each planar-reflection material gets its own
            // map per list name.
            const std::wstring materialKey = list->Name() + modelMaterial->ID().ToWString();
            if (cache.Contains(materialKey)) continue;
            if (renderer.IsCancelled()) return;
            ClearReceivers(renderer);
            settings.SetRenderPass(RenderPass_PlanarReflection);
            const auto receiver = node->CreateModelReflectionPlane(&renderer, *list, *modelMaterial);
            if (!receiver) continue;
            PushReceiver(renderer, receiver);
            const uint32_t format = InternalFormatForBitsPerChannel(bits);
            const auto planar = cache.GetPlanarMap(width, height, receiver, materialKey, format);
            if (planar) RenderPlanarReflection(frame, renderer, material, receiver, *planar);
            ClearReceivers(renderer);
          }
        }
      } else {
        // Any other receiver gets one planar map at the material camera's size, keyed like the
        // list.
        settings.SetRenderPass(RenderPass_PlanarReflection);
        const auto planar = cache.GetPlanarMap(width, height, list, key, InternalFormatForBitsPerChannel(bits));
        if (planar) RenderPlanarReflection(frame, renderer, material, list, *planar);
      }
      // After each receiver both lists are emptied and the pass returns to normal before the next
      // list.
      ClearReceivers(renderer);
      settings.SetRenderPass(RenderPass_Normal);
    }
  }
}

void RenderCubeReflections(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                           const LayerGroups& groups, const std::shared_ptr<TriangleList>& receiver,
                           DynamicReflectionsCubeMap& cube) {
  // A null receiver places the cube at the origin.
  const Point3 centre = receiver ? ReceiverCentre(*receiver) : Point3{0.0f, 0.0f, 0.0f};
  const int32_t size = cube.size;
  const auto composition = material.GetCompositionAsset(material.GetProject());
  for (int32_t face = 0; face < 6; ++face) {
    const std::shared_ptr<Camera> faceCamera = CreateCubeFaceCamera(centre, size, size, groups, face);
    // Shadows are off for cube faces. Closing after each face means every face starts from
    // restored state, and a throw restores through the destructor instead.
    ReflectionRenderScope scope(frame, renderer, material, composition, faceCamera, size, size, true);
    RenderCubeFace(renderer, material, cube, face);
    scope.Close();
  }
}

std::shared_ptr<Camera> CreateCubeFaceCamera(const Point3& centre, int32_t width, int32_t height,
                                             const LayerGroups& groups, int32_t face) {
  Vector3 angles{0.0f, 0.0f, 0.0f};
  // An index outside 0 to 5 keeps zero angles.
  switch (face) {
    case 0:
      angles = Vector3{0.0f, -kHalfPi, -kPi};
      break;
    case 1:
      angles = Vector3{0.0f, kHalfPi, -kPi};
      break;
    case 2:
      angles = Vector3{kHalfPi, 0.0f, 0.0f};
      break;
    case 3:
      angles = Vector3{-kHalfPi, 0.0f, 0.0f};
      break;
    case 4:
      angles = Vector3{0.0f, kPi, -kPi};
      break;
    case 5:
      angles = Vector3{0.0f, 0.0f, -kPi};
      break;
    default:
      break;
  }
  // A zero height gives aspect 1 instead of dividing by zero; a 256×256 face also gives 1.
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  // A probe at `centre` with near 1, far 100000 and a quarter-turn field of view supplies the view
  // matrix. The camera is then fitted to that view and the scene groups.
  const auto probe = PerspectiveViewFrustum::ConstructWithEye(centre, 0.0f, 0.0f, 0.0f, angles, 1.0f, 100000.0f,
                                                              kHalfPi, aspect);
  return Camera::CreateFitted(probe->ViewMatrix(), width, height, groups, kHalfPi, true);
}

void RenderCubeFace(Renderer& renderer, CompositionLayerMaterial& material, DynamicReflectionsCubeMap& cube,
                    int32_t face) {
  // The face is drawn into a pooled texture of exactly size×size, wrapped in a canvas at quality 2
  // and attached as the render target. A missing surface or pool texture throws.
  if (renderer.IsCancelled() || !cube.texture) return;
  if (!renderer.Surface()) throw std::logic_error("The renderer has no canvas surface for a reflection");
  CanvasSurface& surface = *renderer.Surface();
  const int32_t size = cube.size;
  const auto texture = TakePooledTexture(renderer.GetResourcePool().get(), size, size, cube.internalFormat,
                                         SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
  if (!texture) throw std::runtime_error("The resource pool gave no texture for a reflection face");
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  auto canvas = std::make_shared<Canvas>(texture);
  canvas->SetSize(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 2);
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
  surface.AttachActiveCanvas();
  surface.AttachCanvas(canvas);
  {
    // The surface gets its back canvas again whatever happens.
    zytl::ScopeExit giveBack([&] { surface.AttachCanvas(canvas); });
    material.RenderFrame(zytl::ZyID(), true, renderer, 2, RenderPass_CubeFace);
    if (!renderer.IsCancelled()) {
      // The frame ends in the back canvas: read it from colour attachment 0.
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      surface.AttachActiveCanvas();
      zytl::gl::GLCheckRuntimeErrors();
      glBindTexture(GL_TEXTURE_CUBE_MAP, cube.texture->Name());
      // Faces 0 to 5 select the GL targets from GL_TEXTURE_CUBE_MAP_POSITIVE_X onward: +X, −X, +Y,
      // −Y, +Z, −Z. glCopyTexImage2D allocates the face at size×size in the cube's format and
      // fills it from the read buffer.
      glCopyTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, cube.internalFormat, 0, 0, size,
                       size, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      zytl::gl::GLCheckRuntimeErrors();
    }
    // On the normal path the guard is dismissed and the canvas is attached explicitly, so the step
    // runs exactly once either way.
    giveBack.Dismiss();
    surface.AttachCanvas(canvas);
  }
  glFlush();
}

void RenderPlanarReflection(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                            const std::shared_ptr<TriangleList>& receiver, DynamicReflectionsPlanarMap& planar) {
  // Nothing is drawn when the material has no camera at index 0, or the receiver is null or has no
  // texture-coordinate generator. The generator's centre and normal define the mirror plane.
  const std::shared_ptr<Camera> camera = material.CameraAtFrame(0);
  const auto& generator = receiver ? receiver->Geometry().Generator() : nullptr;
  if (!camera || !generator) return;
  const Point3 point = generator->Centre();
  const Vector3 normal = generator->Normal();
  // The material camera is mirrored about that plane, and its size becomes the render's size.
  const std::shared_ptr<Camera> mirrored = camera->CreateMirrored(point, normal);
  if (!mirrored) return;

  const auto composition = material.GetCompositionAsset(material.GetProject());
  if (!composition) return;
  // Lists drawn into the reflection are clipped at the mirror plane.
  auto mirror = std::make_shared<MirrorSource>();
  mirror->material = receiver->Material();
  mirror->point = point;
  mirror->normal = normal;
  // The guard restoring the previous mirror source is declared before the scope. It therefore runs
  // after the scope's own restore, also on a throw.
  const std::shared_ptr<MirrorSource> savedMirror = renderer.CurrentMirrorSource();
  renderer.SetMirrorSource(mirror);
  zytl::ScopeExit mirrorBack([&] { renderer.SetMirrorSource(savedMirror); });
  // Shadows are left as they are for planar renders.
  ReflectionRenderScope scope(frame, renderer, material, composition, mirrored,
                              static_cast<int32_t>(mirrored->Width()), static_cast<int32_t>(mirrored->Height()),
                              false);
  RenderPlanarIntoMap(renderer, material, planar);
  scope.Close();
}

// Renders the material's frame into the planar map's texture through a canvas wrapping it. The
// back canvas is copied in only when the frame ended in a different texture.
void RenderPlanarIntoMap(Renderer& renderer, CompositionLayerMaterial& material, DynamicReflectionsPlanarMap& planar) {
  if (renderer.IsCancelled() || !planar.texture) return;
  if (!renderer.Surface()) throw std::logic_error("The renderer has no canvas surface for a reflection");
  CanvasSurface& surface = *renderer.Surface();
  surface.ActiveCanvas()->BindTexture();
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  zytl::gl::GLCheckRuntimeErrors();
  const int32_t qualityIndex = renderer.Settings().qualityIndex;
  // Quality index 3 renders at 2, and every other index passes through.
  const int32_t quality = qualityIndex == 3 ? 2 : qualityIndex;
  const int32_t width = planar.texture->Width();
  const int32_t height = planar.texture->Height();
  auto canvas = std::make_shared<Canvas>(planar.texture);
  canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
  surface.AttachActiveCanvas();
  surface.AttachCanvas(canvas);
  {
    zytl::ScopeExit giveBack([&] { surface.AttachCanvas(canvas); });
    material.RenderFrame(zytl::ZyID(), true, renderer, quality, RenderPass_PlanarReflection);
    // Copies the overlap of the back canvas and the map. A back canvas 1920 pixels wide and a
    // 1024-wide map copy 1024 columns.
    if (!renderer.IsCancelled() && surface.BackCanvas()->Texture() != planar.texture) {
      const Canvas& back = *surface.BackCanvas();
      CopyBackCanvasInto(surface, *planar.texture, static_cast<int32_t>(std::min(back.PixelWidth(), canvas->PixelWidth())),
                         static_cast<int32_t>(std::min(back.PixelHeight(), canvas->PixelHeight())));
    }
    giveBack.Dismiss();
    surface.AttachCanvas(canvas);
  }
  // On cancellation the surface is bound again when its canvas texture is not, and glFlush is
  // skipped.
  if (renderer.IsCancelled()) {
    if (!surface.IsCanvasTextureBound()) surface.Bind();
    return;
  }
  glFlush();
}

}  // namespace kavo::lumo::lib
