#pragma once
// One drawable unit of a model layer: the render groups that share an asset
// and every setting a draw depends on, with the world matrices of all their
// instances per batch and motion-blur sample.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"

namespace kavo::project {
class GeometryBatch;
class Model3DAsset;
class Model3DAssetInstance;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Canvas;
class EnvironmentMapRenderData;
struct TextureEnvMode;

struct Model3DRenderItem {
  // Instance lists start with room for this many matrices.
  static constexpr size_t kReservedInstances = 50;

  struct Lighting {
    bool illuminated = false;
    bool receiveShadows = false;
    bool castShadows = false;
    float selfShadowBias = 0.0f;
  };
  struct Flags {
    bool billboardedShadows = false;
    bool billboardedLights = false;
  };

  Model3DRenderItem(int32_t frame, int32_t layerTime, const std::shared_ptr<kavo::project::Model3DAsset>& asset,
                    const std::shared_ptr<kavo::project::Model3DAssetInstance>& instance,
                    std::shared_ptr<TextureEnvMode> textureEnvMode,
                    std::shared_ptr<EnvironmentMapRenderData> environmentMap, const AmbientOcclusionSettings& ao,
                    const Lighting& lighting, const Flags& flags, int32_t sampleCount, bool isStatic,
                    std::vector<std::vector<std::shared_ptr<kavo::project::GeometryBatch>>> batchLists,
                    std::unordered_map<std::wstring, std::shared_ptr<Canvas>> reflections);

  int32_t frame;
  int32_t layerTime;
  std::weak_ptr<kavo::project::Model3DAsset> asset;
  std::weak_ptr<kavo::project::Model3DAssetInstance> instance;
  std::wstring assetIdText;
  std::wstring instanceIdText;
  // [batch][sample] -> world matrices of every instance.
  std::vector<std::vector<std::vector<Matrix4>>> instances;
  std::shared_ptr<TextureEnvMode> textureEnvMode;
  std::shared_ptr<EnvironmentMapRenderData> environmentMap;
  AmbientOcclusionSettings aoSettings;
  std::shared_ptr<Canvas> aoCanvas;
  bool illuminated;
  bool receiveShadows;
  bool castShadows;
  float selfShadowBias;
  bool billboardedShadows;
  bool billboardedLights;
  bool staticGeometry;
  std::vector<std::vector<std::shared_ptr<kavo::project::GeometryBatch>>> batches;
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> reflectionCanvases;
};

}  // namespace kavo::lumo::lib
