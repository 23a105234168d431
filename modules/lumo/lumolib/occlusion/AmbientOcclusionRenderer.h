#pragma once
// Screen-space ambient occlusion: from a pair of eye-space position and
// normal targets, a first pass computes the occlusion term per pixel from
// samples of the positions around it, a second blurs the term with weights
// that fall off with depth difference. The result, white where nothing
// occludes, goes into the surface's back canvas.
#include <cstdint>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/occlusion/AmbientOcclusionUniforms.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class Canvas;
class Renderer;
struct AmbientOcclusionSettings;

class AmbientOcclusionRenderer {
 public:
  // Builds both programs in the GL context current now (ZyShaderProgram's
  // exceptions on a compile or link failure). Ends with program 0 current.
  AmbientOcclusionRenderer();
  ~AmbientOcclusionRenderer();
  AmbientOcclusionRenderer(const AmbientOcclusionRenderer&) = delete;
  AmbientOcclusionRenderer& operator=(const AmbientOcclusionRenderer&) = delete;

  // The blurred occlusion of the targets into the surface's back canvas
  // (the caller attaches its map there first). Negative counts and radii
  // count as 0; a sample count of 0 occludes nothing. Ends with the caller's
  // canvas current, units 0 and 1 unbound, program 0 and glFinish done.
  void Render(Renderer& renderer, const AmbientOcclusionSettings& settings, const std::shared_ptr<Canvas>& positions,
              const std::shared_ptr<Canvas>& normals, int32_t quality);

  // The two passes on their own, into the attached back canvas.
  void RenderTerm(Renderer& renderer, const AmbientOcclusionSettings& settings, const Canvas& positions,
                  const Canvas& normals);
  void RenderBlur(Renderer& renderer, const AmbientOcclusionSettings& settings, const Canvas& positions,
                  const Canvas& term);

  const std::shared_ptr<zytl::gl::ZyShaderProgram>& TermProgram() const { return termProgram_; }
  const std::shared_ptr<zytl::gl::ZyShaderProgram>& BlurProgram() const { return blurProgram_; }
  const AmbientOcclusionUniforms& TermUniforms() const { return termUniforms_; }
  const AmbientOcclusionUniforms& BlurUniforms() const { return blurUniforms_; }

  static const std::string& VertexSource();
  static const std::string& TermFragmentSource();
  static const std::string& BlurFragmentSource();

 private:
  std::shared_ptr<zytl::gl::ZyShaderProgram> termProgram_;
  AmbientOcclusionUniforms termUniforms_;
  std::shared_ptr<zytl::gl::ZyShaderProgram> blurProgram_;
  AmbientOcclusionUniforms blurUniforms_;
};

}  // namespace kavo::lumo::lib
