#pragma once
// How an image becomes a texture.
namespace kavo::lumo::lib {

struct ImageTextureOptions {
  // The image is a height map to be turned into a normal map.
  bool normalMap = false;
  // Strength of that conversion.
  float normalStrength = 1.0f;
  // A texture of a 3D model: also bounded by the settings' maximum
  // model-texture size, and keyed apart.
  bool modelTexture = false;
};

}  // namespace kavo::lumo::lib
