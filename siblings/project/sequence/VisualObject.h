#pragma once
// A clip of the editor sequence that shows a picture. Transformation
// properties: "position", "anchorPoint" (2D points), "scale" (Scale3D),
// "rotationZ" and "opacity".
//   world = behaviour effects x local [x origin]
// with the origin transformation putting the picture's centre at the origin.
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/sequence/AbstractSequenceObject.h"

namespace kavo::project {

class VisualObject : public AbstractSequenceObject {
 public:
  int MediaType() const override { return SequenceMediaVideo; }

  // Whether the clip's frame is the sequence's frame size rather than its
  // source's (false until set).
  virtual bool IsFullFrame() const { return fullFrame_; }
  void SetFullFrame(bool on) { fullFrame_ = on; }

  // Motion blur of the clip, its blend mode (0 normal; the renderer library
  // numbers the others) and its masks.
  bool IsMotionBlurEnabled() const { return motionBlur_; }
  void SetMotionBlurEnabled(bool on) { motionBlur_ = on; }
  int BlendMode() const { return blendMode_; }
  void SetBlendMode(int mode) { blendMode_ = mode; }
  // A snapshot, safe while others add masks.
  std::vector<std::shared_ptr<Mask>> Masks() const;
  void AddMask(std::shared_ptr<Mask> mask);

  Matrix4 LocalTransformationAtTime(int time) const;
  // The properties' transformation at the clip's own time `time`, no
  // effects and no origin (as LocalTransformationAtTime).
  Matrix4 TransformationAtTime(int time) const { return LocalTransformationAtTime(time); }
  // translate(-w / 2, -h / 2, 0) for the clip's picture size.
  Matrix4 OriginTransformationAtTime(const Project& project, int time) const;
  // At the clip's own time `time`: its enabled behaviour effects up to (not
  // including) `stopEffect`, then its properties' transformation and, with
  // `includeOrigin`, its origin transformation.
  Matrix4 WorldTransformationAtTime(const Project& project, int time, bool includeOrigin,
                                    const zytl::ZyID& stopEffect) const;

 protected:
  VisualObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame);
  VisualObject(const VisualObject& other);

 private:
  bool fullFrame_ = false;
  bool motionBlur_ = false;
  int blendMode_ = 0;
  mutable std::mutex maskLock_;
  std::vector<std::shared_ptr<Mask>> masks_;
};

}  // namespace kavo::project
