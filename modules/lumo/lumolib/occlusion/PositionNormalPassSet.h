#pragma once
// The renderer's position and normal pass variants (text box, flat layers,
// 3D models) and the two alphas the pass writes: the receiver's, where the
// occlusion term computes occlusion, and the casters', which only occlude.
// Made by the renderer library; each variant is compiled on first use.
#include <cstdint>
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class Camera;
class PositionNormalPass;
class Renderer;
class TriangleList;

class PositionNormalPassSet {
 public:
  // Every variant must be given (std::invalid_argument).
  PositionNormalPassSet(std::shared_ptr<PositionNormalPass> textBox, std::shared_ptr<PositionNormalPass> flat,
                        std::shared_ptr<PositionNormalPass> model, float receiverAlpha, float casterAlpha);
  ~PositionNormalPassSet();
  PositionNormalPassSet(const PositionNormalPassSet&) = delete;
  PositionNormalPassSet& operator=(const PositionNormalPassSet&) = delete;

  // The text-box pass for material kind 9, the model pass for 12, the
  // flat-layer pass for every other kind.
  const std::shared_ptr<PositionNormalPass>& PassForKind(int32_t materialKind) const;
  // The pass made current and compiled when it has no program yet.
  PositionNormalPass& SelectPass(int32_t materialKind);

  // Draws lists first..last, which share a material, with the current pass
  // current: by the first list's material, its text drawer, its model
  // drawer or the flat quads. Ends with glFlush.
  void DrawRun(Renderer& renderer, const std::shared_ptr<Camera>& camera,
               const std::vector<std::shared_ptr<TriangleList>>& lists, int64_t first, int64_t last);

  const std::shared_ptr<PositionNormalPass>& TextBoxPass() const { return textBox_; }
  const std::shared_ptr<PositionNormalPass>& DefaultPass() const { return default_; }
  const std::shared_ptr<PositionNormalPass>& CurrentPass() const { return current_; }
  const std::shared_ptr<PositionNormalPass>& Model3DPass() const { return model_; }
  float ReceiverAlpha() const { return receiverAlpha_; }
  float CasterAlpha() const { return casterAlpha_; }

 private:
  std::shared_ptr<PositionNormalPass> textBox_;
  std::shared_ptr<PositionNormalPass> default_;
  std::shared_ptr<PositionNormalPass> current_;
  std::shared_ptr<PositionNormalPass> model_;
  float receiverAlpha_;
  float casterAlpha_;
};

}  // namespace kavo::lumo::lib
