#pragma once
// The material of a 3D-model layer for the scene builder: the model prepared
// at the frame (over the motion-blur sample range when the layer blurs),
// wrapped with the layer's masks, effects and the clip window of its plane.
#include <cstdint>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerTransforms.h"

namespace kavo::project {
class CompositionAsset;
class Model3DLayer;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class MaterialFactoryContext;
class Model3DLayerMaterial;
class Renderer;
struct MaterialProperties;
struct Model3DSampleRange;
struct TextureEnvMode;

struct Model3DMaterialRequest {
  // The scene builder's cache-key prefix followed by the layer's ID text.
  std::wstring name;
  std::shared_ptr<kavo::project::Model3DLayer> layer;
  std::shared_ptr<kavo::project::CompositionAsset> composition;
  // Handed to every render group of the model.
  std::shared_ptr<TextureEnvMode> textureEnvMode;
  std::shared_ptr<MaterialProperties> properties;
  LayerMatrix parentMatrix;
  // One per motion-blur sample time (at least one).
  LayerMatrixList sampleMatrices;
  LayerMatrix worldMatrix;
  std::shared_ptr<kavo::project::Project> project;
  int32_t frame = 0;
  // Sample window, ms relative to the layer.
  int32_t first = 0;
  int32_t last = 0;
  int32_t blendMode = 0;
  Renderer* renderer = nullptr;
  bool motionBlur = false;
  // The plane lies where the world matrix alone puts it (flat layers);
  // else under parent x world.
  bool useWorldMatrix = false;
  MaterialFactoryContext* context = nullptr;
  NestingChain nesting;
};

// The sample range the model is prepared over: first..last in the renderer's
// step, or the layer time alone without motion blur.
Model3DSampleRange Model3DMaterialSampleRange(const Model3DMaterialRequest& request, int32_t layerTime);

// Empty when the renderer is cancelled before or after the preparation, or
// when the request has no layer or project.
std::shared_ptr<Model3DLayerMaterial> CreateModel3DLayerMaterial(const Model3DMaterialRequest& request);

}  // namespace kavo::lumo::lib
