#pragma once
// Combines a layer's masks, one at a time, into the canvas surface's back
// canvas (the mask value in alpha). Made by the renderer library with its
// programs; the layer mask pass also uses its weighted-copy program to
// average the masks of motion-blur samples.
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyShaderProgram;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class CanvasSurface;
class ResourcePool;
class ShaderState;
struct MaskData;

class MaskCompositor {
 public:
  virtual ~MaskCompositor() = default;

  // Composites `mask` into the back canvas of the bound `surface`.
  // `vertexBuffer` may be empty. Until the compositing programs are in,
  // this throws std::logic_error and changes nothing.
  virtual void Composite(const std::shared_ptr<MaskData>& mask,
                         std::shared_ptr<zytl::gl::ZyVertexBufferObject>& vertexBuffer,
                         const std::shared_ptr<ShaderState>& state, CanvasSurface& surface, int32_t quality,
                         const std::shared_ptr<ResourcePool>& pool);

  // Writes texture(textureMap, texCoord) * scalar: attribute 0 the
  // position, 8 the texture coordinate.
  std::shared_ptr<zytl::gl::ZyShaderProgram> scaleProgram;
  int32_t scaleMatrixLocation = -1;
  int32_t scaleTextureLocation = -1;
  int32_t scaleScalarLocation = -1;
  bool busy = false;
};

}  // namespace kavo::lumo::lib
