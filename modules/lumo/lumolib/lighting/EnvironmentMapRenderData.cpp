/*
 * Produces the environment a lit material draws with: a spherical canvas, a CPU copy of its
 * pixels, and the red, green and blue irradiance matrices of that copy. The constructor runs three
 * steps in a fixed order. AcquireSphericalImage picks the image by map type and reads it back to
 * the CPU. ConvertCubeMap, given a cube texture, repaints the image from it and uses the acquired
 * copy as the backdrop. ProjectIrradiance then samples the final copy through the renderer's
 * shared spherical-harmonics object. Every step that binds its own GL texture first unbinds the
 * surface's active canvas texture and binds it again before returning or throwing.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/parallel/ParallelFor.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/lighting/ImageSampling.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/renderer/RendererSurface.h"
#include "sdk/kavo/KavoRenderRecords.h"

namespace kavo::lumo::lib {

namespace {

// Writes all 16 entries, so a material without an image gets zero matrices rather than leftover
// values.
void SetZero(IrradianceMatrix& m) {
  for (int k = 0; k < 16; ++k) m[k] = 0.0f;
}

}  // namespace

// The cube map has to come after acquisition because it paints over the acquired CPU copy. The
// irradiance is taken from whichever image is left at the end.
EnvironmentMapRenderData::EnvironmentMapRenderData(int32_t time, Renderer& renderer, std::shared_ptr<Canvas> canvas,
                                                   int32_t quality, const EnvironmentSettings& settings,
                                                   std::shared_ptr<zytl::gl::ZyCubeTexture> cubeMap)
    : mapType(settings.mapType), sourceID(settings.sourceID), cubeTexture(std::move(cubeMap)) {
  AcquireSphericalImage(time, renderer, canvas, quality);
  if (cubeTexture) ConvertCubeMap(renderer, *cubeTexture);
  if (sphericalCanvas) {
    ProjectIrradiance(renderer);
  } else {
    SetZero(irradianceRed);
    SetZero(irradianceGreen);
    SetZero(irradianceBlue);
  }
}

void EnvironmentMapRenderData::AcquireSphericalImage(int32_t time, Renderer& renderer,
                                                     const std::shared_ptr<Canvas>& canvas, int32_t quality) {
  // Everything is cleared first, so any case that finds no image leaves the canvas and both CPU
  // copies empty, and the constructor then zeroes the matrices.
  sphericalCanvas.reset();
  pixels8.reset();
  pixelsFloat.reset();
  switch (mapType) {
    case EnvironmentMap_Canvas:
      sphericalCanvas = canvas;
      break;
    case EnvironmentMap_Layer: {
      if (sourceID.IsNull()) break;
      CanvasSurface& surface = SurfaceWithGLMembers(renderer);
      // The nested render must leave the frame's motion blur and fog as they were.
      const MotionBlurRenderer motionBlur = *renderer.MotionBlur();
      const Fog fog = *renderer.FogRef();
      tagKavoTexture rendered{};
      const int32_t result =
          renderer.GetLayerTextureInCurrentComposition(sourceID, time, true, quality, 0, &rendered);
      renderer.SetMotionBlurRenderer(motionBlur);
      renderer.SetFog(fog);
      // If the nested render fails or yields no content, there is no image and sphericalCanvas
      // stays empty.
      if (result != 0 || rendered.name == 0 || rendered.contentWidth < 1 || rendered.contentHeight < 1) break;
      const auto width = static_cast<uint32_t>(rendered.contentWidth);
      const auto height = static_cast<uint32_t>(rendered.contentHeight);
      // The surface is unbound while the texture is drawn into the pooled canvas through the
      // surface's frame buffer, and it is bound again on both the normal and the exception path.
      surface.Unbind(false);
      try {
        // SizeMode_AtLeast lets the pool lend a texture larger than the content.
        CanvasPtr target = MakePooledCanvas(renderer.GetResourcePool().get(), rendered.contentWidth,
                                            rendered.contentHeight, static_cast<uint32_t>(rendered.internalFormat),
                                            SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
        DrawTextureIntoCanvas(true, width, height, width, height, 2, *target, rendered, *surface.FrameBuffer(),
                              *renderer.ShaderStateRef(), kavo::project::KavoColor{0.0f, 0.0f, 0.0f, 0.0f},
                              IrradianceMatrix{});
        // The projection reads the pixel size: the canvas covers exactly the
        // rendered content, also when the pool lent a larger texture.
        target->SetSize(width, height, 2);
        sphericalCanvas = std::move(target);
      } catch (...) {
        if (renderer.GetResourceManager()) renderer.GetResourceManager()->ClearReservedTexture(rendered.name);
        surface.Bind();
        throw;
      }
      if (renderer.GetResourceManager()) renderer.GetResourceManager()->ClearReservedTexture(rendered.name);
      surface.Bind();
      break;
    }
    case EnvironmentMap_RendererImage:
      if (!sourceID.IsNull()) sphericalCanvas = renderer.GetEnvironmentImageCanvas();
      break;
    default:
      break;
  }
  // Only a found canvas is read back, so a non-null sphericalCanvas here always comes with exactly
  // one CPU copy.
  if (sphericalCanvas) ReadBack(renderer);
}

void EnvironmentMapRenderData::ReadBack(Renderer& renderer) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  // The read-back covers the whole texture, which may be larger than the canvas's logical size.
  // ProjectIrradiance scales its positions by the logical size, so its samples fall within the
  // first width × height texels.
  const auto& texture = sphericalCanvas->Texture();
  const int32_t w = texture->Width(), h = texture->Height();
  surface.ActiveCanvas()->UnbindTexture();
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  GLint packAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  // At alignment 4, rows of RGBA texels (4 bytes or 16 bytes each) carry no padding, so w × h × 4
  // values fill the buffer exactly. The caller's alignment is restored afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  const size_t values = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // Bytes or floats are chosen by the surface's bits per channel, not by the texture's format.
  // Only one of pixels8 and pixelsFloat is set.
  if (surface.BitsPerChannel() == BitsPerChannel_8) {
    std::vector<unsigned char> buffer(values);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    pixels8 = std::make_shared<PixelData<unsigned char>>(w, h, buffer.data(), PixelFormat_Byte);
  } else {
    std::vector<float> buffer(values);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, buffer.data());
    pixelsFloat = std::make_shared<PixelData<float>>(w, h, buffer.data(), PixelFormat_Float);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glBindTexture(GL_TEXTURE_2D, 0);
  surface.ActiveCanvas()->BindTexture();
}

void EnvironmentMapRenderData::ConvertCubeMap(Renderer& renderer, const zytl::gl::ZyCubeTexture& cube) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  const float s = renderer.Settings().environmentMapSize;
  // Below one row (or not a number) there is no image to paint: the acquired
  // one stays. Sizes whose width overflows an int are no image either.
  if (!std::isfinite(s) || s < 1.0f || 2.0f * s >= 2147483648.0f) return;
  // The image is twice as wide as it is high, as one row spans pi and one column 2 pi. For
  // example, a size of 256 gives 512 × 256.
  const int32_t W = static_cast<int32_t>(2.0f * s);
  const int32_t H = static_cast<int32_t>(s);

  surface.ActiveCanvas()->UnbindTexture();
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.Name());
  GLint faceSize = 0;
  // The size of the +X face is used for all six faces when they are read.
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &faceSize);
  std::vector<std::vector<float>> faces(6);
  if (faceSize > 0) {
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int i = 0; i < 6; ++i) {
      faces[i].assign(static_cast<size_t>(faceSize) * static_cast<size_t>(faceSize) * 4, 0.0f);
      glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA, GL_FLOAT, faces[i].data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  if (faceSize <= 0) {  // an empty cube paints nothing
    surface.ActiveCanvas()->BindTexture();
    return;
  }

  const bool bytes = surface.BitsPerChannel() == BitsPerChannel_8;
  // The old copies are moved out so the new W × H buffer can be allocated. The old copy of the
  // matching depth is then resampled into it and stays visible wherever the cube is transparent.
  std::shared_ptr<PixelData<unsigned char>> old8 = std::move(pixels8);
  std::shared_ptr<PixelData<float>> oldFloat = std::move(pixelsFloat);
  void* image = nullptr;
  if (bytes) {
    pixels8 = std::make_shared<PixelData<unsigned char>>(W, H, nullptr, PixelFormat_Byte);
    image = pixels8->Pixels();
    if (old8) ResamplePixels(old8->Pixels(), old8->width, old8->height, image, W, H, PixelFormat_Byte);
  } else {
    pixelsFloat = std::make_shared<PixelData<float>>(W, H, nullptr, PixelFormat_Float);
    image = pixelsFloat->Pixels();
    if (oldFloat) ResamplePixels(oldFloat->Pixels(), oldFloat->width, oldFloat->height, image, W, H, PixelFormat_Float);
  }

  const float pi = 3.1415927f, twoPi = 6.2831855f;
  const float invW = 1.0f / static_cast<float>(W), invH = 1.0f / static_cast<float>(H);
  // Each k writes one distinct output texel, because the 180-degree turn is one-to-one. The
  // ParallelFor chunks therefore never write the same memory.
  zytl::ParallelFor(static_cast<uint64_t>(W) * static_cast<uint64_t>(H), [&](uint64_t begin, uint64_t end) {
    for (uint64_t k = begin; k < end; ++k) {
      const int64_t c = static_cast<int64_t>(k % static_cast<uint64_t>(W));
      const int64_t r = static_cast<int64_t>(k / static_cast<uint64_t>(W));
      // For example, with W = 512 and H = 256, column 128 and row 64 give phi = pi/2 and theta =
      // pi/4.
      const float theta = std::min(pi, std::max(0.0f, static_cast<float>(r) * invH * pi));
      const float phi = std::min(twoPi, std::max(0.0f, invW * static_cast<float>(c) * twoPi));
      const CubeTexel texel = CubeTexelForDirection(faceSize, phi, theta);
      const float* t = faces[static_cast<size_t>(kCubeFaceBuffer[texel.face])].data() +
                       4 * (static_cast<int64_t>(texel.y) * faceSize + texel.x);
      // Texels with an alpha of at most 0.01, or NaN, keep the backdrop.
      if (!(t[3] > 0.01f)) continue;
      // Turned by 180 degrees.
      const int64_t out = 4 * ((W - 1 - c) + static_cast<int64_t>(W) * (H - 1 - r));
      if (bytes) {
        unsigned char* p = static_cast<unsigned char*>(image) + out;
        // Float cube maps hold values outside 0..1: clamp, never wrap.
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, t[i] * 255.0f)));
      } else {
        std::copy(t, t + 4, static_cast<float*>(image) + out);
      }
    }
  });
  // The six float face copies are freed before the upload.
  faces.clear();

  // The canvas is dropped before the upload, so a failed upload leaves no canvas that disagrees
  // with the new CPU copy.
  sphericalCanvas.reset();
  ResourcePool* pool = renderer.GetResourcePool().get();
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  if (pool) {
    texture = pool->GetTexture(W, H, bytes ? GL_RGBA : GL_RGBA32F, SizeMode_Exact, GL_RGBA,
                               bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, 4, image);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!texture || texture->name == 0) {
    surface.ActiveCanvas()->BindTexture();
    throw zytl::gl::ZyGLexception("Could not create a Canvas", GL_OUT_OF_MEMORY);
  }
  sphericalCanvas = std::make_shared<Canvas>(std::move(texture));
  // The logical size is set to exactly W × H, matching the texture that was requested with
  // SizeMode_Exact.
  sphericalCanvas->SetSize(static_cast<uint32_t>(W), static_cast<uint32_t>(H), 2);
  surface.ActiveCanvas()->BindTexture();
}

void EnvironmentMapRenderData::ProjectIrradiance(Renderer& renderer) {
  if (!pixels8 && !pixelsFloat) return;
  // The renderer's spherical-harmonics object is shared, so its coefficients are cleared on each
  // call and hold this image alone.
  SphericalHarmonics& sh = renderer.GetSphericalHarmonics();
  sh.ClearCoefficients();
  const float W = sphericalCanvas ? static_cast<float>(sphericalCanvas->PixelWidth()) : 0.0f;
  const float H = sphericalCanvas ? static_cast<float>(sphericalCanvas->PixelHeight()) : 0.0f;
  for (int32_t j = 0; j < sh.sampleCount; ++j) {
    const SphericalHarmonics::Sample& sample = sh.samples[static_cast<size_t>(j)];
    // 0.31830987 is 1/pi, so x = phi / (2 pi) × W and y = theta / pi × H. For example, phi = pi
    // with W = 512 gives x = 256, and theta = pi/2 with H = 256 gives y = 128.
    const float x = sample.phi * 0.31830987f * 0.5f * W;
    const float y = sample.theta * 0.31830987f * H;
    if (pixels8) {
      unsigned char colour[4];
      SampleImageBilinear(pixels8->Pixels(), pixels8->width, pixels8->height, 4, x, y, colour);
      sh.AddSampleRGB8(j, colour);
    } else {
      float colour[4];
      SampleImageBilinearFloat(pixelsFloat->Pixels(), pixelsFloat->width, pixelsFloat->height, 4, x, y, colour);
      sh.AddSampleFloat(j, colour);
    }
  }
  sh.NormalizeCoefficients();
  IrradianceMatrix matrices[3];
  sh.GetIrradianceMatrices(matrices);
  irradianceRed = matrices[0];
  irradianceGreen = matrices[1];
  irradianceBlue = matrices[2];
}

}  // namespace kavo::lumo::lib
