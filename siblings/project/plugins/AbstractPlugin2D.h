/*
 * Extends the plug-in interface with the renderer-facing operations of a 2D video effect in slots
 * 46 to 48: how far its output grows past each side of the source, rendering a source texture into
 * an output texture, and how it moves pixels. Layers arrive as weak pointers, so an effect must
 * lock each one and handle an expired one.
 */
#pragma once
// A 2D video effect.
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPlugin2D : public AbstractPlugin {
 public:
  using LayerChain = std::vector<std::weak_ptr<AbstractLayer>>;

  AbstractPlugin2D() = default;
  ~AbstractPlugin2D() override;

  // Results are the native interface's error codes (0 success).
  virtual int GetRenderGrowth(EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                              tagKavoTexture& source, int width, int height, float renderScale,
                              float pixelAspectRatio, bool compositionSized, float* transform, int compositionTime,
                              int time, int compositionFrame, int frame, int length, int* growthLeft,
                              int* growthRight, int* growthTop, int* growthBottom) = 0;  // 46
  // Matrices arrive as raw float pointers with no size, and growth comes as plain ints, where
  // GetRenderGrowth writes it through pointers.
  virtual int Render(EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                     unsigned int hostValue, tagKavoTexture& source, tagKavoTexture& output, int width, int height,
                     float renderScale, int resolutionMode, float pixelAspectRatio, bool compositionSized,
                     float* transform, float* clipMatrix, float* eyeMatrix, float* cameraProjection,
                     float* cameraView, int compositionTime, int time, int compositionFrame, int frame, int length,
                     int growthLeft, int growthRight, int growthTop, int growthBottom) = 0;  // 47
  // How the effect moves pixels at `time`; the identity unless the effect says otherwise.
  virtual zytl::matl::ZyMatrix<4, 4, float> GetPixelDataTransform(EffectInstance* instance, int time);  // 48
};

}  // namespace kavo::project
