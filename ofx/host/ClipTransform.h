#pragma once
// The 3D extension's transform of one clip at one time: the world matrix of
// the layer or sequence clip that feeds it, row by row, and whether that
// layer is 3D. Made for one action; one that finds nothing to describe
// reports itself invalid and is not handed out.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class ClipInstance;

class ClipTransform : public PropertyMap {
 public:
  // `time` in frames of the clip's instance (OpenFX time).
  ClipTransform(ClipInstance* clip, double time);
  ~ClipTransform() override;
  ClipTransform(const ClipTransform&) = delete;
  ClipTransform& operator=(const ClipTransform&) = delete;

  ClipInstance* Clip() const { return clip_; }
  double Time() const { return time_[0]; }
  bool IsValid() const { return valid_; }
  // Row-major: translation in elements 3, 7 and 11.
  double MatrixElement(int index) const { return matrix_[index]; }
  bool Is3D() const { return is3D_.Value(); }

 private:
  Properties::Type type_;
  Properties::Time time_;
  Properties::Kelvro3DTransformMatrix matrix_;
  Properties::KelvroImageClipIs3D is3D_;
  ClipInstance* clip_;
  bool valid_ = true;
};

}  // namespace kavo::pendrel::OFX
