#pragma once
// What the position and normal pass needs of the materials that draw their
// own geometry there (text boxes and 3D models). Those materials implement
// it beside `AbstractMaterial`; the pass finds it with a dynamic_cast, and a
// text or model layer without it draws nothing into the targets. Effect
// layers in 3D are prepared through their shadow-caster hook (the same
// preparation for a camera) and offer their own lists as an
// EffectTriangleListSource.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"

namespace zytl::gl {
class ZyShaderProgram;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Camera;
class PositionNormalPass;
class Renderer;
class TriangleList;

// A text box: its glyph triangles, with the text-box pass current.
class TextPositionNormalSource {
 public:
  virtual ~TextPositionNormalSource() = default;
  // Whether the text has glyph lists (a fitted camera would cut them).
  virtual bool HasGlyphLists() const = 0;
  // `buffer` may be empty (client memory). `own`: the text-box pass's own
  // uniform locations.
  virtual void DrawTextPositionNormal(const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& secondCamera,
                                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                                      const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                                      int32_t normalMatrixLocation, const std::array<int32_t, 4>& own,
                                      const std::shared_ptr<TriangleList>& list, Renderer& renderer) = 0;
};

// A 3D model: its groups drawn with the given pass current; the child lists
// are those other model lists append to draw in one go.
class ModelPositionNormalSource {
 public:
  virtual ~ModelPositionNormalSource() = default;
  virtual std::vector<std::shared_ptr<TriangleList>>& ChildLists() = 0;
  virtual void DrawPositionNormalGroups(PositionNormalPass& pass, Renderer& renderer,
                                        const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples) = 0;
};

}  // namespace kavo::lumo::lib
