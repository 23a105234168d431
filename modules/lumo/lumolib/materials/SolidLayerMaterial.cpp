/*
 * Draws a solid colour layer. FillBackCanvas sizes the surface's back canvas and draws one quad
 * coloured with FillColour. RenderContent fills it and swaps the canvases. RenderDepth fills a
 * pool canvas attached to the surface and writes it as depth. When the material has a SolidAsset,
 * the colour is re-read from it at every fill, so color_ holds the last colour seen.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"


#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/TextureDepth.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "foundation/gl/ZyTexture.h"
#include "siblings/project/assets/SolidAsset.h"

namespace kavo::lumo::lib {

namespace {
// This is the shader-table program FillBackCanvas draws its coloured quad with.
constexpr int32_t kFlatColourProgram = 16;
}

// Times, offsets, frames and blend mode are all zero, with no proxy, cache mode 0, no mipmaps and
// no asset, so the colour is fixed.
SolidLayerMaterial::SolidLayerMaterial(int32_t width, int32_t height, const kavo::project::KavoColor& color,
                                       float pixelAspect, std::shared_ptr<MaskDataList> masks,
                                       const MaterialEffectList& effects, NestingChain nesting)
    : AbstractMaterial(MaterialKind_Solid, width, height, pixelAspect, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, std::move(masks),
                       effects, nullptr, 0, false, std::move(nesting)),
      color_(color) {}

SolidLayerMaterial::SolidLayerMaterial(const MaterialBaseArguments& b, const kavo::project::KavoColor& color,
                                       const std::shared_ptr<kavo::project::SolidAsset>& asset)
    : AbstractMaterial(MaterialKind_Solid, b.width, b.height, b.pixelAspect, b.offsetX, b.offsetY,
                       b.compositionTime, b.layerTime, b.compositionFrame, b.layerFrame, b.layerFrameCount,
                       b.blendMode, b.masks, b.effects, b.proxyMaterial, b.cacheMode, b.generateMipmaps, b.nesting),
      color_(color),
      asset_(asset) {}

// This is const, so it reads the asset without storing its colour. Only FillColour updates color_.
kavo::project::KavoColor SolidLayerMaterial::Color() const {
  const auto asset = asset_.lock();
  return asset ? asset->Color() : color_;
}

int32_t SolidLayerMaterial::FillBackCanvas(Renderer& renderer, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  Canvas& back = *surface.BackCanvas();
  // The canvas is sized to the material's pixels at `quality` before the quad is set up.
  back.SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), quality);
  surface.DrawQuad(state);
  const auto matrix = zytl::gl::PixelOrthoMatrix(width_, height_, static_cast<int32_t>(back.pixelWidth),
                                                 static_cast<int32_t>(back.pixelHeight), 1.0f);
  float rgba[4];
  FillColour(renderer, rgba);
  const float r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // These are the texture-coordinate extents of the quad, as the canvas's pixel size over its
  // size. Example: width 100 with pixelWidth 200 gives su 2. A zero size gives 0 instead of a
  // division by zero.
  const float su = back.width ? static_cast<float>(back.pixelWidth) / static_cast<float>(back.width) : 0.0f;
  const float sv = back.height ? static_cast<float>(back.pixelHeight) / static_cast<float>(back.height) : 0.0f;
  // There are four vertices of x, y, u, v, r, g, b, a, in the order (0,0), (w,0), (0,h), (w,h).
  const float quad[32] = {0, 0, 0,  0,  r, g, b, a, w, 0, su, 0,  r, g, b, a,
                          0, h, 0,  sv, r, g, b, a, w, h, su, sv, r, g, b, a};
  state.UseTableProgram(kFlatColourProgram, matrix, 0, 0);
  zytl::gl::DrawColoredTexturedQuad(quad);
  state.Release();
  glFlush();
  zytl::gl::GLCheckRuntimeErrors();
  // This path always returns 0.
  return 0;
}

void SolidLayerMaterial::FillColour(const Renderer& renderer, float (&rgba)[4]) {
  const bool linear = renderer.Settings().linearColor;
  const auto asset = asset_.lock();
  // Last seen colour: a solid whose asset has gone keeps drawing it.
  if (asset) color_ = asset->Color();
  const float a = color_.A();
  // The colour is premultiplied. Example: R 1, G 0.5, B 0 with alpha 0.5 gives 0.5, 0.25, 0, 0.5.
  rgba[0] = color_.R(linear) * a;
  rgba[1] = color_.G(linear) * a;
  rgba[2] = color_.B(linear) * a;
  rgba[3] = a;
}

int32_t SolidLayerMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                          const std::shared_ptr<Camera>&, Renderer& renderer, int32_t quality, float,
                                          const LightDataMap&, RenderLookupTables&) {
  // It returns 2 when the render is cancelled, before anything is drawn.
  if (renderer.IsCancelled()) return 2;
  FillBackCanvas(renderer, quality);
  renderer.Surface()->SwapCanvases();
  return 0;
}

int32_t SolidLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                        const std::shared_ptr<TriangleList>&,
                                        const std::shared_ptr<TriangleList>& parentList,
                                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                        float, std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                        RenderBufferPtr& depthRenderBuffer) {
  if (renderer.IsCancelled()) return 2;
  // An empty size returns 1, with no depth written.
  if (width_ <= 0 || height_ <= 0) return 1;
  const std::shared_ptr<Camera> view = PictureDepthCamera(camera, parentList, *this);
  CanvasSurface& surface = *renderer.Surface();
  // The fill goes into a texture of our own that takes the back slot for it.
  const uint32_t format = surface.BackCanvas()->Texture()->internalFormat;
  // The pool canvas is exactly the material's size, in the back canvas's internal format.
  CanvasPtr picture = MakePooledCanvas(renderer.GetResourcePool().get(), width_, height_, format, SizeMode_Exact,
                                       GL_RGBA, GL_UNSIGNED_BYTE);
  surface.Bind();
  surface.AttachCanvas(picture);
  FillBackCanvas(renderer, quality);
  surface.AttachCanvas(picture);
  surface.Unbind(false);
  WritePictureDepth(renderer, *view, quality, picture->Texture(), picture->uExtent, picture->vExtent, depthTexture,
                    depthRenderBuffer);
  return 0;
}

std::shared_ptr<SolidLayerMaterial> CreateSolidMaterial(int32_t width, int32_t height,
                                                        const kavo::project::KavoColor& color, double pixelAspect,
                                                        NestingChain nesting) {
  // The pixel aspect is narrowed to float. The mask list is new and empty.
  return std::make_shared<SolidLayerMaterial>(width, height, color, static_cast<float>(pixelAspect),
                                              CreateMaskDataList(), MaterialEffectList{}, std::move(nesting));
}

}  // namespace kavo::lumo::lib
