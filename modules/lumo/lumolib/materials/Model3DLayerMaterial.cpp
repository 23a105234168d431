#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/LayerPlanePicture.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/renderer/RendererSurface.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Clip distances a fitted camera never goes below: the projection stays
// proper whatever the model's depth.
constexpr float kSmallestNear = 0.1f;
constexpr float kSmallestDepthSpan = 1.0f;

// Every pass reaches the model renderer through this, so a renderer without one fails with
// logic_error at its first use.
Model3DRenderer& ModelRendererOf(Renderer& renderer) {
  if (!renderer.GetModel3DRenderer()) throw std::logic_error("The renderer has no model renderer");
  return *renderer.GetModel3DRenderer();
}

// The mode is read through the weak pointer. An expired layer gives -1, which the dimension tests
// in this file compare against.
int32_t LayerDimensionOf(const std::weak_ptr<project::Model3DLayer>& layer) {
  const auto held = layer.lock();
  return held ? held->DimensionMode() : -1;
}

// A null layer has size 0. Without a project, an empty static asset list is passed so that Width
// and Height still get a list to read.
int32_t SizeOf(const std::shared_ptr<project::Model3DLayer>& layer, const std::shared_ptr<project::Project>& project,
               bool width) {
  if (!layer) return 0;
  static const project::AssetList kNoAssets;
  const project::AssetList& assets = project ? project->Assets() : kNoAssets;
  return width ? layer->Width(assets) : layer->Height(assets);
}

// The format a texture of `format` can take as a multisample target.
uint32_t MultisampleFormat(const Renderer& renderer, uint32_t format) {
  // Float formats the renderer cannot multisample fall back to 8-bit RGBA. Any other format is
  // returned unchanged.
  if (format == GL_RGBA16F && !renderer.SupportsHalfFloatMultisample()) return GL_RGBA;
  if (format == GL_RGBA32F && !renderer.SupportsFloatMultisample()) return GL_RGBA;
  return format;
}

// Each motion-blur sample keeps its time (0 for a null sample) but takes the given camera. This is
// used when no camera was passed, so the samples follow the default camera instead.
MotionBlurSampleList SamplesWithCamera(const MotionBlurSampleList& samples, const std::shared_ptr<Camera>& camera) {
  MotionBlurSampleList out;
  for (const auto& sample : samples)
    out.push_back(MotionBlurCameraSample::Create(camera, sample ? sample->time : 0));
  return out;
}

}  // namespace

// Width and height come from the layer with the project's assets, the scale is 1.0, and every base
// argument is forwarded unchanged.
Model3DLayerMaterial::Model3DLayerMaterial(const std::shared_ptr<project::CompositionAsset>& composition,
                                           const std::shared_ptr<project::Model3DLayer>& layer, Groups groups,
                                           std::shared_ptr<ClipWindow> clipWindow,
                                           const std::shared_ptr<project::Project>& project,
                                           const MaterialBaseArguments& base)
    : AbstractMaterial(MaterialKind_Model3D, SizeOf(layer, project, true), SizeOf(layer, project, false), 1.0f,
                       base.offsetX, base.offsetY, base.compositionTime, base.layerTime, base.compositionFrame,
                       base.layerFrame, base.layerFrameCount, base.blendMode, base.masks, base.effects,
                       base.proxyMaterial, base.cacheMode, base.generateMipmaps, base.nesting),
      layer_(layer),
      groups_(std::move(groups)),
      clipWindow_(std::move(clipWindow)),
      composition_(composition) {
  // The pixel aspect is the composition's, or 1 without one. A negative layer size is clamped to 0
  // before it sizes the default camera.
  const double aspect = composition ? composition->Settings().PixelAspectRatioValue() : 1.0;
  defaultCamera_ = Camera::CreateDefault(static_cast<uint32_t>(std::max(width_, 0)),
                                         static_cast<uint32_t>(std::max(height_, 0)), aspect);
}

Model3DLayerMaterial::~Model3DLayerMaterial() = default;

// This returns null once the layer has been destroyed, because only a weak pointer is held.
std::shared_ptr<project::AbstractLayer> Model3DLayerMaterial::HeldLayer() const { return layer_.lock(); }

// Without child lists, the material's own groups come back directly. Otherwise merged_ is rebuilt
// on each call: the own groups, followed by the groups of each child list's material. Null lists,
// lists without a material and this material itself are skipped. The returned reference is
// overwritten by the next call, so callers that keep it copy it (as in.groups does).
const Model3DLayerMaterial::Groups& Model3DLayerMaterial::RenderGroups() const {
  if (childLists_.empty()) return groups_;
  merged_ = groups_;
  for (const auto& list : childLists_) {
    const AbstractMaterial* material = list ? list->Material().get() : nullptr;
    if (!material || material == this) continue;
    const Groups& more = RenderGroupsOf(material);
    merged_.insert(merged_.end(), more.begin(), more.end());
  }
  return merged_;
}

void Model3DLayerMaterial::AppendChildLists(const Model3DLayerMaterial& other) {
  // Appending itself is a no-op. Only the other material's own groups_ are appended, not the
  // groups of its child lists.
  if (&other == this) return;
  const Groups more = other.groups_;
  groups_.insert(groups_.end(), more.begin(), more.end());
}

// --- Geometry of the model ---

void Model3DLayerMaterial::ModelDepthRange(const Camera& camera, Point3& lowest, Point3& highest) const {
  // These start at the +FLT_MAX and -FLT_MAX sentinels. If no group widens them, FitClipPlanes
  // sees the sentinels and leaves the camera as it is.
  lowest = {0.0f, 0.0f, FLT_MAX};
  highest = {0.0f, 0.0f, -FLT_MAX};
  for (const auto& group : groups_)
    if (group && group->root) group->root->ViewDepthRange(group->FirstGeometry(), camera, lowest, highest);
}

void Model3DLayerMaterial::DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const {
  // Unlike ModelDepthRange, this does not reset nearest and farthest. It only widens the caller's
  // starting values, so ranges can be gathered across several materials.
  for (const auto& group : groups_)
    if (group && group->root) group->root->ViewDepthRange(group->FirstGeometry(), camera, nearest, farthest);
}

void Model3DLayerMaterial::GrowBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const {
  // The bounds are extended in place and never reset, the same as DepthRange.
  for (const auto& group : groups_)
    if (group && group->root) group->root->ExtendBounds(frustum, group->FirstGeometry(), min, max);
}

void Model3DLayerMaterial::CollectBoxCorners(std::vector<Point3>& out) const {
  // Corners are appended to out without clearing it first.
  for (const auto& group : groups_)
    if (group && group->root) group->root->CollectBoxCorners(group->FirstGeometry(), out);
}

void Model3DLayerMaterial::FitClipPlanes(Camera& camera) const {
  // Without groups or a frustum, the camera's clip planes stay as they are.
  if (groups_.empty()) return;
  const auto frustum = camera.Frustum();
  if (!frustum) return;
  const float nearDistance = frustum->Near();
  const float farDistance = frustum->Far();
  Point3 lowest;
  Point3 highest;
  ModelDepthRange(camera, lowest, highest);
  // Still at a sentinel means no geometry reported a depth.
  if (zytl::matl::FuzzyEqualFloat(lowest.z, FLT_MAX) || zytl::matl::FuzzyEqualFloat(highest.z, -FLT_MAX)) return;
  // Points in front of the camera have negative view z, so negating gives their distances from the
  // eye.
  const float a = -lowest.z;
  const float b = -highest.z;
  const float lo = std::min(a, b);
  const float hi = std::max(a, b);
  // Far and near get a 50-unit margin and stay within the camera's own planes. Example: near 1,
  // far 100000, model at distances 900..1100 gives far = min(100000, 1150) = 1150 and near =
  // min(1050, max(1, 850)) = 850.
  float newFar = std::min(farDistance, std::max(nearDistance, hi + 50.0f));
  float newNear = std::min(newFar - 100.0f, std::max(nearDistance, lo - 50.0f));
  // A model within 50 of the eye, a far clip of 100 or less, or a model
  // nearer than near - 50 would give near <= 0 or near >= far: a degenerate
  // projection. Near stays positive and far above it.
  if (newNear < kSmallestNear) newNear = std::max(kSmallestNear, std::min(nearDistance, newFar - kSmallestDepthSpan));
  newFar = std::max(newFar, newNear + kSmallestDepthSpan);
  camera.SetClipPlanes(newNear, newFar);
}

// --- Group draws ---

void RenderModel3DPasses(Model3DLayerMaterial& material, Renderer& renderer) {
  // The surface is detached and the default framebuffer bound so that the model renderer can
  // prepare material maps with its own framebuffers. The surface framebuffer is rebound and the
  // active canvas reattached on both the success and the exception path.
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  zytl::gl::ZyFrameBuffer& frameBuffer = *surface.FrameBuffer();
  surface.Detach(false);
  glBindFramebuffer(frameBuffer.Target(), 0);
  frameBuffer.SetTarget(GL_FRAMEBUFFER);
  try {
    ModelRendererOf(renderer).PrepareMaterialMaps(renderer, material.RenderGroups());
  } catch (...) {
    frameBuffer.Bind(GL_FRAMEBUFFER);
    surface.AttachActiveCanvas();
    throw;
  }
  frameBuffer.Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  GLCheckRuntimeErrors();
}

void DrawModel3DDepthGroups(Model3DLayerMaterial& material, PositionNormalPass& pass, Renderer& renderer,
                            const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples) {
  // Without a camera nothing is drawn.
  if (!camera) return;
  Model3DRenderer& models = ModelRendererOf(renderer);
  // Items are rebuilt from the merged groups (child materials included) with one sample count and
  // a default-constructed matrix, then each non-null item gets a position-normal draw.
  models.RebuildItems(material.RenderGroups(), 1, false, Matrix4(), samples, renderer);
  for (const auto& item : models.Items())
    if (item) models.DrawItemPositionNormal(0, renderer, pass, *camera, *item);
}

void Model3DLayerMaterial::DrawGroups(int32_t sampleCount, const MotionBlurSampleList& samples,
                                      const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                                      int32_t modelMatrixLocation, int32_t diffuseFlagLocation,
                                      int32_t samplerLocation, int32_t alphaLocation,
                                      const std::shared_ptr<TriangleList>& modelList, Renderer& renderer) {
  float opacity = 1.0f;
  // Groups are drawn at the alpha of the list's texture-mode colour. Without a list or a texture
  // mode they are drawn fully opaque.
  if (modelList && modelList->TextureMode()) opacity = modelList->TextureMode()->color.A();
  ModelRendererOf(renderer).DrawGroupsGeometry(renderer, samples, sampleCount, program, RenderGroups(), opacity,
                                               modelMatrixLocation, diffuseFlagLocation, samplerLocation,
                                               alphaLocation);
}

// A shadow draw needs the material maps first, the same preparation RenderContent does.
void Model3DLayerMaterial::PrepareShadowDraw(Renderer& renderer) { RenderModel3DPasses(*this, renderer); }

void Model3DLayerMaterial::DrawShadow(int32_t matrixCount, const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                                      const int32_t (&attributes)[4], const std::shared_ptr<TriangleList>& list,
                                      Renderer& renderer) {
  // The attribute slots are taken in order as the model-matrix, diffuse-flag, sampler and alpha
  // locations.
  DrawGroups(matrixCount, renderer.MotionBlur()->samples, program, attributes[0], attributes[1], attributes[2],
             attributes[3], list, renderer);
}

void Model3DLayerMaterial::DrawPositionNormalGroups(PositionNormalPass& pass, Renderer& renderer,
                                                    const std::shared_ptr<Camera>& camera,
                                                    const MotionBlurSampleList& samples) {
  DrawModel3DDepthGroups(*this, pass, renderer, camera, samples);
}

std::shared_ptr<Camera> MakeMaterialCamera(int32_t width, int32_t height, float pixelAspect) {
  // The aspect is width over height scaled by the pixel aspect. A zero or negative height gives 1
  // and avoids a division by zero.
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) * pixelAspect : 1.0f;
  auto frustum = PerspectiveViewFrustum::ConstructWithEye(Point3{0.0f, 0.0f, 1000.0f}, 0.0f, 0.0f, 0.0f, Vector3{},
                                                          1.0f, 100000.0f, 1.0473334f, aspect);
  return MakeSharedCamera(static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)),
                          pixelAspect, std::move(frustum));
}

// --- Depth ---

int32_t Model3DLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                          const std::shared_ptr<TriangleList>& ownList,
                                          const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>& camera,
                                          Renderer& renderer, int32_t quality, float,
                                          std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                          RenderBufferPtr& depthRenderBuffer) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  Model3DRenderer& models = ModelRendererOf(renderer);
  MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  std::shared_ptr<Camera> drawCamera = camera;
  // With no camera, a default one is built at the layer size and the motion-blur samples are
  // re-pointed at it.
  if (!drawCamera) {
    drawCamera = Camera::CreateDefault(static_cast<uint32_t>(std::max(width_, 0)),
                                       static_cast<uint32_t>(std::max(height_, 0)), pixelAspect_);
    samples = SamplesWithCamera(samples, drawCamera);
  }
  const Model3DDepthProgram& program = models.DepthProgramA();
  // The canvas is prepared at the camera's size. The depth target below takes the back canvas
  // texture's real pixel size.
  surface.PrepareExactCanvas(false, drawCamera->Width(), drawCamera->Height(), static_cast<int32_t>(drawCamera->Width()),
                             static_cast<int32_t>(drawCamera->Height()), renderer.GetResourceManager(), quality);
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const auto& backTexture = surface.BackCanvas()->Texture();
  const int32_t tw = backTexture->width;
  const int32_t th = backTexture->height;
  zytl::gl::ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  zytl::gl::ZyFrameBuffer& single = *surface.FrameBuffer();
  const uint32_t sampleMode = static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> newColour;
  // Quality 3 draws into multisample renderbuffers: a depth buffer, plus a colour buffer only when
  // none is attached yet. Other qualities attach a depth texture and the back texture to the
  // single-sample framebuffer. The depth target goes out through the reference parameters for the
  // caller to use.
  if (quality == 3) {
    if (!multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0))
      newColour = renderer.GetRenderBuffer(sampleMode, GL_RGBA, tw, th, SizeMode_Exact);
    depthRenderBuffer = renderer.GetRenderBuffer(sampleMode, GL_DEPTH_COMPONENT32F, tw, th, SizeMode_Exact);
    multisample.Bind(GL_FRAMEBUFFER);
    multisample.AttachRenderBuffer(depthRenderBuffer, GL_DEPTH_ATTACHMENT);
    if (newColour) multisample.AttachRenderBuffer(newColour, GL_COLOR_ATTACHMENT0);
  } else {
    depthTexture = renderer.GetResourcePool()->GetTexture(tw, th, GL_DEPTH_COMPONENT32F, SizeMode_Exact,
                                                          GL_DEPTH_COMPONENT, GL_FLOAT, 0, nullptr);
    single.Bind(GL_FRAMEBUFFER);
    single.AttachTexture(depthTexture, GL_DEPTH_ATTACHMENT);
    single.AttachTexture(backTexture, GL_COLOR_ATTACHMENT0);
  }
  // Runs on both exits. It detaches depth, and detaches colour only where this call attached it,
  // so a colour renderbuffer already on the multisample framebuffer stays. It then turns colour
  // writes back on and rebinds the surface.
  auto finish = [&] {
    zytl::gl::ZyFrameBuffer& target = quality == 3 ? multisample : single;
    target.Detach(GL_DEPTH_ATTACHMENT);
    if (quality != 3 || newColour) target.Detach(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    surface.Bind();
  };
  try {
    glViewport(0, 0, tw, th);
    // Only depth is written: colour writes are off, and depth is cleared to 1.0 and tested with
    // LEQUAL.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    state.UseProgram(program.program);
    glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, drawCamera->Frustum()->ClipMatrix().Data());
    // The sample count is the list's number of sample matrices, or 1 without a list.
    const int32_t count = ownList ? static_cast<int32_t>(ownList->SampleMatrices().size()) : 1;
    // The -1 locations leave the diffuse flag, sampler and alpha unset for this depth-only draw.
    DrawGroups(count, samples, program.program, program.modelMatrixLocation, -1, -1, -1, ownList, renderer);
    state.Release();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFlush();
  } catch (...) {
    state.Release();
    glDisable(GL_DEPTH_TEST);
    finish();
    throw;
  }
  finish();
  GLCheckRuntimeErrors();
  // The depth pass reports 0 on every normal exit; failures leave by exception.
  return 0;
}

// --- Light passes ---

void Model3DLayerMaterial::RenderLightPasses(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                                             const std::shared_ptr<Camera>& camera,
                                             const MotionBlurSampleList& samples,
                                             const std::vector<std::shared_ptr<HalfPlane>>& halfPlanes,
                                             const LightDataMap& lights, int32_t quality,
                                             const std::shared_ptr<Canvas>& target, int32_t& firstMainLight,
                                             std::shared_ptr<Canvas>& lightCanvas) {
  Model3DRenderer& models = ModelRendererOf(renderer);
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  const int32_t perPass = models.MaxLights();
  const auto count = static_cast<int32_t>(lights.lights.size());
  // The last range of lights is the main draw's; the ranges before it are
  // drawn here.
  const int32_t passes = perPass > 0 && count > 0 ? (count - 1) / perPass : 0;
  // Example: 8 lights per pass and 20 lights give (20 - 1) / 8 = 2 passes, for lights 0-7 and
  // 8-15, and the main draw starts at 16. With 8 or fewer lights, or a renderer reporting 0 per
  // pass, there are no passes and the main draw starts at 0.
  firstMainLight = passes * perPass;
  if (passes == 0) return;
  const auto& targetTexture = target ? target->Texture() : surface.BackCanvas()->Texture();
  // The light canvas takes the active canvas's format. A half- or full-float target instead gives
  // its float format, or RGBA when that format cannot be multisampled.
  uint32_t format = surface.ActiveCanvas()->Texture()->internalFormat;
  if (targetTexture->internalFormat == GL_RGBA16F || targetTexture->internalFormat == GL_RGBA32F)
    format = MultisampleFormat(renderer, targetTexture->internalFormat);
  auto texture = renderer.GetResourcePool()->GetTexture(targetTexture->width, targetTexture->height, format,
                                                        SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  // A missing pool texture fails here, before any canvas is attached.
  if (!texture) throw std::runtime_error("RenderLightPasses: no light-pass texture");
  lightCanvas = std::make_shared<Canvas>(std::move(texture));
  const Canvas& logical = target ? *target : *surface.BackCanvas();
  // The light canvas gets the logical size of the target, or of the back canvas without one; the
  // viewport uses its texture's pixel size.
  lightCanvas->SetSize(logical.Width(), logical.Height(), quality);
  surface.AttachCanvas(lightCanvas);
  surface.DrawQuad(*renderer.ShaderStateRef());
  glViewport(0, 0, lightCanvas->Texture()->width, lightCanvas->Texture()->height);
  try {
    for (int32_t i = 0; i < passes; ++i) {
      Model3DRenderInputs in;
      in.mode = 2;
      in.width = static_cast<int32_t>(logical.Width());
      in.height = static_cast<int32_t>(logical.Height());
      in.camera = camera;
      in.cameraSamples = samples;
      in.list = list;
      in.groups = RenderGroups();
      in.clipPlanes = halfPlanes;
      in.lights = lights;
      // Pass i covers lights i*perPass through i*perPass + perPass - 1.
      in.firstLight = i * perPass;
      in.lastLight = i * perPass + perPass - 1;
      in.flagA = renderer.Settings().BoolOption4() ? 1 : 0;
      in.flagB = renderer.Settings().BoolOption5() ? 1 : 0;
      // Light passes never multisample: quality 3 is lowered to 2.
      in.quality = quality == 3 ? 2 : quality;
      in.sampleCount = list ? static_cast<int32_t>(list->SampleMatrices().size()) : 1;
      // A render result of 2 stops the remaining passes; the main draw still takes firstMainLight
      // as computed.
      if (models.Render(renderer, in) == 2) break;
    }
  } catch (...) {
    // The light canvas is attached again on both paths.
    surface.AttachCanvas(lightCanvas);
    throw;
  }
  surface.AttachCanvas(lightCanvas);
}

// --- Content ---

int32_t Model3DLayerMaterial::RenderContent(const std::shared_ptr<Canvas>& destination,
                                            const std::shared_ptr<TriangleList>& firstList,
                                            const std::shared_ptr<Camera>& camera, Renderer& renderer,
                                            int32_t quality, float pixelAspect, const LightDataMap& groupRecord,
                                            RenderLookupTables& lookup) {
  const RendererSettings& settings = renderer.Settings();
  // In a cube-face pass, a list whose layer receives planar reflections draws nothing and reports
  // 0. This check runs before the null-list check, so a null list in that pass still reaches the
  // throw.
  if (settings.RenderPass() == RenderPass_CubeFace && firstList) {
    for (const auto& receiver : renderer.PlanarReflectionReceivers())
      if (receiver && receiver->LayerID() == firstList->LayerID()) return 0;
  }
  if (!firstList) throw std::invalid_argument("Model3DLayerMaterial::RenderContent: no model list");
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  Model3DRenderer& models = ModelRendererOf(renderer);
  const Matrix4 layerMatrix = firstList->Geometry().LayerMatrix();
  // The size is reset for the layer matrix before the canvases are sized. UpdateEffectChainSizes
  // runs with the same matrix at the end.
  ResetToOriginalSize(renderer, layerMatrix);
  const int32_t bits = surface.BitsPerChannel();
  // Quality 3 drops to 2 when the surface is half-float or float and the renderer cannot
  // multisample that depth.
  if (quality == 3 && ((bits == BitsPerChannel_HalfFloat && !renderer.SupportsHalfFloatMultisample()) ||
                       (bits == BitsPerChannel_Float && !renderer.SupportsFloatMultisample())))
    quality = 2;
  const bool multisample = quality == 3;

  const std::shared_ptr<Camera> drawCamera = camera ? camera : defaultCamera_;
  models.PrepareEnvironmentMaps(layerFrame_, renderer, quality, RenderGroups(), drawCamera, lookup.reflectionMaps.get(),
                                *firstList);
  // A return of 2 means the render was aborted. Abort checks recur between the later steps.
  if (renderer.IsRenderAborted()) return 2;

  const uint32_t w = destination ? destination->Width() : static_cast<uint32_t>(width_);
  const uint32_t h = destination ? destination->Height() : static_cast<uint32_t>(height_);
  const bool motionBlur = firstList->Options().motionBlur != 0 && renderer.MotionBlur()->IsEnabled() &&
                          settings.viewMode == ViewMode_CompositionCamera;

  std::shared_ptr<Canvas> halfFloatCanvas;
  // A depth layer gets an exact canvas at the camera's size. Other layers are limited to the
  // settings' maximum width and height.
  const bool depthLayer = !firstList->DepthLayerID().IsNull();
  if (depthLayer) {
    surface.PrepareExactCanvas(false, w, h, static_cast<int32_t>(drawCamera->Width()),
                               static_cast<int32_t>(drawCamera->Height()), renderer.GetResourceManager(), quality);
  } else {
    const auto lw = static_cast<uint32_t>(std::min<int64_t>(w, settings.MaxWidth()));
    const auto lh = static_cast<uint32_t>(std::min<int64_t>(h, settings.MaxHeight()));
    if (motionBlur && surface.BackCanvas()->Texture()->internalFormat == GL_RGBA) {
      auto texture = renderer.GetResourcePool()->GetTexture(static_cast<int32_t>(lw), static_cast<int32_t>(lh),
                                                            GL_RGBA16F, SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                            nullptr);
      if (!texture) throw std::runtime_error("RenderContent: no half-float canvas");
      halfFloatCanvas = std::make_shared<Canvas>(std::move(texture));
      halfFloatCanvas->SetSize(surface.BackCanvas()->Width(), surface.BackCanvas()->Height(), quality);
      surface.AttachCanvas(halfFloatCanvas);
    } else {
      surface.PrepareCanvasLike(false, lw, lh, static_cast<int32_t>(lw), static_cast<int32_t>(lh),
                                renderer.GetResourceManager(), quality);
    }
  }
  // The 8-bit back canvas returns on every exit.
  auto putBackHalfFloat = [&] {
    if (halfFloatCanvas) {
      surface.AttachCanvas(halfFloatCanvas);
      halfFloatCanvas.reset();
    }
  };
  if (renderer.IsRenderAborted()) {
    putBackHalfFloat();
    return 2;
  }

  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  const auto& backTexture = surface.BackCanvas()->Texture();
  // A multisample colour renderbuffer is only requested at quality 3, in a format the renderer can
  // multisample.
  if (multisample)
    renderBuffer = renderer.GetRenderBuffer(static_cast<uint32_t>(settings.renderBufferSampleMode),
                                            MultisampleFormat(renderer, surface.ActiveCanvas()->Texture()->internalFormat),
                                            backTexture->width, backTexture->height, SizeMode_Exact);

  std::shared_ptr<Canvas> depthCanvas;
  // Depth of field needs a depth canvas. If the pool returns no texture, depthCanvas stays null
  // and the lens step later is skipped.
  if (camera && camera->HasDepthOfField() && settings.BoolOption3()) {
    auto texture = renderer.GetResourcePool()->GetTexture(backTexture->width, backTexture->height,
                                                          GL_DEPTH_COMPONENT32F, SizeMode_Exact, GL_DEPTH_COMPONENT,
                                                          GL_UNSIGNED_BYTE, 0, nullptr);
    if (texture) {
      depthCanvas = std::make_shared<Canvas>(std::move(texture));
      depthCanvas->SetSize(w, h, quality);
    }
    glActiveTexture(GL_TEXTURE0);
    surface.ActiveCanvas()->BindTexture();
  }

  MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  // When no camera was given, the samples are re-pointed at the default camera, as in RenderDepth.
  if (!camera) samples = SamplesWithCamera(samples, drawCamera);
  const auto frustum = drawCamera->Frustum();
  // The planes are kept before FitClipPlanes changes them. Without a frustum, defaults of 1 and
  // 100000 are restored.
  const float keptNear = frustum ? frustum->Near() : 1.0f;
  const float keptFar = frustum ? frustum->Far() : 100000.0f;
  // The camera is the composition's: its clip planes are put back on every
  // exit, an abort or a failure included.
  struct ClipPlaneGuard {
    Camera& camera;
    float nearDistance;
    float farDistance;
    ~ClipPlaneGuard() { camera.SetClipPlanes(nearDistance, farDistance); }
  } guard{*drawCamera, keptNear, keptFar};
  if (renderer.IsRenderAborted()) {
    putBackHalfFloat();
    return 2;
  }

  RenderModel3DPasses(*this, renderer);
  if (renderer.IsRenderAborted()) {
    putBackHalfFloat();
    return 2;
  }
  // Clip planes are fitted only for a non-depth layer whose list option flag is 0.
  if (!depthLayer && firstList->OptionFlag() == 0) FitClipPlanes(*drawCamera);
  if (destination) destination->SetSize(w, h, quality);
  surface.BackCanvas()->SetSize(w, h, quality);

  std::vector<std::shared_ptr<HalfPlane>> halfPlanes;
  // Only an unrolled layer clips by its list's half-planes.
  if (LayerDimensionOf(layer_) == project::DimensionUnrolled)
    halfPlanes.assign(firstList->HalfPlanes().begin(), firstList->HalfPlanes().end());

  const auto& properties = firstList->ExtraData();
  bool lightPassesRan = false;
  int32_t firstMainLight = 0;
  std::shared_ptr<Canvas> lightCanvas;
  // Extra light passes run only when the list's material needs lighting, at least one of the two
  // light options is set, and the list is 3D or a model.
  if (properties && properties->NeedsLighting() && (settings.BoolOption4() || settings.BoolOption5()) &&
      (firstList->Type() == TriangleListType_3D || firstList->Type() == TriangleListType_Model3D)) {
    try {
      RenderLightPasses(renderer, firstList, drawCamera, samples,
                        motionBlur ? std::vector<std::shared_ptr<HalfPlane>>() : halfPlanes, groupRecord, quality,
                        destination, firstMainLight, lightCanvas);
    } catch (...) {
      putBackHalfFloat();
      throw;
    }
    lightPassesRan = true;
  }
  if (renderer.IsRenderAborted()) {
    putBackHalfFloat();
    return 2;
  }

  Model3DRenderInputs in;
  in.mode = 0;
  in.camera = drawCamera;
  in.cameraSamples = samples;
  in.list = firstList;
  in.groups = RenderGroups();
  if (!motionBlur) in.clipPlanes = halfPlanes;
  in.lights = groupRecord;
  // The main draw takes the lights the passes left; without light passes
  // it draws unlit.
  in.firstLight = lightPassesRan ? firstMainLight : 0;
  // Continuing the earlier example, 20 lights give a main draw over lights 16..19. Without light
  // passes, the range 0..-1 is empty.
  in.lastLight = lightPassesRan ? static_cast<int32_t>(groupRecord.lights.size()) - 1 : -1;
  in.lightTexture = lightCanvas ? lightCanvas->Texture() : nullptr;
  in.flagA = settings.BoolOption4() ? 1 : 0;
  in.flagB = settings.BoolOption5() ? 1 : 0;
  in.depthMaps = lookup.depthMaps.get();
  in.depthOfFieldCanvas = depthCanvas;
  in.quality = quality;
  in.sampleCount = static_cast<int32_t>(firstList->SampleMatrices().size());

  surface.BackCanvas()->SetSize(w, h, quality);
  if (multisample && renderBuffer) surface.BeginMultisample(renderBuffer);
  surface.DrawQuad(state);
  // The draw size is the back canvas's pixel size after SetSize, not the logical w and h.
  in.width = static_cast<int32_t>(surface.BackCanvas()->PixelWidth());
  in.height = static_cast<int32_t>(surface.BackCanvas()->PixelHeight());
  glViewport(0, 0, in.width, in.height);
  if (lightCanvas) {
    // The light-pass result goes to texture unit 1 for the main draw, and unit 1 is unbound
    // afterwards.
    glActiveTexture(GL_TEXTURE1);
    lightCanvas->BindTexture();
    glActiveTexture(GL_TEXTURE0);
  }
  int32_t result = 0;
  try {
    result = models.Render(renderer, in);
  } catch (...) {
    if (multisample && renderBuffer) surface.ResolveMultisample();
    putBackHalfFloat();
    throw;
  }
  if (lightCanvas) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }

  // Masks are placed before the multisample resolve and the half-float copy.
  PlaceMasks(static_cast<int32_t>(w), static_cast<int32_t>(h), *firstList, *drawCamera, pixelAspect,
             *surface.BackCanvas());
  if (multisample && renderBuffer) surface.ResolveMultisample();
  if (halfFloatCanvas) {
    // The half-float result goes into the 8-bit canvas it stood in for.
    auto halfFloat = halfFloatCanvas;
    surface.AttachCanvas(halfFloatCanvas);
    halfFloatCanvas.reset();
    surface.Unbind(false);
    surface.BackCanvas()->CopyFromCanvas(*halfFloat, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(),
                                         quality);
    surface.Bind();
  }
  SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  surface.BackCanvas()->SetSize(w, h, quality);
  glFlush();

  // Depth of field runs only after a successful draw, when the camera has it, option 3 is on, a
  // depth canvas exists and the renderer has a depth-of-field renderer.
  if (result == 0 && camera && camera->HasDepthOfField() && settings.BoolOption3() && depthCanvas &&
      renderer.DepthOfField()) {
    auto lensCamera = MakeMaterialCamera(width_, height_, 1.0f);
    // The lens camera is built at the layer size with its frustum at the origin; the depth of
    // field itself is rendered with the draw camera.
    lensCamera->Frustum()->SetPosition(Point3{0.0f, 0.0f, 0.0f});
    auto texture = renderer.GetResourcePool()->GetTexture(backTexture->width, backTexture->height, GL_RGBA,
                                                          SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    if (texture) {
      auto lensCanvas = std::make_shared<Canvas>(std::move(texture));
      lensCanvas->SetSize(w, h, quality);
      surface.AttachCanvas(lensCanvas);
      renderer.DepthOfField()->RenderModel(renderer, surface, quality, *renderer.GetResourcePool(), lensCanvas,
                                           depthCanvas, drawCamera);
    }
  }

  // An unrolled layer with motion blur renders its clip planes into a separate canvas. That canvas
  // is multiplied over the picture (DST_COLOR, ZERO), and the blend function is reset to ONE, ONE
  // afterwards.
  if (result == 0 && LayerDimensionOf(layer_) == project::DimensionUnrolled && motionBlur) {
    auto texture = renderer.GetResourcePool()->GetTexture(backTexture->width, backTexture->height, GL_RGBA,
                                                          SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    if (texture) {
      auto clipCanvas = std::make_shared<Canvas>(std::move(texture));
      clipCanvas->SetSize(w, h, quality);
      surface.AttachCanvas(clipCanvas);
      models.RenderClipPlanePass(renderer, drawCamera, samples, in.sampleCount, RenderGroups(), halfPlanes);
      surface.AttachCanvas(clipCanvas);
      glEnable(GL_BLEND);
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      surface.SwapWithCanvas(clipCanvas);
      surface.DrawQuad(state);
      surface.SwapWithCanvas(clipCanvas);
      glBlendFunc(GL_ONE, GL_ONE);
      glDisable(GL_BLEND);
    }
  }

  // After the canvases are swapped, the pixel aspect and the effect-chain sizes are updated even
  // when the draw failed or was aborted.
  surface.SwapCanvases();
  SetPixelAspect(pixelAspect);
  UpdateEffectChainSizes(renderer, layerMatrix);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GLCheckRuntimeErrors();
  // Material maps are cleared only after a successful, unaborted render. Any other result reports
  // 2.
  if (result != 0 || renderer.IsRenderAborted()) return 2;
  models.ClearMaterialMaps();
  return 0;
}

// --- Drawing into the composition ---

void Model3DLayerMaterial::ClipToLayerPlanes(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                             const TriangleListVector& lists, int32_t first, int32_t last,
                                             int32_t quality) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  // An override canvas, if any, is unbound from unit 0, cleared and swapped back into the surface.
  auto dropOverride = [&] {
    if (surface.OverrideCanvas()) {
      glActiveTexture(GL_TEXTURE0);
      surface.OverrideCanvas()->UnbindTexture();
      CanvasPtr override = surface.OverrideCanvas();
      surface.ClearOverrideCanvas();
      surface.SwapWithCanvas(override);
    }
  };
  // Layers other than plane 3D skip clipping: the override is dropped and the canvases are
  // swapped.
  if (LayerDimensionOf(layer_) != project::DimensionPlane3D) {
    dropOverride();
    surface.SwapCanvases();
    return;
  }
  std::vector<std::shared_ptr<HalfPlane>> planes;
  // Half-planes are gathered from lists first through last. A negative first starts at 0, indices
  // past the vector are ignored, and null lists are skipped.
  for (int32_t i = std::max(first, 0); i <= last && static_cast<size_t>(i) < lists.size(); ++i)
    if (lists[static_cast<size_t>(i)])
      planes.insert(planes.end(), lists[static_cast<size_t>(i)]->HalfPlanes().begin(),
                    lists[static_cast<size_t>(i)]->HalfPlanes().end());
  // The clip window trims the gathered planes first.
  if (clipWindow_) clipWindow_->ClipEdges(planes);
  // With no planes left, the override and the canvases are left as they are.
  if (planes.empty()) return;
  dropOverride();
  ClipPictureToHalfPlanes(renderer, surface, camera, lists, first, last, planes, quality);
}

void Model3DLayerMaterial::Draw3D(int32_t, int32_t, const std::shared_ptr<Canvas>& destination, int32_t,
                                  const TriangleListVector& lists, int32_t first, int32_t last,
                                  const std::shared_ptr<Camera>& camera, int32_t, Renderer& renderer, int32_t quality,
                                  const LayerGroupRecords&, RenderLookupTables&, const RenderBufferPtr& renderBuffer,
                                  const std::shared_ptr<DepthTest>&, float pixelAspect, bool) {
  if (renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ClipToLayerPlanes(renderer, camera, lists, first, last, quality);
  surface.SwapCanvases();
  surface.DrawQuad(*renderer.ShaderStateRef());
  // A first index outside the lists, or a null list there, ends the draw after clipping and the
  // quad, before the layer quad is drawn.
  if (first < 0 || static_cast<size_t>(first) >= lists.size() || !lists[static_cast<size_t>(first)]) return;
  const auto& list = lists[static_cast<size_t>(first)];
  // An unrolled layer is drawn with texture-env mode 0. Other layers are drawn with their list's
  // own mode.
  std::shared_ptr<TextureEnvMode> mode =
      LayerDimensionOf(layer_) == project::DimensionUnrolled ? TextureEnvMode::Create(0) : list->TextureMode();
  DrawLayerQuad(destination, list, mode, static_cast<uint32_t>(blendMode_), renderer, quality, pixelAspect,
                renderBuffer, false);
  ResizeToCompositionInReflectionPass(*this, renderer, composition_, lists, first);
}

void Model3DLayerMaterial::DrawPrimitive(int32_t width, int32_t height, int32_t shiftLeft, int32_t shiftBottom,
                                         const std::shared_ptr<Canvas>&, int32_t, const TriangleListVector& lists,
                                         int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
                                         Renderer& renderer, int32_t quality, float, const LayerGroupRecords&,
                                         RenderLookupTables&, const RenderBufferPtr&,
                                         const std::shared_ptr<Canvas>& target) {
  if (renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  // A given target is attached before the shifted picture is drawn, and again after clipping.
  if (target) surface.AttachCanvas(target);
  surface.DrawQuad(state);
  DrawLayerPictureShifted(surface, state, width, height, shiftLeft, shiftBottom, quality);
  surface.SwapCanvases();
  ClipToLayerPlanes(renderer, camera, lists, first, last, quality);
  if (target) surface.AttachCanvas(target);
  ResizeToCompositionInReflectionPass(*this, renderer, composition_, lists, first);
}

// A flat layer's plane lies in the composition's pixels, where its picture
// is drawn flat: its masks follow that plane, not the camera's view of it.
bool Model3DLayerMaterial::DrawnFlat() const { return LayerDimensionOf(layer_) == project::DimensionFlat; }

void Model3DLayerMaterial::PlaceMasks(int32_t width, int32_t height, const TriangleList& list, const Camera& camera,
                                      float pixelAspect, const Canvas& target) {
  // Without masks nothing is placed.
  if (!masks_) return;
  const Matrix4& placement = list.Geometry().PlacementMatrix();
  // A flat layer's masks use a pixel orthographic matrix over the target's pixel size. Other
  // layers use the camera's projection and view. Both apply the list's placement matrix.
  if (DrawnFlat()) {
    // The viewport it sets is the one the model was drawn with.
    TransformMasks(width, height,
                   zytl::gl::PixelOrthoMatrix(width, height, static_cast<int32_t>(target.PixelWidth()),
                                              static_cast<int32_t>(target.PixelHeight()), pixelAspect) *
                       placement);
  } else {
    TransformMasks(width, height, camera.ProjectionMatrix() * camera.ViewMatrix() * placement);
  }
}

void Model3DLayerMaterial::FinishContent(const std::shared_ptr<TriangleList>& firstList,
                                         const std::shared_ptr<Camera>& camera, float pixelAspect,
                                         Renderer& renderer) {
  // The default camera stands in when none is given, the same as in RenderContent.
  RenderMasksAtOriginalSize(firstList, camera ? camera : defaultCamera_, pixelAspect, renderer, DrawnFlat());
}

}  // namespace kavo::lumo::lib
