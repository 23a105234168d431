#pragma once
// Combines a layer's masks, one by one, into the mask image of the surface's
// back canvas (coverage in alpha, colour 0). Each mask is drawn into an
// interior image (even-odd inside of the outline) and a distance image
// (distance to the outline within the band); a combine program turns them
// into coverage with expansion, feather, feather mode, inversion and
// opacity, and merges it by the mask's blend mode: with GL blending on 8-bit
// targets, in the program (against a copy) on float targets.
//
// Made by the renderer library with its two distance textures and the
// makers of its three programs, which compile on first use. Render thread
// only, with the renderer's GL context current.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace zytl::gl {
class ZyRenderBuffer;
class ZyShaderProgram;
class ZyTexture;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class CanvasSurface;
class MaskData;
class ResourcePool;
class ShaderState;

class MaskCompositor {
 public:
  using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
  using ProgramPtr = std::shared_ptr<zytl::gl::ZyShaderProgram>;

  // Writes a value with red not 0.
  struct InteriorProgram {
    ProgramPtr program;
    int32_t matrix = -1;
  };
  struct CombineProgram {
    ProgramPtr program;
    int32_t matrix = -1, interiorMap = -1, distanceMap = -1, prevMap = -1, textureMapDim = -1,
            textureTopRight = -1, prevTopRight = -1, opacity = -1, expand = -1, maxExpand = -1, blur = -1,
            featherMultipliers = -1, invert = -1, blendMode = -1;
  };
  // textureMap x scalar: the weighted copy of the mask pass.
  struct ScaleProgram {
    ProgramPtr program;
    int32_t matrix = -1, textureMap = -1, scalar = -1;
  };
  struct ProgramMakers {
    std::function<InteriorProgram()> interior;
    std::function<CombineProgram()> combine;
    std::function<ScaleProgram()> scale;
  };

  // `joinTexture` holds min(1, 2 |(u, v) - (0.5, 0.5)|) in its first
  // channel, `edgeTexture` |2t - 1| whatever s; both must be given
  // (std::invalid_argument), as must every maker.
  MaskCompositor(std::shared_ptr<zytl::gl::ZyTexture> joinTexture, std::shared_ptr<zytl::gl::ZyTexture> edgeTexture,
                 ProgramMakers makers);
  // The same with each distance texture made by its maker on first use,
  // with the GL context current and the texture binding and pixel-unpack
  // state as the caller had them afterwards: a renderer that draws no mask
  // never makes them. A maker that gives none throws std::runtime_error then.
  using TextureMaker = std::function<std::shared_ptr<zytl::gl::ZyTexture>()>;
  MaskCompositor(TextureMaker joinTexture, TextureMaker edgeTexture, ProgramMakers makers);
  MaskCompositor(const MaskCompositor&) = delete;
  MaskCompositor& operator=(const MaskCompositor&) = delete;
  virtual ~MaskCompositor() = default;

  // Merges `mask` into the surface's back canvas (bound). The vertex buffer
  // may be empty (client memory). Leaves blending off with GL_FUNC_ADD and
  // (GL_ONE, GL_ONE), no program, the active canvas's texture on unit 0. On
  // float targets the result is a fresh pool texture that becomes the back
  // canvas, and the one before goes back to the pool. Pool and GL failures
  // throw. Virtual so that a test can stand in plain shapes for the masks.
  virtual void Composite(const std::shared_ptr<MaskData>& mask, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                 ShaderState& state, CanvasSurface& surface, int32_t quality, ResourcePool& pool);

  // The three targets from the pool, width x height: the interior in
  // `internalFormat`, the distance in GL_RGBA16F for GL_RGBA (distance
  // precision) and else in `internalFormat`, and the depth-stencil buffer.
  void AllocateTargets(int32_t width, int32_t height, uint32_t internalFormat, ResourcePool& pool);
  void DrawInterior(const Matrix4& matrix, const MaskData& mask,
                    const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, ShaderState& state,
                    CanvasSurface& surface, int32_t quality);
  void DrawDistanceBand(const MaskData& mask, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                        ShaderState& state, CanvasSurface& surface, int32_t quality);
  // `prev` is the float-target copy slot, or empty on 8-bit targets.
  void Combine(const CanvasPtr& prev, Matrix4 matrix, const MaskData& mask, ShaderState& state, CanvasSurface& surface,
               int32_t quality);

  // The programs, compiled on first use (ZyGLSLexception from a failed
  // compile; asked again next time).
  const InteriorProgram& Interior();
  const CombineProgram& Combiner();
  const ScaleProgram& Scale();

  uint32_t JoinTexture() const;
  uint32_t EdgeTexture() const;

  // (fx, fy) of a feather mode; modes other than 0-2 take mode 2's.
  static void FeatherMultipliers(int32_t featherMode, bool inverted, float& fx, float& fy);

  // Bytes held by the three targets.
  uint64_t bytesInUse = 0;
  CanvasPtr interiorCanvas;
  CanvasPtr distanceCanvas;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> depthStencil;
  bool busy = false;

 private:
  uint32_t Made(std::shared_ptr<zytl::gl::ZyTexture>& texture, const TextureMaker& maker) const;

  mutable std::shared_ptr<zytl::gl::ZyTexture> joinTexture_;
  mutable std::shared_ptr<zytl::gl::ZyTexture> edgeTexture_;
  TextureMaker joinMaker_;
  TextureMaker edgeMaker_;
  ProgramMakers makers_;
  InteriorProgram interior_;
  CombineProgram combine_;
  ScaleProgram scale_;
};

}  // namespace kavo::lumo::lib
