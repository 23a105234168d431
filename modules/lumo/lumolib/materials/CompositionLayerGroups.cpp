// The layer groups of one composition frame, drawn run by run: where a run
// ends, the picture of its layer, the shadow maps that apply, the target it
// is drawn into and the draw itself.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

// Index of the table program that RenderRun uses to copy the composition so far into the
// multisample buffer before a run blends over it.
constexpr int32_t kRunCopyProgram = 3;

// A list without a material gives -1, so it never equals any MaterialKind it is compared with.
int32_t RunMaterialKindOf(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

// A Model3D material on either a Model3D list or a polygon (kind 1) list. FindLayerRunEnd uses
// this to set hasModel, and RenderLayerGroups tests the same thing as modelRun.
bool RunListIsModelLike(const TriangleList& list) {
  return RunMaterialKindOf(list) == MaterialKind_Model3D &&
         (list.Type() == TriangleListType_Model3D || list.Kind() == 1);
}

// Only a 3D list of kind 0 whose extra data asks for shadows counts. FindLayerRunEnd ends a run
// where a receiver with a different layer ID appears.
bool RunListIsShadowReceiver(const TriangleList& list) {
  return list.Type() == TriangleListType_3D && list.Kind() == 0 && list.ExtraData() &&
         list.ExtraData()->receiveShadows;
}

// Checks only the flag, unlike RunListIsShadowReceiver; the caller tests the list type itself.
bool RunListReceivesShadows(const TriangleList& list) { return list.ExtraData() && list.ExtraData()->receiveShadows; }

// Decides whether the planar reflection pass is put back after a nested composition has been drawn
// under the normal pass.
bool RunListCastsReflections(const TriangleList& list) { return list.ExtraData() && list.ExtraData()->castReflections; }

// A null material, or a blend mode the set throws out_of_range for, counts as not in place.
// FindLayerRunEnd then gives a run of one list, unless the head is a Model3D list.
bool RunInPlaceEntry(const BlendProgramSet& set, const AbstractMaterial* material) {
  if (!material) return false;
  try {
    return set.IsInPlace(kBlendProgramGroupQuads, material->BlendMode());
  } catch (const std::out_of_range&) {
    return false;
  }
}

// Polygon lists (kind 1) use the polygon set and all others the quad set. A renderer without the
// set throws instead of dereferencing null.
const BlendProgramSet& RunProgramSetFor(const Renderer& renderer, const TriangleList& list) {
  const auto& set = list.Kind() == 1 ? renderer.PolygonBlendPrograms() : renderer.QuadBlendPrograms();
  if (!set) throw std::logic_error("The renderer has no blend programs to draw a composition with");
  return *set;
}

bool RunIsFloatFormat(uint32_t format, uint32_t which) { return format == which; }

// Puts a layer's own texture modes back after it was drawn as the
// placeholder: the lists are reused for later frames, where the layer may
// render again.
class TextureModeRestore {
 public:
  // Every non-null list in first..last gets the same transparent-black mode object. Each list's
  // previous mode is kept with a shared pointer to the list, so the list stays alive until Restore
  // hands the mode back.
  void Replace(const TriangleListVector& group, int32_t first, int32_t last) {
    const auto transparent = std::make_shared<TextureEnvMode>();
    TextureEnvMode::Construct(*transparent, 3, kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false), 0.0f);
    for (int32_t j = first; j <= last; ++j) {
      const auto& list = group[static_cast<size_t>(j)];
      if (!list) continue;
      saved_.emplace_back(list, list->TextureMode());
      list->SetTextureEnvMode(transparent);
    }
  }
  // Moves each saved mode back and then empties the store. This lets the destructor run after an
  // explicit call and do nothing more.
  void Restore() {
    for (auto& [list, mode] : saved_) list->SetTextureEnvMode(std::move(mode));
    saved_.clear();
  }
  // Restores on every way out of the run, including the breaks taken when the renderer is
  // cancelled.
  ~TextureModeRestore() { Restore(); }

 private:
  std::vector<std::pair<std::shared_ptr<TriangleList>, std::shared_ptr<TextureEnvMode>>> saved_;
};

// Deregisters the frame's depth map on every way out of the loop.
class DepthMapRegistration {
 public:
  // With a null manager, Register and the destructor do nothing.
  explicit DepthMapRegistration(const std::shared_ptr<ResourceManager>& manager) : manager_(manager) {}
  // The destructor deregisters whatever pointer was given last. A null map registers nothing.
  void Register(DepthMap* map) {
    map_ = map;
    if (manager_ && map_) manager_->RegisterCache(map_);
  }
  ~DepthMapRegistration() {
    if (manager_ && map_) manager_->DeregisterCache(map_, true);
  }

 private:
  std::shared_ptr<ResourceManager> manager_;
  DepthMap* map_ = nullptr;
};

// A run of one plain solid layer drawn as its colour straight into the
// frame. Its picture would be that one colour, composited texel for pixel
// (flat, placed on whole pixels at its own size, no masks, effects, motion
// blur or lens), so the fill gives the composite's pixels without the
// picture's canvas, its clears and the canvas-cache copy that the cache
// option would drop unread.
struct SolidFill {
  // The material's blend mode; DrawFlatColour draws with it.
  int32_t mode = 0;
  // The layer colour after 8-bit rounding and the vertex tint. DrawSolidFill passes it to the
  // blend programs.
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> vertices;  // (x, y, r, g, b, a) per vertex
  // Vertex count of the emitted triangles, always 6 for a planned fill.
  int count = 0;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // the rectangle, in frame units
};

// False, with nothing changed, for any run the fill would not draw alike.
// `picturesEightBit`: whether the canvas the run would draw its picture into
// is 8-bit.
bool PlanSolidFill(Renderer& renderer, const TriangleList& head, AbstractMaterial& material, int32_t width,
                   int32_t height, float pixelAspect, bool picturesEightBit, SolidFill& fill) {
  // Only a SolidLayerMaterial on a flat kind-0 list without motion blur can be filled.
  auto* solid = dynamic_cast<SolidLayerMaterial*>(&material);
  if (!solid || head.Kind() != 0 || head.Type() != TriangleListType_Flat || head.Options().motionBlur != 0) return false;
  // A kept canvas, a cache mode, effects or sampled masks all change the picture beyond its
  // colour, so the run takes the picture's way.
  if (material.KeptCanvas() || material.CacheMode() != 0 || !material.Effects().empty() ||
      (material.Masks() && material.Masks()->SampleCount() != 0))
    return false;
  // Sizes after an empty chain are the layer's own.
  for (const auto& size : material.PostFilterSizes())
    if (!size || size->Width != material.Width() || size->Height != material.Height() || size->GrowLeft != 0 ||
        size->GrowRight != 0 || size->GrowBottom != 0 || size->GrowTop != 0)
      return false;
  // Needs the cache option, the normal render pass and a layer ID; any other setting keeps the
  // picture's way.
  const RendererSettings& settings = renderer.Settings();
  if (!settings.cacheOption || settings.RenderPass() != RenderPass_Normal || head.LayerID().IsNull()) return false;
  // The quad set must be able to draw this blend mode as a flat colour.
  const std::shared_ptr<BlendProgramSet>& set = renderer.QuadBlendPrograms();
  const int32_t mode = material.BlendMode();
  if (!set || !set->DrawsFlatColour(mode)) return false;
  if (pixelAspect != 1.0f) return false;

  // A list without its own texture mode is emitted with mode 0.
  const std::shared_ptr<TextureEnvMode> textureMode =
      head.TextureMode() ? head.TextureMode() : TextureEnvMode::Create(0);
  std::vector<float> emitted;
  emitted.reserve(66);
  // As this function reads the output, each vertex takes 10 floats: x and y at 0 and 1, a mode
  // word at 4 and a tint at 6 to 9.
  const int count = head.Geometry().EmitQuadTriangles(settings.linearColor, renderer.IsMultiThreaded(), width, height,
                                                      1.0f, 1.0f, emitted, material.Width(), material.Height(),
                                                      textureMode.get());
  // Two whole triangles of an upright rectangle of the layer's size on
  // whole pixels: anything else (turned, scaled, cut by the frame) samples
  // the picture off its texel centres and takes the picture's way.
  if (count != 6 || emitted.size() < 60) return false;
  // The smallest x and y over the six vertices give the rectangle's corner. The far corner is that
  // point plus the layer's size. Example: a 100-wide layer with vertices at x 10 and 110 gives x0
  // 10 and x1 110.
  float x0 = emitted[0], y0 = emitted[1];
  for (int i = 0; i < count; ++i) {
    x0 = std::min(x0, emitted[static_cast<size_t>(i) * 10]);
    y0 = std::min(y0, emitted[static_cast<size_t>(i) * 10 + 1]);
  }
  const float x1 = x0 + static_cast<float>(material.Width());
  const float y1 = y0 + static_cast<float>(material.Height());
  // A fractional corner means the picture would not land on whole pixels.
  if (std::round(x0) != x0 || std::round(y0) != y0) return false;
  // Every vertex must sit on x0 or x1 and on y0 or y1. A scaled or turned quad puts some vertex
  // elsewhere, for example at x 120 where x1 is 110.
  for (int i = 0; i < count; ++i) {
    const float x = emitted[static_cast<size_t>(i) * 10];
    const float y = emitted[static_cast<size_t>(i) * 10 + 1];
    if ((x != x0 && x != x1) || (y != y0 && y != y1)) return false;
  }

  // The picture's texel (8-bit when the pictures are), then the source the
  // blend programs make of it with the vertex's texture mode.
  float colour[4];
  solid->FillColour(renderer, colour);
  // Clamps to 0..1 and rounds to the nearest 8-bit step, as an 8-bit texel would hold it. Example:
  // 0.5 gives round(127.5) = 128, then 128/255, about 0.50196.
  if (picturesEightBit)
    for (float& c : colour) c = std::round(std::min(1.0f, std::max(0.0f, c)) * 255.0f) / 255.0f;
  // The float slot is read as raw bits. A nonzero word means the texture mode tints: rgb is
  // multiplied by the tint's rgb and alpha, and alpha by the tint's alpha. Example: white with
  // tint (1, 0.5, 1, 0.5) becomes (0.5, 0.25, 0.5, 0.5).
  int32_t modeWord = 0;
  std::memcpy(&modeWord, &emitted[4], sizeof modeWord);
  if (modeWord != 0) {
    const float* tint = &emitted[6];
    for (int k = 0; k < 3; ++k) colour[k] *= tint[k] * tint[3];
    colour[3] *= tint[3];
  }
  // `fill` is written only after every check has passed, which is what keeps the false returns
  // free of changes.
  fill.mode = mode;
  std::copy(colour, colour + 4, fill.colour);
  fill.count = count;
  fill.x0 = x0;
  fill.y0 = y0;
  fill.x1 = x1;
  fill.y1 = y1;
  fill.vertices.clear();
  fill.vertices.reserve(static_cast<size_t>(count) * 6);
  // Every vertex gets the one colour worked out from the first vertex's mode word and tint.
  for (int i = 0; i < count; ++i) {
    fill.vertices.push_back(emitted[static_cast<size_t>(i) * 10]);
    fill.vertices.push_back(emitted[static_cast<size_t>(i) * 10 + 1]);
    fill.vertices.insert(fill.vertices.end(), colour, colour + 4);
  }
  return true;
}

// Whether `fill`, drawn into the cleared `target` of a `width` x `height`
// frame, writes every texel of its texture with its colour: an opaque
// normal fill over the whole of an 8-bit texture the frame's pixels fill
// exactly. Transparent black over which it is the colour itself, so one
// clear to that colour writes the same texels as the clear and the fill.
bool FillIsWholeFrameClear(const SolidFill& fill, const Canvas& target, int32_t width, int32_t height) {
  // All conditions must hold. Example: a 1920 x 1080 frame with a fill from (0, 0) to (1920,
  // 1080), alpha 1, on a GL_RGBA texture of exactly 1920 x 1080 passes. A larger pooled texture
  // fails, because the clear would also write texels outside the frame.
  const auto& texture = target.Texture();
  return fill.mode == 0 && fill.colour[3] >= 1.0f && texture && texture->InternalFormat() == GL_RGBA &&
         fill.x0 == 0.0f && fill.y0 == 0.0f && fill.x1 == static_cast<float>(width) &&
         fill.y1 == static_cast<float>(height) && target.PixelWidth() == static_cast<uint32_t>(texture->Width()) &&
         target.PixelHeight() == static_cast<uint32_t>(texture->Height());
}

// The back texture whole, to `colour`.
void ClearBackTo(CanvasSurface& surface, const float (&colour)[4]) {
  // The scissor is widened to the whole texture so that the clear reaches every texel, whatever
  // the earlier scissor was.
  const zytl::gl::ZyTexture& texture = *surface.BackCanvas()->Texture();
  GLfloat saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  GLint box[4] = {0, 0, 0, 0};
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  // The clear colour, scissor box, write mask and scissor enable are saved here and put back after
  // the clear, so the caller's GL state is left as it was.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glScissor(0, 0, texture.Width(), texture.Height());
  glEnable(GL_SCISSOR_TEST);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  glClearColor(saved[0], saved[1], saved[2], saved[3]);
  zytl::gl::GLCheckRuntimeErrors();
}

// Draws a planned fill into the frame picture, the surface's back canvas;
// with `filled` the frame already holds it (the opening clear wrote it) and
// only its sizes are set as the draw leaves them.
void DrawSolidFill(Renderer& renderer, const SolidFill& fill, int32_t width, int32_t height, int32_t quality,
                   float pixelAspect, bool filled) {
  // The back canvas is sized to the frame even when `filled` is set, because later runs and the
  // end of RenderLayerGroups read that size.
  CanvasSurface& surface = *renderer.Surface();
  surface.Bind();
  Canvas& target = *surface.BackCanvas();
  target.SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  // The opening clear already wrote the fill's texels, so drawing again would change nothing.
  if (filled) return;
  // Maps the frame's units onto the canvas's pixel size, so the fill's frame-unit vertices land on
  // the matching pixels.
  const Matrix4 projection =
      zytl::gl::PixelOrthoMatrix(width, height, static_cast<int32_t>(target.pixelWidth),
                                 static_cast<int32_t>(target.pixelHeight), pixelAspect);
  renderer.QuadBlendPrograms()->DrawFlatColour(renderer, projection, fill.vertices.data(), fill.count, GL_TRIANGLES,
                                               fill.colour, fill.mode);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace

// Buckets a light count for SelectLitProgram. Counts below 1 give 0, 1 and 2 stay as they are, 3–4
// give 3, 5–8 give 4, 9–12 give 5 and anything above gives 6. Example: 7 lights give class 4.
int32_t LayerRunLightClass(int64_t lightCount) {
  if (lightCount < 1) return 0;
  if (lightCount <= 2) return static_cast<int32_t>(lightCount);
  if (lightCount <= 4) return 3;
  if (lightCount <= 8) return 4;
  if (lightCount <= 12) return 5;
  return 6;
}

// Compares identity only: two material objects with equal settings still count as different and
// split a run.
bool IsSameMaterial(const AbstractMaterial* a, const AbstractMaterial* b) { return a == b; }

// Returns the index of the last list in the run that starts at `first`, and sets `hasModel` when a
// model-like list falls inside the scan.
int32_t FindLayerRunEnd(const Renderer& renderer, int64_t lightCount, const BlendProgramSet& set,
                        const TriangleListVector& group, int32_t first, bool& hasModel) {
  const int32_t size = static_cast<int32_t>(group.size());
  // An out-of-range or null head is returned as a run of its own.
  if (first < 0 || first >= size || !group[static_cast<size_t>(first)]) return first;
  const TriangleList& head = *group[static_cast<size_t>(first)];
  const AbstractMaterial* material = head.Material().get();
  // A head whose blend mode is not drawn in place, and which is not a Model3D list, always forms a
  // one-list run.
  if (!RunInPlaceEntry(set, material) && head.Type() != TriangleListType_Model3D) return first;

  const int32_t lightClass = LayerRunLightClass(lightCount);
  hasModel = RunListIsModelLike(head);
  // The first shadow receiver fixes the layer ID. A later receiver with another ID starts a new
  // run, so every run holds at most one receiving layer.
  zytl::ZyID receiverID = RunListIsShadowReceiver(head) ? head.LayerID() : zytl::ZyID();
  // When the head is a model or a polygon list, other model or polygon lists may join it despite
  // differing material or kind.
  const bool headModelOrPolygon =
      (RunMaterialKindOf(head) == MaterialKind_Model3D && head.Type() == TriangleListType_Model3D) || head.Kind() == 1;
  // A negative interval would end the run before it starts: it counts as 0.
  const int64_t interval = std::max<int64_t>(renderer.FlushInterval(), 0);
  // Without a model, a run spans at most interval + 1 lists. With one, the cap is size - 1, which
  // never binds. Example: interval 2, first 0 and an end found at j 10 give min(2, 9), so last is
  // 2.
  auto cap = [&]() -> int64_t { return hasModel ? size - 1 : interval; };

  for (int32_t j = first + 1; j < size; ++j) {
    const TriangleList* previous = group[static_cast<size_t>(j - 1)].get();
    const TriangleList* list = group[static_cast<size_t>(j)].get();
    // A null list ends the run just before it.
    if (!list) return first + static_cast<int32_t>(std::min<int64_t>(cap(), j - first - 1));
    // Each list is checked as the previous of the next one, so list j is only checked on the next
    // pass. The last list is covered after the loop.
    if (!hasModel && previous) hasModel = RunListIsModelLike(*previous);
    if (RunListIsShadowReceiver(*list) && receiverID.IsNull()) receiverID = list->LayerID();
    const bool both =
        headModelOrPolygon &&
        ((RunMaterialKindOf(*list) == MaterialKind_Model3D && list->Type() == TriangleListType_Model3D) ||
         list->Kind() == 1);
    // The run ends on any of these: a different material, unless both lists are model or polygon
    // lists; a receiver of another layer; a change of kind; a polygon head whose lit program, as
    // SelectLitProgram reports it, falls below the light count; or a change of motion blur
    // setting.
    const bool ends =
        (!IsSameMaterial(material, list->Material().get()) && !both) ||
        (RunListIsShadowReceiver(*list) && list->LayerID() != receiverID) || (head.Kind() != list->Kind() && !both) ||
        (head.Kind() == 1 && !both && material &&
         set.SelectLitProgram(lightClass, material->BlendMode()) < lightCount) ||
        head.Options().motionBlur != list->Options().motionBlur;
    if (ends) return first + static_cast<int32_t>(std::min<int64_t>(cap(), j - first - 1));
  }
  // The group's last list never served as a previous inside the loop.
  if (!hasModel && group.back()) hasModel = RunListIsModelLike(*group.back());
  // A polygon head with a Model3D material takes the rest of the group, ignoring the cap.
  if (head.Kind() == 1 && RunMaterialKindOf(head) == MaterialKind_Model3D) return size - 1;
  // No ending was found, so the run reaches the end of the group, subject to the cap.
  return first + static_cast<int32_t>(std::min<int64_t>(cap(), size - 1 - first));
}

void CompositionLayerMaterial::RenderLayerGroups(const LayerGroups& groups, Renderer& renderer, int32_t quality,
                                                 const std::shared_ptr<Canvas>& frameCanvas,
                                                 const std::shared_ptr<Camera>& camera,
                                                 const std::shared_ptr<Camera>& sceneCamera) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  ResourcePool* pool = renderer.GetResourcePool().get();
  const int32_t width = width_;
  const int32_t height = height_;
  // Negative sizes become 0 for the unsigned canvas sizes. The signed width and height are still
  // passed on as they are.
  const uint32_t w = static_cast<uint32_t>(std::max(width, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height, 0));
  // Texture sizes are capped by the renderer's maximums. Pooled canvases and render buffers are
  // requested at these sizes.
  const int32_t tw = std::min(renderer.Settings().MaxWidth(), width);
  const int32_t th = std::min(renderer.Settings().MaxHeight(), height);
  const auto composition = composition_.lock();
  // If the composition is gone, the layers are drawn with a composition size of 0.
  const int32_t compositionWidth = composition ? width : 0;
  const int32_t compositionHeight = composition ? height : 0;
  const float pixelAspect = static_cast<float>(pixelAspect_);
  // This material is drawn in a layer's place when the layer's own RenderLayerTexture returns 1.
  auto fallback = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_OutsideMedia, std::wstring());

  LayerGroupRecords groupRecords;
  // A group holding only the proxy list, matched by its second name, gets one empty record and so
  // is drawn unlit. Otherwise the records are the scene groups' light maps.
  if (groups.size() == 1 && groups[0].size() == 1 && proxyList_ && groups[0][0] &&
      groups[0][0]->SecondName() == proxyList_->SecondName()) {
    groupRecords.emplace_back();
  } else if (scene_) {
    for (const auto& record : scene_->Groups()) groupRecords.push_back(record.LightMap());
  }
  // Every group gets a record, lit or not.
  if (groupRecords.size() < groups.size()) groupRecords.resize(groups.size());

  const int32_t bits = surface.BitsPerChannel();
  // Multisampling needs quality 3 and, for half-float or float surfaces, renderer support for that
  // format.
  const bool multisampleAllowed = quality == 3 &&
                                  !(bits == BitsPerChannel_HalfFloat && !renderer.SupportsHalfFloatMultisample()) &&
                                  !(bits == BitsPerChannel_Float && !renderer.SupportsFloatMultisample());
  // Accumulation needs the motion blur to be enabled and the composition camera view.
  const bool motionBlurAccumulation =
      renderer.MotionBlur()->IsEnabled() && renderer.Settings().viewMode == ViewMode_CompositionCamera;

  // The composition starts as the cleared back canvas. The frame canvas is
  // the spare the runs swap with it, and every run clears or overwrites the
  // spare before reading it: clearing it here too would be a pass whose
  // result is never seen. Without a lens or an accumulation canvas to set up
  // first, the clear waits for the first run: a bottom layer that fills the
  // whole frame with an opaque colour makes it a clear to that colour.
  const bool clearWithFirstRun =
      !(camera && camera->HasDepthOfField()) && !(motionBlurAccumulation && bits == BitsPerChannel_8);
  bool clearPending = clearWithFirstRun;
  if (!clearWithFirstRun) surface.DrawQuad(state);
  bool firstRunFilled = false;
  // Whether the composition is still nothing but its transparent clear.
  bool compositionClear = false;

  std::shared_ptr<DepthMap> depthMap;
  // Set up before the depth map exists, so that every way out of this method deregisters it.
  DepthMapRegistration depthRegistration(renderer.GetResourceManager());
  if (camera && camera->HasDepthOfField()) {
    // The surface is detached while the depth map is built and its active canvas is attached again
    // afterwards.
    surface.Detach(false);
    depthMap = std::make_shared<DepthMap>(renderer, tw, th, w, h, quality);
    surface.AttachActiveCanvas();
    depthRegistration.Register(depthMap.get());
  }
  CanvasPtr floatCanvas;
  auto makeFloatCanvas = [&] {
    // A pooled half-float canvas of at least tw x th, sized to the frame. The motion blur
    // accumulates in it on an 8-bit surface.
    CanvasPtr made = MakePooledCanvas(pool, tw, th, GL_RGBA16F, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
    made->SetSize(w, h, quality);
    return made;
  };
  if (motionBlurAccumulation && bits == BitsPerChannel_8) {
    floatCanvas = makeFloatCanvas();
    surface.AttachActiveCanvas();
  }
  // A second Canvas on the frame canvas's texture that keeps the frame canvas's settings. A run
  // may give frameCanvas the back canvas's settings; when the textures then coincide, frameView
  // puts the frame canvas's own settings back.
  auto frameView = std::make_shared<Canvas>(frameCanvas->Texture());
  frameCanvas->AssignTo(*frameView);
  int64_t flushCount = 0;
  // A negative interval counts as 0, which flushes after every run.
  const int64_t flushInterval = std::max<int64_t>(renderer.FlushInterval(), 0);

  // Used only while the back canvas is half float on an 8-bit surface. It attaches floatCanvas and
  // calls the back canvas's copy from it with the surface unbound, then binds again. frameCanvas
  // is reset from frameView first when it shares floatCanvas's texture.
  auto demote = [&] {
    surface.AttachCanvas(floatCanvas);
    if (frameCanvas->TextureName() == floatCanvas->TextureName()) frameView->AssignTo(*frameCanvas);
    surface.Unbind(false);
    surface.BackCanvas()->CopyFromCanvas(*floatCanvas, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(),
                                         quality);
    surface.Bind();
  };
  const int32_t renderPass = renderer.Settings().RenderPass();
  AlphaShadowMapTable shadowMaps;
  bool stop = false;

  // A cancellation seen anywhere inside stops all later groups as well.
  for (size_t g = 0; g < groups.size() && !stop; ++g) {
    const TriangleListVector& group = groups[g];
    const int32_t size = static_cast<int32_t>(group.size());
    int32_t first = 0;
    // Each pass draws one run, from first to last, and then moves first to last + 1.
    while (first < size) {
      // Null lists and lists without a material are stepped over one at a time.
      if (!group[static_cast<size_t>(first)]) {
        ++first;
        continue;
      }
      const TriangleList& head = *group[static_cast<size_t>(first)];
      const std::shared_ptr<AbstractMaterial> material = head.Material();
      if (!material) {
        ++first;
        continue;
      }
      bool hasModel = false;
      // The max keeps last at or after first, so first always advances. The light count is the
      // size of the group's record.
      const int32_t last = std::max(
          first, FindLayerRunEnd(renderer, static_cast<int64_t>(groupRecords[g].Size()),
                                 RunProgramSetFor(renderer, head), group, first, hasModel));
      // Settings are applied again before every run, since drawing a layer's picture can change
      // them.
      ApplyRenderSettings(renderer);

      const bool compositionView = renderer.Settings().viewMode == ViewMode_CompositionCamera;
      const bool blurredRun = renderer.MotionBlur()->IsEnabled() && compositionView && head.Options().motionBlur != 0;
      const bool dofMode =
          camera && renderer.Settings().BoolOption3() && camera->HasDepthOfField() && compositionView;
      // Polygon layers go through the lens, except preview particles and models.
      const bool dofLayer = head.Kind() == 1 && material->Kind() != MaterialKind_PreviewParticle &&
                            material->Kind() != MaterialKind_Model3D && dofMode;
      // Only a one-list run without blur, lens, models, multisampling or a kept canvas, at a pixel
      // aspect of 1, is tried as a fill.
      const bool solidCandidate = first == last && !blurredRun && !dofLayer && !dofMode && !hasModel &&
                                  !multisampleAllowed && !material->KeptCanvas() && pixelAspect == 1.0f;
      SolidFill fill;
      const bool solidRun =
          solidCandidate && PlanSolidFill(renderer, head, *material, width, height, pixelAspect,
                                          frameCanvas->Texture()->InternalFormat() == GL_RGBA, fill);
      // The delayed clear is done once, before the first run draws. Example: a bottom layer
      // filling a 1920 x 1080 frame with opaque red becomes one red clear, and DrawSolidFill then
      // only sizes the canvas.
      if (clearPending) {
        clearPending = false;
        // The composition as the run will size it.
        Canvas sized(surface.BackCanvas()->Texture());
        sized.SetSize(w, h, quality);
        if (solidRun && FillIsWholeFrameClear(fill, sized, width, height) && sized.PixelWidth() == w &&
            sized.PixelHeight() == h) {
          ClearBackTo(surface, fill.colour);
          firstRunFilled = true;
        } else {
          // An ordinary clear marks the composition as still transparent, so RenderRun skips
          // copying it into a multisample buffer.
          surface.DrawQuad(state);
          compositionClear = true;
        }
      }

      // Motion blur accumulates in half float on an 8-bit surface.
      if (blurredRun && floatCanvas && surface.BackCanvas()->Texture()->InternalFormat() == GL_RGBA) {
        // floatCanvas can hold an 8-bit texture after the surface swapped canvases; a new
        // half-float one is then made in its place.
        if (floatCanvas->Texture()->InternalFormat() == GL_RGBA) {
          surface.ActiveCanvas()->UnbindTexture();
          floatCanvas = makeFloatCanvas();
          surface.ActiveCanvas()->BindTexture();
        }
        floatCanvas->SetSize(surface.BackCanvas()->Width(), surface.BackCanvas()->Height(), quality);
        surface.AttachCanvas(floatCanvas);
        surface.Unbind(false);
        surface.BackCanvas()->CopyFromCanvas(*floatCanvas, *surface.FrameBuffer(),
                                             *surface.MultisampleFrameBuffer(), quality);
        surface.Bind();
      }
      if (renderer.IsCancelled()) {
        stop = true;
        break;
      }

      // Polygon lists on Model3D-type lists without a kept canvas need their own pictures further
      // down and block the in-place fill.
      bool litGeometry = false;
      for (int32_t j = first; j <= last; ++j) {
        const auto& list = group[static_cast<size_t>(j)];
        if (list && list->Material() && !list->Material()->KeptCanvas() && list->Kind() == 1 &&
            list->Type() == TriangleListType_Model3D)
          litGeometry = true;
      }

      // A solid run fills the composition where it is, the back canvas: the
      // swap with the frame canvas an in-place composite makes, and its swap
      // back, would change the framebuffer's attachment twice, and a software
      // rasteriser ends its batch of draws at every such change.
      bool solidInPlace = false;
      // The fill draws in place only when the back canvas, sized to the frame, has exactly w x h
      // pixels.
      if (solidRun && !litGeometry) {
        Canvas& back = *surface.BackCanvas();
        back.SetSize(w, h, quality);
        solidInPlace = back.PixelWidth() == w && back.PixelHeight() == h;
      }
      // A polygon layer with a kept canvas is composited onto the back canvas itself: frameCanvas
      // takes the back canvas's settings and frameView keeps its own. Any other run that is not
      // filled in place draws through the frame canvas attached as the surface's canvas.
      if (head.Kind() == 1 && material->KeptCanvas() && !dofLayer && !hasModel && !litGeometry) {
        frameCanvas->AssignTo(*frameView);
        surface.BackCanvas()->AssignTo(*frameCanvas);
      } else if (!solidInPlace) {
        surface.AttachCanvas(frameCanvas);
      }
      if (!solidInPlace) frameCanvas->SetSize(w, h, quality);

      if (renderer.IsCancelled()) {
        stop = true;
        break;
      }
      // Shadow maps are collected anew for each run, so one run's maps never carry over to the
      // next.
      shadowMaps.clear();
      // Maps are collected only where the group has lights: for the head when it receives shadows,
      // and for every list of a run with models or lit geometry.
      if (alphaShadowMaps_ && groupRecords[g].Size() > 0) {
        if (RunListReceivesShadows(head) &&
            (head.Type() == TriangleListType_3D || head.Type() == TriangleListType_Model3D))
          alphaShadowMaps_->CollectShadowMaps(head.SecondName(), groupRecords[g].lights, shadowMaps);
        if (hasModel || litGeometry)
          for (int32_t j = first; j <= last; ++j)
            if (group[static_cast<size_t>(j)])
              alphaShadowMaps_->CollectShadowMaps(group[static_cast<size_t>(j)]->SecondName(),
                                                  groupRecords[g].lights, shadowMaps);
      }
      if (renderer.IsCancelled()) {
        stop = true;
        break;
      }
      // The run's lookup tables; they are destroyed at the end of every run that draws.
      RenderLookupTables tables(shadowMaps, reflectionMaps_, occlusionMaps_, depthMaps_);
      // A text box with a non-default environment map gets one made from the frame canvas, but
      // only in the normal pass.
      if (material->Kind() == MaterialKind_TextBox && head.ExtraData() &&
          head.ExtraData()->environmentMapType != kDefaultEnvironmentMapType && renderPass == RenderPass_Normal) {
        EnvironmentSettings environment;
        environment.mapType = head.ExtraData()->environmentMapType;
        environment.sourceID = head.ExtraData()->environmentMapLayer;
        tables.SetEnvironmentMap(std::make_shared<EnvironmentMapRenderData>(material->CompositionFrame(), renderer,
                                                                            frameCanvas, quality, environment));
      }

      // A filled run skips the picture and RenderRun. It still follows the run's usual end: the
      // composition stops being clear, frameCanvas is reset, the flush is counted and the tables
      // are destroyed.
      if (solidInPlace) {
        DrawSolidFill(renderer, fill, width, height, quality, pixelAspect, firstRunFilled);
        firstRunFilled = false;
        compositionClear = false;
        if (frameCanvas->TextureName() == surface.BackCanvas()->TextureName()) frameView->AssignTo(*frameCanvas);
        // The counter must exceed the interval. Example: with interval 2, a flush happens on every
        // third run.
        if (++flushCount > flushInterval) {
          zytl::gl::GLFlushAndCheck();
          flushCount = 0;
        }
        tables.Destroy();
        if (renderer.IsCancelled()) {
          stop = true;
          break;
        }
        first = last + 1;
        continue;
      }

      // Declared before the drawing so that every break below also restores the modes.
      TextureModeRestore placeholderModes;
      const bool modelRun = material->Kind() == MaterialKind_Model3D &&
                            (head.Type() == TriangleListType_Model3D || head.Kind() == 1);
      // World grids and model runs draw without a layer picture made here.
      if (material->Kind() != MaterialKind_WorldGrid && !modelRun) {
        const bool hadKept = material->KeptCanvas() != nullptr;
        // A nested composition seen in a planar reflection is drawn as a
        // normal render.
        bool restorePass = false;
        // The pass is switched to normal for the picture and switched back afterwards only when
        // the head casts reflections.
        if (material->Kind() == MaterialKind_Composition && head.Type() == TriangleListType_3D &&
            renderer.Settings().RenderPass() == RenderPass_PlanarReflection) {
          restorePass = RunListCastsReflections(head);
          renderer.Settings().SetRenderPass(RenderPass_Normal);
        }
        const int32_t result =
            material->RenderLayerTexture(frameCanvas, static_cast<int32_t>(g), group, first, last, camera, renderer,
                                         quality, compositionWidth, compositionHeight, pixelAspect, groupRecords,
                                         tables, 15);
        if (restorePass) renderer.Settings().SetRenderPass(RenderPass_PlanarReflection);
        // The layer's picture may leave other settings and motion blur samples behind, so both are
        // set again for the composite.
        if (head.Kind() == 0 || (!hadKept && head.Kind() == 1 && material->Kind() == MaterialKind_Composition)) {
          ApplyRenderSettings(renderer);
          MotionBlurSampleList samples;
          MotionBlurSamples(renderer, samples);
          renderer.MotionBlur()->SetSamples(samples);
        }
        if (result == 1) {
          fallback->RenderLayerTexture(frameCanvas, static_cast<int32_t>(g), group, first, last, camera, renderer,
                                       quality, compositionWidth, compositionHeight, pixelAspect, groupRecords,
                                       tables, 15);
          // For this draw only: the layer shows again once it renders.
          placeholderModes.Replace(group, first, last);
        }
        if (renderer.IsCancelled()) {
          stop = true;
          break;
        }
        // The active canvas is replaced by a pooled one of at least tw x th when the back texture
        // is smaller than that in either direction.
        if (!material->KeptCanvas()) {
          const auto& backTexture = surface.BackCanvas()->Texture();
          if (static_cast<float>(tw) > static_cast<float>(backTexture->Width()) ||
              static_cast<float>(th) > static_cast<float>(backTexture->Height())) {
            surface.ActiveCanvas()->UnbindTexture();
            const uint32_t format = frameCanvas ? frameCanvas->Texture()->InternalFormat()
                                                : InternalFormatForBitsPerChannel(bits);
            CanvasPtr larger = MakePooledCanvas(pool, tw, th, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
            larger->SetSize(w, h, quality);
            surface.AttachCanvas(larger);
            surface.ActiveCanvas()->BindTexture();
          }
        }
      }

      // Pictures of the lit geometry inside a model run.
      bool madePictures = false;
      // Only Model3D-type heads get these pictures. Each polygon list that is not a model makes
      // its own picture as a run of itself.
      for (int32_t j = first; j <= last && head.Type() == TriangleListType_Model3D; ++j) {
        if (renderer.IsCancelled()) {
          stop = true;
          break;
        }
        const auto& list = group[static_cast<size_t>(j)];
        if (!list || !list->Material() || list->Material()->KeptCanvas() || list->Kind() != 1 ||
            list->Material()->Kind() == MaterialKind_Model3D)
          continue;
        bool restorePass = false;
        if (material->Kind() == MaterialKind_Composition &&
            renderer.Settings().RenderPass() == RenderPass_PlanarReflection) {
          restorePass = RunListCastsReflections(head);
          renderer.Settings().SetRenderPass(RenderPass_Normal);
        }
        list->Material()->RenderLayerTexture(frameCanvas, static_cast<int32_t>(g), group, j, j, camera, renderer,
                                             quality, compositionWidth, compositionHeight, pixelAspect, groupRecords,
                                             tables, 15);
        if (restorePass) renderer.Settings().SetRenderPass(RenderPass_PlanarReflection);
        madePictures = true;
      }
      if (stop) break;
      // After the pictures the settings and samples are set again, and a head's kept canvas is
      // bound as the override if it is not the active canvas already.
      if (madePictures) {
        ApplyRenderSettings(renderer);
        MotionBlurSampleList samples;
        MotionBlurSamples(renderer, samples);
        renderer.MotionBlur()->SetSamples(samples);
        const CanvasPtr& kept = material->KeptCanvas();
        if (kept && kept->TextureName() != surface.ActiveCanvas()->TextureName())
          surface.SetOverrideCanvasAndBind(kept);
      }
      if (renderer.IsCancelled()) {
        stop = true;
        break;
      }

      // Multisampling is turned off for this run when the back or frame canvas has a float format
      // the renderer cannot multisample.
      bool multisample = multisampleAllowed;
      const uint32_t backFormat = surface.BackCanvas()->Texture()->InternalFormat();
      const uint32_t frameFormat = frameCanvas->Texture()->InternalFormat();
      if (!renderer.SupportsHalfFloatMultisample() &&
          (RunIsFloatFormat(backFormat, GL_RGBA16F) || RunIsFloatFormat(frameFormat, GL_RGBA16F)))
        multisample = false;
      if (!renderer.SupportsFloatMultisample() &&
          (RunIsFloatFormat(backFormat, GL_RGBA32F) || RunIsFloatFormat(frameFormat, GL_RGBA32F)))
        multisample = false;

      // The lens path draws from first to last in one call and skips RenderRun.
      if (dofLayer && !hasModel) {
        // The group's polygon layers through the lens, as one picture.
        DrawGroupWithDepthOfField(frameCanvas, static_cast<int32_t>(g), group, {first, last}, camera, sceneCamera,
                                  groupRecords, dofMode, multisample, width, height, pixelAspect, tables, depthMap,
                                  renderer, nullptr, quality);
      } else {
        // -1 marks the end of the group. The override canvas is kept when the next list is a
        // polygon layer with a kept canvas.
        const int32_t next = last + 1 < size ? last + 1 : -1;
        const bool keepOverride = next != -1 && group[static_cast<size_t>(next)] &&
                                  group[static_cast<size_t>(next)]->Kind() == 1 &&
                                  group[static_cast<size_t>(next)]->Material() &&
                                  group[static_cast<size_t>(next)]->Material()->KeptCanvas();
        RenderRun(frameCanvas, static_cast<int32_t>(g), group, first, last, camera, sceneCamera, groupRecords,
                  blurredRun, dofMode, multisample, width, height, tables, depthMap, renderer, quality, keepOverride,
                  hasModel, compositionClear);
        // Modes are restored right after the draw, while the breaks further on rely on the
        // destructor.
        placeholderModes.Restore();
        // Between runs, a half-float back canvas on an 8-bit surface goes back through floatCanvas
        // when no accumulation is running. The last run is left to the check after the loop.
        if (floatCanvas && next != -1 && surface.BackCanvas()->Texture()->InternalFormat() == GL_RGBA16F &&
            bits == BitsPerChannel_8 && !motionBlurAccumulation)
          demote();
      }

      // After any drawn run the composition holds more than its clear.
      compositionClear = false;
      if (frameCanvas->TextureName() == surface.BackCanvas()->TextureName()) frameView->AssignTo(*frameCanvas);
      if (++flushCount > flushInterval) {
        zytl::gl::GLFlushAndCheck();
        flushCount = 0;
      }
      tables.Destroy();
      if (renderer.IsCancelled()) {
        stop = true;
        break;
      }
      first = last + 1;
    }
    // The depth map is cleared between groups, so depths from one group never test against the
    // next.
    if (depthMap) depthMap->Clear(renderer, surface);
    if (renderer.IsCancelled()) stop = true;
  }
  // No run drew: the composition is still to be cleared.
  if (clearPending) surface.DrawQuad(state);

  // A half-float back canvas left on an 8-bit surface is brought back through floatCanvas once
  // more, but only while floatCanvas itself is 8-bit.
  if (floatCanvas && surface.BackCanvas()->Texture()->InternalFormat() == GL_RGBA16F && bits == BitsPerChannel_8 &&
      floatCanvas->Texture()->InternalFormat() == GL_RGBA)
    demote();
  state.Release();
  // The back canvas ends the frame sized to the composition, whatever the last run left.
  surface.BackCanvas()->SetSize(w, h, quality);
}

void CompositionLayerMaterial::RenderRun(const std::shared_ptr<Canvas>& frameCanvas, int32_t groupIndex,
                                         const TriangleListVector& group, int32_t first, int32_t last,
                                         const std::shared_ptr<Camera>& camera,
                                         const std::shared_ptr<Camera>& sceneCamera,
                                         const LayerGroupRecords& groupRecords, bool blurredRun, bool dofMode,
                                         bool multisample, int32_t width, int32_t height, RenderLookupTables& tables,
                                         const std::shared_ptr<DepthMap>& depthMap, Renderer& renderer,
                                         int32_t quality, bool keepOverride, bool hasModel,
                                         bool compositionClear) {
  // Cancellation, a bad range, a null head or a missing material returns before any GL state
  // changes.
  if (renderer.IsCancelled()) return;
  if (first < 0 || last < first || static_cast<size_t>(last) >= group.size() || !group[static_cast<size_t>(first)])
    return;
  const TriangleList& head = *group[static_cast<size_t>(first)];
  const std::shared_ptr<AbstractMaterial> material = head.Material();
  if (!material) return;
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  const int32_t tw = std::min(settings.MaxWidth(), width);
  const int32_t th = std::min(settings.MaxHeight(), height);

  // The active canvas's texture is unbound while buffers and scratch canvases are set up, and
  // bound again further down.
  const bool unbound = (blurredRun && head.Kind() == 0) || dofMode || multisample;
  if (unbound) surface.ActiveCanvas()->UnbindTexture();

  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  bool scratch = false;
  // In-place runs other than grades take the frame canvas's format. Float formats the renderer
  // cannot multisample fall back to GL_RGBA.
  if (multisample) {
    uint32_t format = surface.BackCanvas()->Texture()->InternalFormat();
    if (frameCanvas && material->Kind() != MaterialKind_Grade &&
        RunInPlaceEntry(RunProgramSetFor(renderer, head), material.get()))
      format = frameCanvas->Texture()->InternalFormat();
    if (format == GL_RGBA16F && !renderer.SupportsHalfFloatMultisample()) format = GL_RGBA;
    if (format == GL_RGBA32F && !renderer.SupportsFloatMultisample()) format = GL_RGBA;
    renderBuffer = renderer.GetResourcePool()->GetRenderBuffer(tw, th, format,
                                                               static_cast<uint32_t>(settings.renderBufferSampleMode),
                                                               SizeMode_ExactAtLeastMinimum);
    // Without the buffer the run cannot be drawn multisampled, so failing to get one throws.
    if (!renderBuffer) throw std::runtime_error("Could not create a multisample render buffer");
    scratch = true;
    surface.BeginMultisample(renderBuffer);
    // The buffer starts as transparent black.
    DrawQuadWithProgram(0.0f, 0.0f, renderBuffer->width, renderBuffer->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
    // The composition so far, so that the run blends over it. While it is
    // only its clear, its copy would write transparent black over the
    // buffer's transparent black: the buffer holds it already.
    glActiveTexture(GL_TEXTURE0);
    // The share of the frame the buffer holds, capped at 1 and scaled by the quality factor.
    // Example: a 960 x 540 buffer for a 1920 x 1080 frame gives 0.5 before the factor.
    float s = std::min(static_cast<float>(renderBuffer->width) / static_cast<float>(std::max(width, 1)),
                       static_cast<float>(renderBuffer->height) / static_cast<float>(std::max(height, 1)));
    s = std::min(s, 1.0f) * QualityFactor(quality);
    const auto matrix = zytl::gl::PixelOrthoMatrix(width, height, static_cast<int32_t>(std::ceil(s * width)),
                                                   static_cast<int32_t>(std::ceil(s * height)), 1.0f);
    if (!compositionClear) {
      frameCanvas->BindTexture();
      state.UseTableProgram(kRunCopyProgram, matrix, 0, 0);
      const float W = static_cast<float>(frameCanvas->Width());
      const float H = static_cast<float>(frameCanvas->Height());
      const float u = frameCanvas->uExtent;
      const float v = frameCanvas->vExtent;
      // Four strip vertices of x, y, u, v cover the frame canvas out to its texture extents.
      const float strip[16] = {0.0f, 0.0f, 0.0f, 0.0f, W, 0.0f, u, 0.0f, 0.0f, H, 0.0f, v, W, H, u, v};
      zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
      state.Release();
    }
    frameCanvas->UnbindTexture();
    // The multisample buffer is detached and the plain framebuffer is bound again, so the draw
    // below targets the surface. The buffer is resolved after the draw.
    surface.MultisampleFrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface.MultisampleFrameBuffer()->Unbind();
    surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    zytl::gl::GLCheckRuntimeErrors();
  }

  if (!renderer.IsCancelled()) {
    // Lens runs, and kind-0 runs that are blurred or multisampled, draw through scratch canvases.
    // Blurred runs need half float at least.
    if (dofMode || ((blurredRun || multisample) && head.Kind() == 0)) {
      uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
      if (blurredRun && format != GL_RGBA16F && format != GL_RGBA32F) format = GL_RGBA16F;
      renderer.ScratchCanvases().AddCanvases(renderer.GetResourceManager(), tw, th, format, quality);
      if (multisample)
        renderer.ScratchCanvases().AddRenderBuffer(renderer.GetResourceManager(),
                                                   static_cast<uint32_t>(settings.renderBufferSampleMode), format, tw,
                                                   th);
      scratch = true;
    }
    if (unbound) surface.ActiveCanvas()->BindTexture();
    if (!renderer.IsCancelled() && !hasModel) {
      bool draw = true;
      const int32_t pass = settings.RenderPass();
      const auto& receivers = renderer.ReferenceLists();
      ScopedCacheRegistration depthScope(&renderer);
      std::shared_ptr<DepthTest> depthTest;
      // Only cube face and planar reflection passes with reference lists take these steps.
      if ((pass == RenderPass_CubeFace || pass == RenderPass_PlanarReflection) && !receivers.empty()) {
        // A receiver is not drawn into its own reflection.
        for (const auto& receiver : receivers)
          if (receiver && receiver->LayerID() == head.LayerID()) draw = false;
        // What lies behind a reflecting model stays out of its reflection.
        if (receivers.front() && receivers.front()->Material() &&
            receivers.front()->Material()->Kind() == MaterialKind_Model3D) {
          // Uses the first receiver's depth. Only points that pass GL_GREATER against it are
          // drawn.
          CreateDepthTestWithBuffers(depthScope, depthTest, receivers.front(), camera, GL_GREATER);
          if (depthTest) depthTest->SetDepthFunction(GL_GREATER);
        }
      }
      if (draw) {
        material->DrawIntoComposition(frameCanvas, depthMap, groupIndex, group, first, last, camera, sceneCamera,
                                      renderer, quality, static_cast<float>(pixelAspect_), groupRecords, tables,
                                      renderBuffer, depthTest, keepOverride);
      } else {
        // A skipped run still leaves the frame canvas attached and the back canvas sized to the
        // frame, as a drawn run would.
        surface.AttachCanvas(frameCanvas);
        surface.BackCanvas()->SetSize(static_cast<uint32_t>(std::max(width, 0)),
                                      static_cast<uint32_t>(std::max(height, 0)), quality);
      }
      // The depth test goes before its registration scope is released.
      depthTest.reset();
      depthScope.Release();
    }
    // Model runs composite through the 3D depth layers instead of the material's own draw.
    if (!renderer.IsCancelled() && hasModel)
      RenderEffect3DDepthLayers(frameCanvas, groupIndex, group, {first, last}, camera, sceneCamera, renderer, quality,
                                static_cast<float>(pixelAspect_), groupRecords, tables, renderBuffer, keepOverride,
                                std::wstring(), nullptr);
  }
  // Scratch canvases are cleared after any run that used them, cancelled or not.
  if (scratch) renderer.ScratchCanvases().Clear();
  // A multisampled polygon run without models is resolved from the render buffer into the surface.
  if (multisample && head.Kind() == 1 && !hasModel && renderBuffer) {
    surface.BeginMultisample(renderBuffer);
    surface.ResolveMultisample();
  }
}

}  // namespace kavo::lumo::lib
