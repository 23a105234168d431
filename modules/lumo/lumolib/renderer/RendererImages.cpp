#include <GL/glew.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/images/FillPixelData.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/images/PixelRowOperations.h"
#include "modules/lumo/lumolib/images/TextureCacheKey.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/assets/ImageAsset.h"

namespace kavo::lumo::lib {

namespace {

using kavo::project::ImageAlphaMode_None;
using kavo::project::ImageAlphaMode_Premultiplied;
using kavo::project::ImageAlphaMode_Straight;
using kavo::project::ImageAsset;
using zytl::gl::ZyTexture;

// The program of the canvas table that copies a texture as it is.
constexpr int32_t kCopyProgram = 3;
// The float nearest to 1/255.
constexpr float kByteScale = 0.003921569f;

// A size over the divisor as a limit; 0 (no limit) for a size not set.
int32_t DividedLimit(int32_t size, int32_t divisor) { return size > 0 ? std::max(1, size / divisor) : 0; }

// The tighter of two limits, 0 being none.
int32_t Tighter(int32_t a, int32_t b) {
  if (a <= 0) return b;
  if (b <= 0) return a;
  return std::min(a, b);
}

bool Within(int32_t size, int32_t limit) { return limit <= 0 || size <= limit; }
bool Below(int32_t size, int32_t limit) { return limit <= 0 || size < limit; }

// The factor that brings width x height within the limits.
double FitScale(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight) {
  double s = std::numeric_limits<double>::max();
  if (maxWidth > 0) s = std::min(s, static_cast<double>(maxWidth) / width);
  if (maxHeight > 0) s = std::min(s, static_cast<double>(maxHeight) / height);
  return s;
}

int32_t Scaled(int32_t size, double s) { return std::max(1, static_cast<int32_t>(size * s)); }

// The draw that leaves the texture premultiplied, as canvases hold colour:
// a picture without alpha is made opaque, straight colour is premultiplied,
// premultiplied colour is kept (each with the colour conversion needed).
int32_t DrawProgram(bool pixelsLinear, bool linearColour, int32_t alphaMode) {
  const int32_t column = alphaMode == ImageAlphaMode_None ? 0 : alphaMode == ImageAlphaMode_Straight ? 1 : 2;
  static constexpr int32_t kPrograms[3][3] = {
      {24, 23, 22},  // linear pixels into sRGB colour
      {29, 28, 27},  // sRGB pixels into linear colour
      {6, 4, 3},     // no conversion
  };
  const int32_t row = pixelsLinear && !linearColour ? 0 : !pixelsLinear && linearColour ? 1 : 2;
  return kPrograms[row][column];
}

// Whether the CPU road premultiplies: straight colour of any depth, and
// 32-bit pixels unless the picture says they are premultiplied already.
bool PremultipliesOnCPU(const ImageAsset& image, const ImagePixels& pixels) {
  const int32_t mode = image.Alpha();
  if (mode == ImageAlphaMode_Premultiplied) return false;
  return image.PixelBitCount() == 32 || (mode == ImageAlphaMode_Straight && pixels.channels == 4);
}

// Rows the pixel bytes really hold.
bool RowsReadable(const ImagePixels& pixelData) {
  return pixelData.pixels && pixelData.height > 0 && pixelData.rowBytes > 0 &&
         pixelData.rowBytes <= pixelData.byteSize / pixelData.height;
}

std::shared_ptr<ZyTexture> TakeTexture(ResourcePool& pool, int32_t width, int32_t height, uint32_t internalFormat,
                                       uint32_t format, uint32_t type) {
  auto texture =
      pool.GetTexture(width, height, internalFormat, SizeMode_Exact, static_cast<int32_t>(format), type, 0, nullptr);
  if (!texture || texture->name == 0) throw std::runtime_error("No texture for the image");
  return texture;
}

}  // namespace

bool Renderer::LoadImageAssetTexture(std::shared_ptr<ImageAsset>& asset, bool generateMipmaps,
                                     std::shared_ptr<ZyTexture>& texture, const ImageTextureOptions& options,
                                     bool convertOnCPU, const std::wstring& path, bool flipVertically) {
  std::lock_guard<std::recursive_mutex> lock(imagesLock_);
  if (!surface_ || !resourcePool_) throw std::logic_error("The renderer has no GL members");
  const auto requireDrawing = [this] {
    if (!shaderState_ || !surface_->FrameBuffer()) throw std::logic_error("The renderer has no GL members");
  };
  const RendererSettings& settings = *settings_;
  const int32_t bitDepth = surface_->BitsPerChannel();
  const uint32_t internalFormat = InternalFormatForBitsPerChannel(bitDepth);
  const bool linear = settings.linearColor;
  const auto ensureAsset = [&]() -> ImageAsset& {
    if (!asset) asset = ImageAsset::Create(path);
    return *asset;
  };

  // Wide pictures stay wide on wide surfaces unless converted here.
  int32_t dataType = PixelFormat_Byte;
  if (!convertOnCPU && (bitDepth == BitsPerChannel_HalfFloat || bitDepth == BitsPerChannel_Float)) {
    ImageAsset& image = ensureAsset();
    if (image.IsAvailable()) {
      const int32_t type = image.PixelChannelDataType();
      if (type == PixelFormat_Half || type == PixelFormat_Float) dataType = type;
    }
  }

  const std::wstring key = BuildTextureCacheKey(path, options, dataType, linear);
  const std::wstring pixelKey = convertOnCPU ? key + L"_ConvertedOnCPU" : key;
  // Converted textures lie top row first and drawn ones as the caller asked:
  // each under a key of its own, so that one caller never gets the other's.
  const std::wstring textureKey = convertOnCPU ? pixelKey : flipVertically ? key : key + L"_Unflipped";

  const int32_t d = QualityDivisor(settings.qualityIndex);
  int32_t maxWidth = DividedLimit(settings.sizeWidth, d);
  int32_t maxHeight = DividedLimit(settings.sizeHeight, d);
  if (options.modelTexture) {
    const int32_t bound = DividedLimit(settings.maxModelTextureSize, d);
    maxWidth = Tighter(maxWidth, bound);
    maxHeight = Tighter(maxHeight, bound);
  }

  // A texture read before: used when it suits the limits, shrunk when they
  // allow less, read again when they may allow more.
  const std::shared_ptr<NamedResourceCache> cache = GetNamedResourceCache();
  std::shared_ptr<ImagePixels> pixelData;
  std::shared_ptr<ZyTexture> cachedTexture;
  const bool cached = cache && cache->Find(textureKey, cachedTexture) && cachedTexture;
  if (cached) {
    texture = cachedTexture;
    const int32_t w = cachedTexture->contentWidth / d;
    const int32_t h = cachedTexture->contentHeight / d;
    if (w > 0 && h > 0) {
      maxWidth = Tighter(maxWidth, w);
      maxHeight = Tighter(maxHeight, h);
    }
    bool fromPixels = false;
    if (!Within(cachedTexture->width, maxWidth) || !Within(cachedTexture->height, maxHeight)) {
      const double s = FitScale(cachedTexture->width, cachedTexture->height, maxWidth, maxHeight);
      if (!convertOnCPU) {
        requireDrawing();
        const int32_t w2 = Scaled(cachedTexture->width, s);
        const int32_t h2 = Scaled(cachedTexture->height, s);
        auto smaller = TakeTexture(*resourcePool_, w2, h2, internalFormat, static_cast<uint32_t>(cachedTexture->format),
                                   GL_UNSIGNED_BYTE);
        smaller->contentWidth = cachedTexture->contentWidth;
        smaller->contentHeight = cachedTexture->contentHeight;
        DrawTextureIntoTexture(linear, static_cast<uint32_t>(w2), static_cast<uint32_t>(h2), smaller, *cachedTexture,
                               *surface_->FrameBuffer(), *shaderState_, kCopyProgram,
                               kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), false);
        cache->Replace(textureKey, smaller);
        texture = std::move(smaller);
      } else {
        fromPixels = true;
        std::shared_ptr<ImagePixels> kept;
        if (pixelDataCache_ && pixelDataCache_->Find(pixelKey, kept) && kept) {
          const int32_t pw = static_cast<int32_t>(kept->width * s);
          const int32_t ph = static_cast<int32_t>(kept->height * s);
          if (pw < kept->width || ph < kept->height) ResampleNearest(*kept, 1.0 / s, std::max(1, pw), std::max(1, ph));
          pixelData = std::move(kept);
        }
      }
    }
    if (!fromPixels && !(Below(texture->width, maxWidth) && Below(texture->height, maxHeight))) {
      if (generateMipmaps) texture->GenerateMipmaps();
      return true;
    }
  }

  // The pixels: from the pixel cache, or read (always after a cached
  // texture, which is reloaded then) and converted.
  if (!pixelData) {
    std::shared_ptr<ImagePixels> kept;
    const bool present = pixelDataCache_ && pixelDataCache_->Find(pixelKey, kept) && kept;
    if (present && !cached) {
      pixelData = std::move(kept);
    } else {
      ImageAsset& image = ensureAsset();
      if (!image.IsAvailable()) {
        if (present) pixelDataCache_->Remove(pixelKey);
      } else {
        auto made = std::make_shared<ImagePixels>();
        const int32_t w = image.Width() / d;
        const int32_t h = image.Height() / d;
        if (w > 0 && h > 0) {
          maxWidth = Tighter(maxWidth, w);
          maxHeight = Tighter(maxHeight, h);
        }
        FillPixelData(*made, image, maxWidth, maxHeight, dataType);
        if (convertOnCPU) {
          if (PremultipliesOnCPU(image, *made)) PremultiplyAlpha(*made);
          if (!made->isLinear && linear) {
            DecodeSrgbToLinear(*made);
            made->isLinear = true;
          } else if (made->isLinear && !linear) {
            EncodeLinearToSrgb(*made);
            made->isLinear = false;
          }
        }
        if (options.normalMap && made->channels > 2) {
          if (made->dataType == PixelFormat_Byte)
            NormalMapFromHeight(*made, 128.0f, kByteScale, options.normalStrength, 255.0f);
          else
            NormalMapFromHeight(*made, 0.5f, 1.0f, options.normalStrength, 1.0f);
        }
        if (pixelDataCache_) pixelDataCache_->Store(pixelKey, made);  // a refusal is no failure
        pixelData = std::move(made);
      }
    }
  }

  texture.reset();
  if (!pixelData || pixelData->width < 1 || pixelData->height < 1) return false;

  // Upload in the pixels' own order and type. Pixels that cannot be read
  // (or rows that do not fit their bytes) show nothing: a transparent
  // texture, never what the pool's texture held before.
  const int32_t width = pixelData->width;
  const int32_t height = pixelData->height;
  const uint32_t format = GLFormatForChannelOrder(pixelData->channelOrder);
  const bool readable = RowsReadable(*pixelData);
  auto uploaded = TakeTexture(*resourcePool_, width, height, internalFormat, format,
                              GLTypeForDataType(pixelData->dataType));
  if (readable)
    UploadThroughBuffer(uploaded, pixelData->Bytes(), pixelData->rowBytes);
  else
    glClearTexImage(uploaded->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  uploaded->contentWidth = pixelData->sourceWidth;
  uploaded->contentHeight = pixelData->sourceHeight;

  std::shared_ptr<ZyTexture> result = uploaded;
  if (!convertOnCPU) {
    requireDrawing();
    result = TakeTexture(*resourcePool_, width, height, internalFormat, format, GL_UNSIGNED_BYTE);
    result->contentWidth = pixelData->sourceWidth;
    result->contentHeight = pixelData->sourceHeight;
    if (readable) {
      const int32_t program = DrawProgram(pixelData->isLinear, linear, ensureAsset().Alpha());
      DrawTextureIntoTexture(linear, static_cast<uint32_t>(width), static_cast<uint32_t>(height), result, *uploaded,
                             *surface_->FrameBuffer(), *shaderState_, program,
                             kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), flipVertically);
    } else {
      // Drawn, a picture without alpha would come out opaque black.
      glClearTexImage(result->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
  }

  // Every load is kept, a first one as much as a reload; Replace also covers
  // a key another thread stored meanwhile.
  if (cache) cache->Replace(textureKey, result);
  if (generateMipmaps && mipmaps_) result->GenerateMipmaps();
  texture = std::move(result);
  return true;
}

bool Renderer::GetTextureFromFile(const std::wstring& path, bool generateMipmaps,
                                  std::shared_ptr<ZyTexture>& texture, const ImageTextureOptions& options,
                                  bool convertOnCPU, bool flipVertically) {
  std::lock_guard<std::recursive_mutex> lock(imagesLock_);
  std::shared_ptr<ImageAsset> asset;
  auto known = knownImageFiles_.find(path);
  if (known == knownImageFiles_.end()) {
    asset = ImageAsset::Create(path);
    KnownImageFile record;
    record.valid = asset->IsAvailable();
    if (record.valid) record.channelOrder = asset->PixelChannelOrder();
    known = knownImageFiles_.emplace(path, record).first;
  }
  if (!known->second.valid) {
    texture.reset();
    return false;
  }
  return LoadImageAssetTexture(asset, generateMipmaps, texture, options, convertOnCPU, path, flipVertically);
}

}  // namespace kavo::lumo::lib
