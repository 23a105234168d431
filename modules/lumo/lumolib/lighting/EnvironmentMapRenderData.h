#pragma once
// What a lit, reflective material draws with: its environment as a
// spherical (latitude-longitude) canvas, optionally painted from a dynamic
// reflection cube map, and the three irradiance matrices of that image.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/lighting/PixelData.h"
#include "modules/lumo/lumolib/lighting/SphericalHarmonics.h"

namespace zytl::gl {
class ZyCubeTexture;
}

namespace kavo::lumo::lib {

class Canvas;
class Renderer;

enum EnvironmentMapType : int32_t {
  EnvironmentMap_Canvas = 1001,       // the canvas handed in
  EnvironmentMap_Layer = 1002,        // a layer of the composition, rendered for it
  EnvironmentMap_RendererImage = 1003,  // the renderer's environment image
};

// The material's environment choice.
struct EnvironmentSettings {
  int32_t mapType = EnvironmentMap_RendererImage;
  zytl::ZyID sourceID;
};

class EnvironmentMapRenderData {
 public:
  // Needs the renderer's GL members with its context current. `time` is the
  // frame a source layer is rendered at; `canvas` is the 1001 image.
  EnvironmentMapRenderData(int32_t time, Renderer& renderer, std::shared_ptr<Canvas> canvas, int32_t quality,
                           const EnvironmentSettings& settings,
                           std::shared_ptr<zytl::gl::ZyCubeTexture> cubeMap = nullptr);

  // Fills sphericalCanvas and its CPU copy; both empty when there is none.
  void AcquireSphericalImage(int32_t time, Renderer& renderer, const std::shared_ptr<Canvas>& canvas,
                             int32_t quality);
  // Paints the cube map over a spherical image of the settings' environment-map
  // size (the acquired image, rescaled, shows where the cube is transparent).
  void ConvertCubeMap(Renderer& renderer, const zytl::gl::ZyCubeTexture& cubeTexture);
  // The irradiance matrices of the CPU copy; unchanged without one.
  void ProjectIrradiance(Renderer& renderer);

  IrradianceMatrix irradianceRed;
  IrradianceMatrix irradianceGreen;
  IrradianceMatrix irradianceBlue;
  std::shared_ptr<Canvas> sphericalCanvas;
  int32_t mapType = EnvironmentMap_RendererImage;
  zytl::ZyID sourceID;
  std::shared_ptr<zytl::gl::ZyCubeTexture> cubeTexture;
  std::shared_ptr<PixelData<unsigned char>> pixels8;
  std::shared_ptr<PixelData<float>> pixelsFloat;

 private:
  void ReadBack(Renderer& renderer);
};

}  // namespace kavo::lumo::lib
