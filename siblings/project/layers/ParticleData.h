#pragma once
// One particle a 3D effect generated for a frame, and its placement. The
// record holds the particle's state at the frame and at the start of the
// span of frames a motion-blurred frame covers; between them the state moves
// linearly.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class AbstractLayer;

struct ParticleData {
  int group = 1;       // emitter, counted from 1
  int ordinal = 1;     // within the group, counted from 1
  int groupCount = 1;  // read from the first record of a list
  // The particle may be drawn as a preview point.
  uint8_t previewFlag = 0;
  // The picture: an image file, else a layer at a frame, else the sprite.
  std::wstring imagePath;
  std::shared_ptr<AbstractLayer> sourceLayer;
  int sourceFrame = 0;
  zytl::matl::ZyPoint<2, float> firstTextureCorner{0.0f, 0.0f};
  zytl::matl::ZyPoint<2, float> secondTextureCorner{1.0f, 1.0f};
  float width = 0.0f;  // pixels
  float height = 0.0f;
  // Handed on to the particle's triangle list unchanged.
  int firstPassInt = 0;
  int secondPassInt = 0;
  int blendMode = 0;
  int textureMode = 0;
  float textureValue = 0.0f;
  KavoColor color{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t passByte = 0;  // handed on unchanged
  // Shading percentages (0 to 100): how much the particle is lit, and how
  // strongly.
  float firstShading = 0.0f;
  float secondShading = 0.0f;
  float passFloat = 0.0f;  // handed on unchanged
  // The state at the frame.
  zytl::matl::ZyPoint<3, float> position{0.0f, 0.0f, 0.0f};
  float rotation = 0.0f;  // about Z, radians
  float scale = 1.0f;
  // The state at the start of the motion-blur span.
  zytl::matl::ZyPoint<3, float> startPosition{0.0f, 0.0f, 0.0f};
  float startRotation = 0.0f;
  float startScale = 1.0f;
};

// translate(position) x rotateZ(rotation) x scale(scale).
zytl::matl::ZyMatrix<4, 4, float> ParticleTransformation(const ParticleData& particle);
// The same for the state a fraction `s` of the way from the span's start
// (0) to the frame (1); other values extrapolate.
zytl::matl::ZyMatrix<4, 4, float> ParticleMotionBlurTransformation(const ParticleData& particle, double s);

}  // namespace kavo::project
