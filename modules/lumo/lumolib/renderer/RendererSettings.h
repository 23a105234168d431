#pragma once
// What the application asks of the renderer. The application sets every
// field; the engine changes the view mode, view camera, world-grid flag,
// options 3 and 5, background colour and quality index only for the span of
// one pass or plug-in call, and the render pass as the composition loop goes.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

class Camera;

enum RenderPassKind : int32_t {
  RenderPass_Normal = 1,
  RenderPass_CubeFace = 2,        // a cube-map face of a dynamic reflection
  RenderPass_PlanarReflection = 3,
};

// 0-1 look along Z, 2-3 along X, 4-5 along Y, 6-7 are perspective views.
enum ViewMode : int32_t {
  ViewMode_NoCamera = 6,          // a perspective view without a camera
  ViewMode_CompositionCamera = 7, // the only one with motion blur and depth of field
};

struct RendererSettings {
  // Its text form is part of every canvas-cache key.
  zytl::ZyID settingsId;
  // Handed to the pool by the multisampled passes.
  int32_t renderBufferSampleMode = 0;
  // Compared with 1 by the scene builder.
  int32_t sceneOption = 0;
  // Clear colour of the render.
  kavo::project::KavoColor backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
  // The size image and video materials report; also the image-load limit.
  int32_t sizeWidth = 1920;
  int32_t sizeHeight = 1080;
  // Upper bounds of every canvas, texture and render buffer of a layer.
  int32_t maxWidth = 16384;
  int32_t maxHeight = 16384;
  bool showWorldGrid = false;
  // ANDed with a composition's own motion-blur switch.
  bool motionBlurAllowed = true;
  bool depthOfField = true;        // option 3
  bool lighting = true;            // option 4
  bool shadows = true;             // option 5
  bool dynamicReflections = true;  // option 6
  // The layer texture render runs the layer's effect chain.
  bool effectsEnabled = true;
  // 7: through the composition's own camera; else through viewCamera.
  int32_t viewMode = ViewMode_CompositionCamera;
  std::shared_ptr<Camera> viewCamera;
  // Layers drawn between two glFlush calls; also the cap of a batch run.
  int64_t flushInterval = 32;
  bool collectionOption = false;
  // Asset media is drawn from its proxy when the proxy has video.
  bool useProxies = false;
  // 0..3: canvases at 0.25, 0.5, 1, 1; 3 also selects multisampled runs.
  int32_t qualityIndex = 2;
  bool cacheOption = true;
  // Set by the composition loop.
  int32_t renderPass = RenderPass_Normal;
  int32_t reflectionMapSize = 512;
  int32_t shadowMapSize = 1024;
  // Height of the spherical image a reflection cube map is painted into (its
  // width is twice this). Below 1 or not finite: no conversion.
  float environmentMapSize = 512.0f;
  int32_t maxModelTextureSize = 4096;
  // Colours are processed in linear light.
  bool linearColor = false;

  int32_t MaxWidth() const { return maxWidth; }
  int32_t MaxHeight() const { return maxHeight; }
  int32_t RenderPass() const { return renderPass; }
  void SetRenderPass(int32_t pass) { renderPass = pass; }
  // Copied into plug-in render contexts.
  bool PluginContextFlag() const { return linearColor; }
  bool BoolOption3() const { return depthOfField; }
  bool BoolOption4() const { return lighting; }
  bool BoolOption5() const { return shadows; }
};

}  // namespace kavo::lumo::lib
