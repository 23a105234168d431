/*
 * Keeps the size bookkeeping shared by every material. The constructor records the current and
 * original size and pixel aspect, and keeps the effect list only as weak references.
 * UpdateEffectChainSizes asks each enabled 2D plug-in how far it grows the picture and stores the
 * running size and per-side growth, one record per visited effect. QuadCorners reads the last
 * record to place the layer quad, so it reflects effect growth only after that rebuild has run.
 * SetEffects and ResetToOriginalSize swap in the original size and rebuild those records.
 */
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

#include <GL/glew.h>

#include <algorithm>
#include <limits>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/materials/LayerMaskPass.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::lumo::lib {

namespace {

// Growth comes from plug-ins unchecked: a picture never shrinks below one
// pixel nor wraps past the int range, whatever they answer.
int32_t ClampSize(int64_t value) {
  // Shrinking plug-ins can drive the sum negative. For example, a width of 100 with growLeft -150
  // and growRight 0 gives -50, which becomes 1.
  return static_cast<int32_t>(std::clamp<int64_t>(value, 1, std::numeric_limits<int32_t>::max()));
}

// Unlike ClampSize, the accumulated per-side growth may be negative, so only the int32 range
// bounds it.
int32_t ClampToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

AbstractMaterial::AbstractMaterial(int32_t kind, int32_t width, int32_t height, float pixelAspect, float offsetX,
                                   float offsetY, int32_t compositionTime, int32_t layerTime,
                                   int32_t compositionFrame, int32_t layerFrame, int32_t layerFrameCount,
                                   int32_t blendMode, std::shared_ptr<MaskDataList> masks,
                                   const MaterialEffectList& effects, std::shared_ptr<AbstractMaterial> proxyMaterial,
                                   int32_t cacheMode, bool generateMipmaps, NestingChain nestingChain)
    : kind_(kind),
      width_(width),
      height_(height),
      originalWidth_(width),
      originalHeight_(height),
      offsetX_(offsetX),
      offsetY_(offsetY),
      compositionTime_(compositionTime),
      layerTime_(layerTime),
      compositionFrame_(compositionFrame),
      layerFrame_(layerFrame),
      layerFrameCount_(layerFrameCount),
      blendMode_(blendMode),
      masks_(std::move(masks)),
      cacheMode_(cacheMode),
      pixelAspect_(static_cast<double>(pixelAspect)),
      originalPixelAspect_(static_cast<double>(pixelAspect)),
      proxyMaterial_(std::move(proxyMaterial)),
      generateMipmaps_(generateMipmaps),
      nestingChain_(std::move(nestingChain)) {
  // postFilterSizes_ stays empty here; it is filled only once UpdateEffectChainSizes runs.
  ReplaceEffects(effects);
}

// Members go in reverse order: the nesting chain first, the effect
// references last.
AbstractMaterial::~AbstractMaterial() = default;

// Each shared_ptr becomes a weak_ptr, so the material never keeps an effect instance alive. A null
// entry becomes an expired reference, which the size walk treats as disabled.
void AbstractMaterial::ReplaceEffects(const MaterialEffectList& effects) {
  effects_.clear();
  effects_.reserve(effects.size());
  for (const auto& effect : effects) effects_.emplace_back(effect);
}

// Masks are rendered at the current width_ and height_, which may differ from the original size.
int32_t AbstractMaterial::ApplyMasks(LayerStageRecord* stage, Renderer& renderer, int32_t quality) {
  return RenderLayerMasks(masks_, renderer, width_, height_, quality, stage);
}

void AbstractMaterial::GetSize(const RendererSettings& settings, int32_t& width, int32_t& height) {
  // The renderer's maximum size, not the layer's own size.
  width = settings.MaxWidth();
  height = settings.MaxHeight();
}

void AbstractMaterial::GetMediaSize(const RendererSettings& settings, int32_t& width, int32_t& height) {
  width = settings.sizeWidth;
  // The settings' second size pair, reported by image and video materials.
  height = settings.sizeHeight;
}

// The base material has nothing to redo after a cached content hit.
void AbstractMaterial::FinishContent(const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&, float,
                                     Renderer&) {}

void AbstractMaterial::UpdateEffectChainSizes(Renderer& renderer, const Matrix4& layerMatrix) {
  // Cleared first so repeated calls never pile up records.
  postFilterSizes_.clear();
  if (effects_.empty()) {
    // With no effects, a single record at the current size with zero growth still gives
    // QuadCorners and the scratch draws a size.
    postFilterSizes_.push_back(std::make_shared<PostFilteredDimension>(PostFilteredDimension{width_, height_, 0, 0, 0, 0}));
    return;
  }

  int32_t w = width_;
  int32_t h = height_;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  // The picture entering the next effect, as the size query describes it.
  tagKavoTexture source{};
  source.name = 0;
  source.target = GL_UNSIGNED_BYTE;  // the pixel type in this slot, as effects have always been told
  source.internalFormat = GL_RGBA;
  source.allocatedWidth = source.contentWidth = w;
  source.allocatedHeight = source.contentHeight = h;
  source.contentOffsetX = 0.0f;
  source.contentOffsetY = 0.0f;
  source.extentU = 1.0f;
  source.extentV = 1.0f;
  source.renderScaleX = 1.0f;
  source.renderScaleY = 1.0f;

  const bool generated = IsGeneratedContentKind(kind_);
  // Read once per walk; an effect whose ID is on this list ends the walk.
  const std::vector<zytl::ZyID>& stopList = renderer.EffectStopList();
  auto appendRunning = [&] {
    postFilterSizes_.push_back(
        std::make_shared<PostFilteredDimension>(PostFilteredDimension{w, h, left, right, bottom, top}));
  };

  // One record is appended per effect visited, in list order. With three effects where the second
  // is on the stop list, only one record results.
  for (const auto& reference : effects_) {
    // An instance that has gone is asked nothing: it counts as disabled, so
    // the records stay aligned with the effect list.
    const std::shared_ptr<kavo::project::EffectInstance> instance = reference.lock();
    if (!instance) {
      appendRunning();
      continue;
    }
    // The break comes before any append, so the stopped effect and all after it get no record. If
    // the first effect is stopped, postFilterSizes_ ends up empty.
    if (std::find(stopList.begin(), stopList.end(), instance->ID()) != stopList.end()) break;

    const std::shared_ptr<kavo::project::AbstractPlugin> plugin = instance->Plugin();
    kavo::project::AbstractPlugin2D* effect = nullptr;
    // Only enabled plug-ins of the 2D type are asked. A failed dynamic_cast also falls through to
    // the disabled case below.
    if (instance->IsEnabled() && plugin && plugin->Type() == kavo::project::AbstractPlugin::Type2D)
      effect = dynamic_cast<kavo::project::AbstractPlugin2D*>(plugin.get());
    if (!effect) {
      appendRunning();
      continue;
    }

    float matrix[16];
    // A fresh copy is made each time round, so whatever one plug-in writes into its matrix never
    // reaches the next.
    std::copy(layerMatrix.Data(), layerMatrix.Data() + 16, matrix);
    int growLeft = 0, growRight = 0, growTop = 0, growBottom = 0;
    // The plug-in gets the running size, not the original one, so each growth is relative to the
    // picture the previous effects produced.
    effect->GetRenderGrowth(instance.get(), nestingChain_, &renderer, source, w, h, 1.0f,
                            static_cast<float>(pixelAspect_), generated, matrix, compositionTime_, layerTime_,
                            compositionFrame_, layerFrame_, layerFrameCount_, &growLeft, &growRight, &growTop,
                            &growBottom);

    // Growth adds up along the chain. A width of 100 with growLeft 10 and growRight 5 gives 115,
    // and left becomes 10.
    w = ClampSize(int64_t{w} + growLeft + growRight);
    h = ClampSize(int64_t{h} + growBottom + growTop);
    left = ClampToInt(int64_t{left} + growLeft);
    right = ClampToInt(int64_t{right} + growRight);
    bottom = ClampToInt(int64_t{bottom} + growBottom);
    top = ClampToInt(int64_t{top} + growTop);
    // The next effect is described the grown picture.
    source.allocatedWidth = source.contentWidth = w;
    source.allocatedHeight = source.contentHeight = h;
    appendRunning();
  }
}

void AbstractMaterial::SetEffects(Renderer& renderer, const MaterialEffectList& effects, const Matrix4& layerMatrix,
                                  const std::function<void(QuadCornerList&)>& setCorners) {
  // The new list is taken before the rebuild, and it stays in place even if a plug-in throws.
  ReplaceEffects(effects);

  // The quad is built at the size the material was made with; the current size is restored
  // afterwards.
  const int32_t savedWidth = width_;
  const int32_t savedHeight = height_;
  const double savedAspect = pixelAspect_;
  width_ = originalWidth_;
  height_ = originalHeight_;
  pixelAspect_ = originalPixelAspect_;
  try {
    UpdateEffectChainSizes(renderer, layerMatrix);
    QuadCornerList corners = QuadCorners();
    if (setCorners) setCorners(corners);
  } catch (...) {
    // A failing plug-in must not leave the material at another size.
    width_ = savedWidth;
    height_ = savedHeight;
    pixelAspect_ = savedAspect;
    // The exception still reaches the caller, with the size and aspect already put back.
    throw;
  }
  width_ = savedWidth;
  height_ = savedHeight;
  pixelAspect_ = savedAspect;
  // After this rebuild the records describe the current size, not the original size the corners
  // were built from.
  UpdateEffectChainSizes(renderer, layerMatrix);
}

// With an offset of (10, 20) and a last record of 120 by 80 with GrowLeft 10 and GrowBottom 5, x0
// is 0 and y0 is 15. The corners are (0,15), (120,15), (0,95) and (120,95).
QuadCornerList AbstractMaterial::QuadCorners() const {
  float w = static_cast<float>(width_);
  float h = static_cast<float>(height_);
  float dx = 0.0f;
  float dy = 0.0f;
  // Grade materials ignore effect growth and keep their own size at their offset.
  if (!postFilterSizes_.empty() && kind_ != MaterialKind_Grade) {
    const PostFilteredDimension& last = *postFilterSizes_.back();
    w = static_cast<float>(last.Width);
    h = static_cast<float>(last.Height);
    dx = -static_cast<float>(last.GrowLeft);
    dy = -static_cast<float>(last.GrowBottom);
  }
  const float x0 = offsetX_ + dx;
  const float y0 = offsetY_ + dy;
  using Point = zytl::matl::ZyPoint<3, float>;
  // The order matches QuadCornerList, a quad read as a strip.
  return {Point(x0, y0, 0.0f), Point(x0 + w, y0, 0.0f), Point(x0, y0 + h, 0.0f), Point(x0 + w, y0 + h, 0.0f)};
}

void AbstractMaterial::ResetToOriginalSize(Renderer& renderer, const Matrix4& layerMatrix) {
  // The aspect is a double, so it is compared fuzzily. When nothing differs, the rebuild is
  // skipped.
  if (width_ == originalWidth_ && height_ == originalHeight_ &&
      zytl::matl::FuzzyEqual(pixelAspect_, originalPixelAspect_))
    return;
  height_ = originalHeight_;
  width_ = originalWidth_;
  pixelAspect_ = originalPixelAspect_;
  UpdateEffectChainSizes(renderer, layerMatrix);
}

}  // namespace kavo::lumo::lib
