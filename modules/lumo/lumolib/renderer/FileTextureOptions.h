#pragma once
// How an image file becomes a texture.
namespace kavo::lumo::lib {

struct FileTextureOptions {
  // Colour multiplied by alpha on upload.
  bool premultiplyAlpha = false;
  // The picture is resized by this factor (1: as stored).
  float scale = 1.0f;
  // false: the image's bottom row is texel row 0, as GL draws it.
  bool topRowFirst = false;
  // The first channel is a height map, turned into a normal map of
  // `conversionStrength` before upload.
  bool convertBumpToNormal = false;
  float conversionStrength = 1.0f;
  // A 3D model's map (named apart from the same file used elsewhere).
  bool modelTexture = false;
};

}  // namespace kavo::lumo::lib
