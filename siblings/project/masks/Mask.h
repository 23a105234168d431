#pragma once
// A mask of a layer: a path in the layer's pixel space, placed by its own
// animatable properties "position" (2D point), "rotation" (degrees, float)
// and "scale" (2D vector), with "opacity" (0-100), "feather" (pixels),
// "expansion" (pixels, negative shrinks) and "roundness" (smoothing passes).
#include <memory>
#include <string>

#include <QString>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

// 0 the mask is not drawn; the others merge its coverage into the masks
// before it.
enum MaskBlend : int {
  MaskBlendNone = 0,
  MaskBlendReplace = 1,
  MaskBlendAdd = 2,
  MaskBlendSubtract = 3,
  MaskBlendMultiply = 4,
  MaskBlendMaximum = 5,
  MaskBlendMinimum = 6,
};

// The feather ramp lies inside the outline, outside it, or centred on it.
enum MaskFeather : int {
  MaskFeatherInside = 0,
  MaskFeatherOutside = 1,
  MaskFeatherCentred = 2,
};

class Mask {
 public:
  explicit Mask(std::shared_ptr<MotionPath> path, std::wstring name = L"Mask");
  // Path and properties are copied; the copy keeps the identifier.
  Mask(const Mask& other);
  Mask& operator=(const Mask&) = delete;

  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }
  // Never empty.
  const std::shared_ptr<MotionPath>& Path() const { return path_; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsInverted() const { return inverted_; }
  void SetInverted(bool inverted) { inverted_ = inverted; }
  // How the mask merges with the masks before it (MaskBlend). Stored as
  // given: files may hold values this build does not know.
  int BlendMode() const { return blendMode_; }
  void SetBlendMode(int mode) { blendMode_ = mode; }
  // Where the feather ramp lies (MaskFeather); stored as given.
  int FeatherMode() const { return featherMode_; }
  void SetFeatherMode(int mode) { featherMode_ = mode; }

  // Never empty.
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }

  // From path coordinates to the layer's pixel space at property time `time`:
  // translate(position) x rotate(rotation) x scale(scale). With `inverse`
  // the way back (the identity when the scale is zero).
  zytl::matl::ZyMatrix<4, 4, float> TransformationAtTime(int time, bool inverse) const;

  // Texts of masks, translated in the context "Mask".
  static QString tr(const char* sourceText, const char* disambiguation = nullptr, int n = -1);
  static QString trUtf8(const char* sourceText, const char* disambiguation = nullptr, int n = -1) {
    return tr(sourceText, disambiguation, n);
  }

 private:
  zytl::ZyID id_;
  std::wstring name_;
  std::shared_ptr<MotionPath> path_;
  bool visible_ = true;
  bool inverted_ = false;
  int blendMode_ = MaskBlendAdd;
  int featherMode_ = MaskFeatherCentred;
  std::shared_ptr<PropertyManager> properties_;
};

}  // namespace kavo::project
