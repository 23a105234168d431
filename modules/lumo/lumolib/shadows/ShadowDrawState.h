#pragma once
// The GL state a shadow caster draw runs in: the batch's targets as draw
// buffers, the caster texture, the program with the batch's uniforms and,
// for a receiver that draws its own depth, its depth texture. The renderer
// library builds the two the shadow-map renderer holds (the main state,
// which owns the shadow framebuffer, and the receiver-depth state) and
// gives Begin and End; the stored parameters are set here before its Begin.
#include <cstdint>
#include <memory>
#include <vector>

namespace zytl::gl {
class ZyFrameBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class AlphaShadowMap;
class AlphaShadowMapProgram;
class Camera;
class Canvas;
class Renderer;
class ShaderState;

// Binds `frameBuffer` with colour writes off, `colour` at colour attachment
// 0 (only to complete it) and `depth` as depth attachment, and clears the
// depth to 1 with the depth test on (GL_LEQUAL). EndDepthOnlyDraw undoes it.
void BeginDepthOnlyDraw(zytl::gl::ZyFrameBuffer& frameBuffer, const std::shared_ptr<zytl::gl::ZyTexture>& colour,
                        const std::shared_ptr<zytl::gl::ZyTexture>& depth);
void EndDepthOnlyDraw(zytl::gl::ZyFrameBuffer& frameBuffer);

class ShadowDrawState {
 public:
  explicit ShadowDrawState(std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer);
  virtual ~ShadowDrawState();
  ShadowDrawState(const ShadowDrawState&) = delete;
  ShadowDrawState& operator=(const ShadowDrawState&) = delete;

  // Ends drawing with the program; releases what Begin bound. Nothing when
  // the state is not open.
  virtual void End(Renderer& renderer) = 0;
  // Stores the parameters, then opens the state (OnBegin). An open state is
  // ended first.
  void Begin(Renderer& renderer, int32_t pass, const std::shared_ptr<AlphaShadowMapProgram>& program,
             const std::shared_ptr<Canvas>& casterCanvas, const std::shared_ptr<Camera>& lightCamera,
             const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, int32_t special, int32_t first, int32_t last,
             const std::shared_ptr<Canvas>& depthCanvas);
  bool IsOpen() const { return open_; }
  // Opens the state again with the stored parameters, after a picture was
  // rendered with it ended. `fresh`: a state whose target can start cleared
  // clears it (the alpha shadow targets never do).
  void Resume(Renderer& renderer, bool fresh);

  // Fills target `target` (0 the alpha targets, 1 the spread targets) of
  // maps first..last with (0, 0, 0, 0), each texture once.
  void ClearTargets(Renderer& renderer, int32_t target, const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                    int32_t first, int32_t last);
  // Clears the depth of a model receiver that casts no shadow itself, so the
  // next batch does not test against its depth.
  void ClearModelDepth(const AlphaShadowMap& map);

  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& FrameBuffer() const { return frameBuffer_; }

  // The stored parameters of the last Begin.
  std::shared_ptr<ShaderState> shaderState;
  int32_t pass = 0;
  std::shared_ptr<AlphaShadowMapProgram> program;
  std::shared_ptr<Canvas> casterCanvas;
  std::shared_ptr<Camera> lightCamera;
  std::vector<std::shared_ptr<AlphaShadowMap>> maps;
  int32_t special = -1;
  int32_t first = 0;
  int32_t last = -1;
  std::shared_ptr<Canvas> depthCanvas;

 protected:
  virtual void OnBegin(Renderer& renderer) = 0;
  // The `fresh` of the Resume that is opening the state; false for Begin.
  bool ResumedFresh() const { return fresh_; }
  bool open_ = false;

 private:
  std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer_;
  bool fresh_ = false;
};

}  // namespace kavo::lumo::lib
