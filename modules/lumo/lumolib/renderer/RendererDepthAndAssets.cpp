// The depth of a layer and the picture of an asset for plug-ins: the same
// canvas set-up and surface restore as layer pictures.
#include <GL/glew.h>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/PluginTextureScopes.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// Yields the list's material as a composition only when its kind says so, which makes the
// static_cast sound; it yields null for a missing list, a missing material or any other kind, and
// ParentCameraRestore accepts that null.
CompositionLayerMaterial* DepthParentComposition(const std::shared_ptr<TriangleList>& list) {
  if (!list || !list->Material() || list->Material()->Kind() != MaterialKind_Composition) return nullptr;
  return static_cast<CompositionLayerMaterial*>(list->Material().get());
}

// What a layer without a composition around it is seen against: opaque white
// of the request's size.
std::shared_ptr<TriangleList> SubstituteParent(int32_t width, int32_t height) {
  // A quad on the solid material's own four corners, with texture mode 0, fresh material
  // properties and no nesting chain.
  auto material = CreateSolidMaterial(width, height, project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0, NestingChain{});
  const QuadCornerList corners = material->QuadCorners();
  Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  TriangleListDescription description;
  description.geometry = PrimitiveGeometry(0, placed, Matrix4(), Matrix4(), {}, 0.0f);
  TriangleListSharedRecords shared;
  shared.textureMode = TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = MaterialProperties::Create();
  return MakeSharedTriangleList(description, shared, {});
}

// The kind check comes first, so the cast to InvalidLayerMaterial only runs on invalid materials.
// This lets a failed layer render report media offline instead of not drawn.
bool DepthOutsideMedia(const std::shared_ptr<TriangleList>& list) {
  return list && list->Material() && list->Material()->Kind() == MaterialKind_Invalid &&
         static_cast<const InvalidLayerMaterial&>(*list->Material()).Reason() == InvalidLayerReason_OutsideMedia;
}

// On destruction it re-applies the parent composition's camera at its current frame, so a view
// camera set by GetLayerDepthTexture is undone on every return. Exceptions are swallowed because a
// destructor must not throw; a null parent does nothing.
class ParentCameraRestore {
 public:
  explicit ParentCameraRestore(CompositionLayerMaterial* parent) : parent_(parent) {}
  ~ParentCameraRestore() {
    if (!parent_) return;
    try {
      parent_->UpdateCameraAtFrame(parent_->Frame());
    } catch (...) {
    }
  }
  // Not copyable, so the restore runs once per armed object.
  ParentCameraRestore(const ParentCameraRestore&) = delete;
  ParentCameraRestore& operator=(const ParentCameraRestore&) = delete;

 private:
  CompositionLayerMaterial* parent_;
};

// A media asset must have video and be online; either missing makes GetAssetTexture report it
// unsupported.
bool AssetMediaAvailable(const project::AbstractAsset& asset) { return asset.HasVideo() && !asset.IsOffline(); }

}  // namespace

// The unnamed int32_t is ignored. It renders the layer, finds a parent and a camera, and passes
// resolution on as the depth quality.
int32_t Renderer::GetLayerDepthTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame,
                                       int32_t resolution, int32_t, tagKavoTexture* record,
                                       const std::shared_ptr<project::AbstractLayer>& knownLayer,
                                       const std::shared_ptr<project::CompositionAsset>& knownComposition) {
  // A null record returns before anything is rendered.
  if (!record) return RendererTexture_NotDrawn;
  RenderedLayer built;
  const bool drawable = RenderLayer(layer, frame, built, false, knownLayer, knownComposition);
  if (!drawable) return DepthOutsideMedia(built.list) ? RendererTexture_MediaOffline : RendererTexture_NotDrawn;
  // A layer without a parent composition is measured against opaque white of the built layer's
  // size.
  std::shared_ptr<TriangleList> parent = built.parent ? built.parent : SubstituteParent(built.width, built.height);
  std::shared_ptr<Camera> camera = built.camera;
  // The default camera takes the parent material's size, with negative sizes clamped to 0 before
  // the unsigned cast; for example, a width of -1 becomes 0.
  if (!camera && parent->Material()) {
    const AbstractMaterial& around = *parent->Material();
    camera = Camera::CreateDefault(static_cast<uint32_t>(std::max(0, around.Width())),
                                   static_cast<uint32_t>(std::max(0, around.Height())), around.PixelAspect());
  }
  const RendererSettings& settings = *settings_;
  const bool compositionView = settings.viewMode == ViewMode_CompositionCamera;
  CompositionLayerMaterial* composition = DepthParentComposition(parent);
  // In composition-camera view the parent's camera is never changed, so nothing is armed.
  // Otherwise any composition parent gets its frame camera re-applied on return, even when no view
  // camera was set.
  ParentCameraRestore restore(compositionView ? nullptr : composition);
  // Outside composition-camera view, the settings' view camera replaces both the composition's
  // camera and the one used for depth.
  if (!compositionView && settings.viewCamera && composition) {
    composition->SetCamera(settings.viewCamera, static_cast<int32_t>(settings.viewCamera->Width()),
                           static_cast<int32_t>(settings.viewCamera->Height()));
    camera = settings.viewCamera;
  }
  const bool flatGrade =
      built.list->Type() == TriangleListType_Flat && built.list->Material()->Kind() == MaterialKind_Grade;
  // A flat grade layer has no depth outside composition-camera view. The camera restore still runs
  // on this return.
  if (!compositionView && flatGrade) return RendererTexture_NotDrawn;
  const int32_t result = RenderLayerDepthToPluginTexture(layer, includeInvisible, built.list, parent, camera,
                                                         resolution, settings.RenderPass(), record);
  // Any nonzero result from the depth render counts as not drawn.
  return result == 0 ? RendererTexture_Drawn : RendererTexture_NotDrawn;
}

// Returns 0 on success and a nonzero value on failure; the unnamed layer, flag and pass arguments
// are ignored.
int32_t Renderer::RenderLayerDepthToPluginTexture(const zytl::ZyID&, bool, const std::shared_ptr<TriangleList>& list,
                                                  const std::shared_ptr<TriangleList>& parent,
                                                  const std::shared_ptr<Camera>& camera, int32_t quality, int32_t,
                                                  tagKavoTexture* record) {
  // Without a surface, shader state, list or material there is nothing to render, so it returns 1.
  if (!surface_ || !shaderState_ || !list || !list->Material()) return 1;
  AbstractMaterial& material = *list->Material();
  int32_t width = material.Width();
  int32_t height = material.Height();
  const int32_t kind = material.Kind();
  // Text boxes, grades and 3D models take their size from the parent material, or from the current
  // composition when there is no parent. If neither exists they keep their own size.
  if (kind == MaterialKind_TextBox || kind == MaterialKind_Grade || kind == MaterialKind_Model3D) {
    const AbstractMaterial* around = parent ? parent->Material().get() : currentComposition_.get();
    if (around) {
      width = around->Width();
      height = around->Height();
    }
  }
  PluginCanvasSet canvases(*this, width, height, quality);
  // The scope gets no record; this method fills the record itself below.
  PluginCanvasScope scope(*this, canvases, nullptr);

  auto lookup = std::make_shared<RenderLookupTables>(AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  std::shared_ptr<zytl::gl::ZyTexture> depthTexture;
  AbstractMaterial::RenderBufferPtr depthBuffer;
  // The material may give back a depth texture, only a render buffer, or neither.
  const int32_t result =
      material.RenderDepth(lookup, list, parent, camera, *this, quality, 1.0f, depthTexture, depthBuffer);
  if (result != 0) {
    scope.Close(false);
    return result;
  }
  // A render buffer alone is copied only at quality 3. The surface's frame buffer is detached and
  // unbound for the copy and bound again afterwards, so later drawing goes to the surface.
  if (!depthTexture && depthBuffer && quality == 3) {
    surface_->Detach(true);
    surface_->FrameBuffer()->Unbind();
    // Depth textures hold floats.
    depthTexture = resourcePool_->GetTexture(depthBuffer->width, depthBuffer->height, GL_DEPTH_COMPONENT32F,
                                             SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT, GL_FLOAT, 4, nullptr);
    if (depthTexture && depthCopier_) depthCopier_->CopyRenderBufferToTexture(*this, depthBuffer, depthTexture);
    surface_->Bind();
  }
  // The scope is closed before the record is filled, on the success road as on the failure road
  // above.
  scope.Close(false);
  // For example, a render buffer at any quality other than 3 leaves no texture, so it returns 1.
  if (!depthTexture) return 1;
  // The texture is reserved for the plug-in before its name is handed out.
  ReserveForPlugin(depthTexture);
  record->name = depthTexture->Name();
  record->target = GL_TEXTURE_2D;
  record->internalFormat = static_cast<int32_t>(depthTexture->InternalFormat());
  record->allocatedWidth = depthTexture->Width();
  record->allocatedHeight = depthTexture->Height();
  // The content fills the whole allocation: no offset, full extent and unit render scale.
  record->contentWidth = depthTexture->Width();
  record->contentHeight = depthTexture->Height();
  record->contentOffsetX = 0.0f;
  record->contentOffsetY = 0.0f;
  record->extentU = 1.0f;
  record->extentV = 1.0f;
  record->renderScaleX = 1.0f;
  record->renderScaleY = 1.0f;
  return 0;
}

int32_t Renderer::GetAssetTexture(const std::shared_ptr<project::AbstractAsset>& asset, int32_t frame,
                                  int32_t resolution, tagKavoTexture* record) {
  // Only media and composition assets pass the switch; every other kind is unsupported.
  if (!asset) return RendererTexture_UnsupportedAsset;
  double rate = 0.0;
  int32_t count = 0;
  switch (asset->Kind()) {
    case project::AssetKindMedia: {
      const auto stream = static_cast<const project::MediaAsset&>(*asset).VideoStream();
      // A media asset also needs a video stream to supply its frame rate and frame count.
      if (!AssetMediaAvailable(*asset) || !stream) return RendererTexture_UnsupportedAsset;
      rate = stream->FrameRate();
      count = stream->FrameCount();
      break;
    }
    case project::AssetKindComposition: {
      const project::AudioVideoSettings& settings = static_cast<const project::CompositionAsset&>(*asset).Settings();
      rate = settings.FrameRate();
      count = settings.FrameCount();
      break;
    }
    default:
      return RendererTexture_UnsupportedAsset;
  }
  // The factory and the composition read the project: without one there is
  // nothing to draw.
  const auto project = LockProject();
  // These checks come after the asset checks, so an unsupported asset reports unsupported even
  // when the record is null.
  if (!project || !record || !surface_ || !shaderState_) return RendererTexture_NotInComposition;
  // The requested frame is given for all three frame arguments, together with an empty mask list
  // and the rate and count found above.
  const auto material = CreateAssetLayerMaterial(asset->ID(), asset, project, rate, frame, frame, frame, count, 0,
                                                 this, factoryContext_, CreateMaskDataList(), {}, {}, 0, false);
  if (!material) return RendererTexture_NotInComposition;
  PluginCanvasSet canvases(*this, material->Width(), material->Height(), resolution);
  // Unlike the depth road, the scope is handed the record here.
  PluginCanvasScope scope(*this, canvases, record);
  RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  // The content canvas is rendered with an empty light map and empty lookup tables. A result of 0
  // means drawn; anything else means not in composition.
  const int32_t result =
      material->RenderContent(canvases.content, nullptr, nullptr, *this, resolution, 1.0f, LightDataMap(), lookup);
  scope.Close();
  return result == 0 ? RendererTexture_Drawn : RendererTexture_NotInComposition;
}

}  // namespace kavo::lumo::lib
