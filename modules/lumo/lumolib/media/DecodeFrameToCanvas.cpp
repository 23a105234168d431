#include <GL/glew.h>

#include "modules/lumo/lumolib/media/DecodeFrameToCanvas.h"

#include <cstring>
#include <limits>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/media/TimelineDecoderState.h"
#include "modules/lumo/lumolib/media/VideoDecodeChoices.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/project/Project.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyTexture;

// Where the frame came from and how it is drawn.
struct SourceFrame {
  CanvasPtr canvas;
  bool hardware = false;
  bool linearRoute = false;
};

CanvasPtr CanvasAround(std::shared_ptr<ZyTexture> texture, int32_t width, int32_t height, int32_t quality) {
  auto canvas = std::make_shared<Canvas>(std::move(texture));
  canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  return canvas;
}

// A software frame keeps its pixel size and takes the layer's logical size.
CanvasPtr SoftwareCanvas(std::shared_ptr<ZyTexture> texture, int32_t width, int32_t height, int32_t materialWidth,
                         int32_t materialHeight) {
  CanvasPtr canvas = CanvasAround(std::move(texture), width, height, 3);
  canvas->width = static_cast<uint32_t>(materialWidth);
  canvas->height = static_cast<uint32_t>(materialHeight);
  return canvas;
}

std::shared_ptr<ZyTexture> FrameTexture(Renderer& renderer, int32_t width, int32_t height, uint32_t internalFormat,
                                        uint32_t glType, uint32_t pixelFormat = GL_BGRA) {
  if (width <= 0 || height <= 0) return nullptr;
  auto texture = renderer.GetResourcePool()->GetTexture(width, height, internalFormat, SizeMode_Exact,
                                                         static_cast<int32_t>(pixelFormat), glType, 0, nullptr);
  return texture && texture->name != 0 ? texture : nullptr;
}

// Step 3: a frame the prefetcher decoded ahead; fenced for this context.
bool TakePrefetched(TimelineDecoderState& state, Renderer& renderer, const project::MediaAsset& asset, int32_t frame,
                    int32_t materialWidth, int32_t materialHeight, uint32_t internalFormat, SourceFrame& source,
                    int32_t& decodedWidth, int32_t& decodedHeight) {
  CpuFrame cpuFrame;
  std::shared_ptr<ZyTexture> texture;
  if (!state.prefetched.Take(asset.ID(), frame, cpuFrame, texture)) return false;
  if (texture) {
    decodedWidth = texture->width;
    decodedHeight = texture->height;
    source.canvas = CanvasAround(texture, decodedWidth, decodedHeight, 2);
    source.hardware = true;
  } else {
    // An entry of another kind, or rows that cannot be uploaded, leave the
    // frame to the reader.
    if (!cpuFrame.pixels) return false;
    auto uploaded = FrameTexture(renderer, cpuFrame.width, cpuFrame.height, internalFormat, GL_UNSIGNED_BYTE);
    if (!uploaded || !renderer.UploadThroughBuffer(uploaded, cpuFrame.pixels.get(), cpuFrame.rowBytes)) return false;
    decodedWidth = cpuFrame.width;
    decodedHeight = cpuFrame.height;
    source.canvas = SoftwareCanvas(uploaded, decodedWidth, decodedHeight, materialWidth, materialHeight);
  }
  source.canvas->texture->RenewFence();
  return true;
}

// Whether the frame's draw into `destination` would be a plain copy of its
// rows onto every texel: 8-bit rows of the destination texture's own size,
// read at full size (no scale), drawn by the copy programs (3 keeps alpha,
// 6 makes it opaque) with no blend over the transparent fill. The rows can
// then go straight into the destination texture, turned as the draw turns
// them, with no frame texture, no fill and no draw.
bool CopiesOntoEveryTexel(const Canvas& destination, int32_t width, int32_t height, int32_t scale, int32_t quality,
                          uint32_t glType, int32_t program) {
  const auto& texture = destination.texture;
  if (glType != GL_UNSIGNED_BYTE || scale != 1 || (program != 3 && program != 6)) return false;
  if (!texture || texture->target != GL_TEXTURE_2D || texture->type != GL_UNSIGNED_BYTE ||
      texture->width != width || texture->height != height)
    return false;
  Canvas sized(texture);
  sized.SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  return sized.pixelWidth == static_cast<uint32_t>(width) && sized.pixelHeight == static_cast<uint32_t>(height);
}

// The rows into the whole of `texture` as the frame's draw writes them:
// bottom row first (the draw turns the frame over), red first, and opaque
// for the programs that make frames without alpha opaque.
bool UploadAsDrawn(Renderer& renderer, const std::shared_ptr<ZyTexture>& texture, const uint8_t* pixels,
                   int64_t rowBytes, uint32_t pixelFormat, bool opaque) {
  const int32_t width = texture->width;
  const int32_t height = texture->height;
  const int64_t tight = static_cast<int64_t>(width) * 4;
  if (rowBytes < tight || tight > std::numeric_limits<int32_t>::max()) return false;
  const int64_t bytes = tight * height;
  const auto& buffer = renderer.EnsureUploadBuffer(texture, bytes);
  if (!buffer || static_cast<int64_t>(buffer->ByteSize()) < bytes) return false;
  auto* mapped = static_cast<uint8_t*>(buffer->Map());
  if (!mapped) return false;
  const bool exchange = pixelFormat == GL_BGRA;
  const uint32_t alpha = opaque ? 0xFF000000u : 0u;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels + static_cast<int64_t>(height - 1 - y) * rowBytes;
    uint8_t* to = mapped + static_cast<int64_t>(y) * tight;
    if (!exchange && !opaque) {
      std::memcpy(to, from, static_cast<size_t>(tight));
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, from + 4 * static_cast<size_t>(x), 4);
      if (exchange) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      p |= alpha;
      std::memcpy(to + 4 * static_cast<size_t>(x), &p, 4);
    }
  }
  buffer->Unmap();
  buffer->UploadTo(texture, static_cast<int32_t>(tight), GL_RGBA);
  return true;
}

// The state the frame's draw leaves behind: the texture's mipmaps stale, the
// canvas sized, the viewport its size, no program, clear colour transparent.
void FinishAsDrawn(Canvas& destination, uint32_t width, uint32_t height, int32_t quality, ShaderState& state) {
  destination.texture->mipmapsValid = false;
  destination.SetSize(width, height, quality);
  glViewport(0, 0, static_cast<GLsizei>(destination.pixelWidth), static_cast<GLsizei>(destination.pixelHeight));
  GLCheckRuntimeErrors();
  state.Release();
  glUseProgram(0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GLCheckRuntimeErrors();
}

// Step 8: a larger canvas for the frame, handed back through `destination`
// (and made the surface's active canvas when the destination was).
void ReplaceDestination(Renderer& renderer, CanvasPtr& destination, uint32_t width, uint32_t height, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  CanvasPtr larger = MakePooledCanvas(renderer.GetResourcePool().get(), static_cast<int32_t>(width),
                                      static_cast<int32_t>(height), destination->texture->internalFormat,
                                      SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  larger->SetSize(width, height, quality);
  const CanvasPtr& active = surface.ActiveCanvas();
  if (active && active->TextureName() == destination->TextureName()) {
    surface.Bind();
    surface.SetOverrideCanvas(larger);
    glActiveTexture(GL_TEXTURE0);
    GLCheckRuntimeErrors();
    glBindTexture(surface.CurrentCanvas()->TextureTarget(), 0);
    GLCheckRuntimeErrors();
    glBindTexture(larger->TextureTarget(), larger->TextureName());
    GLCheckRuntimeErrors();
    surface.Unbind(false);
    destination = surface.ActiveCanvas();
  } else {
    destination = std::move(larger);
  }
}

}  // namespace

int32_t DecodeFrameToCanvas(TimelineDecoderState& decoderState, int32_t materialWidth, int32_t materialHeight,
                            const std::shared_ptr<project::MediaAsset>& asset, double frameRate, int32_t frame,
                            CanvasPtr& destination, int32_t& decodedWidth, int32_t& decodedHeight) {
  Renderer& renderer = *decoderState.renderer;
  const RendererSettings& settings = renderer.Settings();
  const int32_t quality = settings.qualityIndex;
  const int32_t scale = VideoDrawScale(quality);

  // Step 1. A negative frame (a clip played backwards past its start) is as
  // much outside the media as one past its end.
  if (!asset || !destination || !destination->texture || !renderer.Surface() || !renderer.ShaderStateRef())
    return VideoFrame_NoFrame;
  const std::shared_ptr<project::MediaVideoStream> stream = asset->VideoStream();
  if (!stream || frame < 0 || frame >= stream->FrameCount(frameRate)) return VideoFrame_NoFrame;

  const uint32_t internalFormat = destination->texture->internalFormat;
  const std::wstring key = asset->VideoFrameCacheKey(frame);
  const std::shared_ptr<NamedResourceCache> cache = renderer.GetNamedResourceCache();
  SourceFrame source;

  // Step 2.
  std::shared_ptr<ZyTexture> cached;
  if (cache && cache->Find(key, cached) && cached) {
    decodedWidth = cached->width;
    decodedHeight = cached->height;
    source.canvas = CanvasAround(cached, decodedWidth, decodedHeight, 2);
    source.hardware = true;
  }

  // Step 3.
  bool prefetched = static_cast<bool>(source.canvas);
  if (!prefetched && decoderState.prefetchEnabled && decoderState.prefetchRunning)
    prefetched = TakePrefetched(decoderState, renderer, *asset, frame, materialWidth, materialHeight, internalFormat,
                                source, decodedWidth, decodedHeight);

  if (!prefetched) {
    // Step 4.
    const std::shared_ptr<project::MediaAssetReader> reader = asset->GetReader();
    if (!reader || reader->Status() != 0 || !reader->HasVideo()) return VideoFrame_NoFrame;

    // Step 5.
    const auto project = renderer.LockProject();
    const bool limit8 = project && project->Settings().LimitVideoDecodingTo8bit();
    const VideoDecodeType type =
        ChooseVideoDecodeType(renderer.Surface()->BitsPerChannel(), limit8,
                              reader->VideoCanDecodeToDataType(project::ZyChannelDataType_Float16),
                              reader->VideoCanDecodeToDataType(project::ZyChannelDataType_Float32));
    const bool linearRoute = UsesLinearRoute(stream->Codec(), type.dataType, settings.linearColor);
    int32_t request = 0;
    if (decoderState.prefetchRunning) request |= project::MediaDecodeRequest_Prefetching;
    if (quality == 0 || quality == 1) request |= project::MediaDecodeRequest_Reduced;
    if (linearRoute) request |= project::MediaDecodeRequest_LinearLight;

    // Step 6.
    if (decoderState.allowHardwareDecoding && reader->HardwareDecodingAvailable()) {
      auto texture = FrameTexture(renderer, stream->Width(), stream->Height(), internalFormat, type.glType);
      if (texture) {
        if (reader->GetVideoFrameOpenGLUsingFrameRate(frameRate, frame, texture->name, texture->width,
                                                      texture->height, texture->internalFormat) == 0) {
          decodedWidth = texture->width;
          decodedHeight = texture->height;
          if (cache) cache->Replace(key, texture);  // a refusal only costs a decode next time
          source.canvas = CanvasAround(texture, decodedWidth, decodedHeight, 2);
          source.hardware = true;
        } else {
          asset->DisableAssetHardwareDecoding();
        }
      }
    }

    // Step 7.
    if (!source.canvas) {
      int32_t width = 0;
      int32_t height = 0;
      int32_t rowBytes = 0;
      uint8_t* buffer = renderer.DecodeBuffer();
      const int64_t capacity = renderer.DecodeBufferCapacity();
      if (!buffer) return VideoFrame_NoFrame;
      // Red first where the reader gives it: the texture keeps its texels
      // in that order, and BGRA rows would be reordered by the driver on
      // every upload.
      const auto decode = [&](project::ZyImageChannels channels) {
        return reader->GetVideoFrameUsingFrameRate(
            frameRate, frame, settings.sizeWidth, settings.sizeHeight, channels,
            static_cast<project::ZyChannelDataType>(type.dataType),
            static_cast<project::ZyFrameResolution>(VideoDecodeResolution(quality)), renderer.DecodeScratch(),
            renderer.DecodeScratchSize(), buffer, capacity, width, height, nullptr, rowBytes, request);
      };
      uint32_t pixelFormat = GL_RGBA;
      int32_t decoded = decode(project::ZyImageChannels_RGBA);
      if (decoded == project::MediaFrame_Unsupported) {
        pixelFormat = GL_BGRA;
        decoded = decode(project::ZyImageChannels_BGRA);
      }
      if (decoded != 0) return VideoFrame_NoFrame;
      // The rows must lie inside the buffer the reader was given.
      if (width <= 0 || height <= 0 || rowBytes <= 0 || static_cast<int64_t>(rowBytes) * height > capacity)
        return VideoFrame_NoFrame;
      const int32_t program = VideoFrameProgram(linearRoute, settings.linearColor, stream->Alpha() != 0);
      if (CopiesOntoEveryTexel(*destination, width, height, scale, quality, type.glType, program) &&
          UploadAsDrawn(renderer, destination->texture, buffer, rowBytes, pixelFormat, program == 6)) {
        decodedWidth = width;
        decodedHeight = height;
        FinishAsDrawn(*destination, static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality,
                      *renderer.ShaderStateRef());
        glFlush();
        GLCheckRuntimeErrors();
        return VideoFrame_Drawn;
      }
      auto texture = FrameTexture(renderer, width, height, internalFormat, type.glType, pixelFormat);
      if (!texture || !renderer.UploadThroughBuffer(texture, buffer, rowBytes)) return VideoFrame_NoFrame;
      decodedWidth = width;
      decodedHeight = height;
      source.canvas = SoftwareCanvas(texture, width, height, materialWidth, materialHeight);
    }
    source.linearRoute = linearRoute;

    // Step 8.
    const bool tooSmall =
        destination->texture->width < decodedWidth || destination->texture->height < decodedHeight;
    if (tooSmall || (!source.hardware && (quality == 0 || quality == 1))) {
      const int32_t factor = source.hardware ? 1 : scale;
      ReplaceDestination(renderer, destination, static_cast<uint32_t>(decodedWidth * factor),
                         static_cast<uint32_t>(decodedHeight * factor), quality);
    }
  }

  // Step 9.
  const bool hasAlpha = stream->Alpha() != 0;
  const int32_t program = VideoFrameProgram(source.linearRoute, settings.linearColor, hasAlpha);
  const int32_t factor = source.hardware ? 1 : scale;
  const auto width = static_cast<uint32_t>(decodedWidth * factor);
  const auto height = static_cast<uint32_t>(decodedHeight * factor);
  const bool marker = source.hardware && renderer.HardwareFrameMarker();
  DrawFrameIntoCanvas(settings.linearColor, width, height, quality, *destination, *source.canvas,
                      *renderer.Surface()->FrameBuffer(), *renderer.ShaderStateRef(), program,
                      project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), marker);
  if (quality == 0 || quality == 1) destination->SetSize(width, height, quality);
  glFlush();
  GLCheckRuntimeErrors();
  return VideoFrame_Drawn;
}

}  // namespace kavo::lumo::lib
