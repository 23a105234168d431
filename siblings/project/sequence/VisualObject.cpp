/*
 * Answers transformation queries for a picture clip and keeps its mask list. The world
 * transformation is built from the behaviour effects' matrix, then the clip's own property
 * transformation, then, if asked for, a translation that centres the picture. Masks sit behind a
 * mutex, so a reader gets a copy while others append.
 */
#include "siblings/project/sequence/VisualObject.h"

#include "siblings/project/layers/BehaviorStack.h"
#include "siblings/project/layers/TransformProperties.h"

namespace kavo::project {

VisualObject::VisualObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : AbstractSequenceObject(id, std::move(name), startFrame, endFrame) {
  // The transformation properties exist from construction on, because LocalTransformationAtTime
  // reads them.
  CreateClipTransformProperties(*Properties());
}

VisualObject::VisualObject(const VisualObject& other)
    : AbstractSequenceObject(other),
      fullFrame_(other.fullFrame_),
      motionBlur_(other.motionBlur_),
      blendMode_(other.blendMode_),
      masks_(other.Masks()) {}

std::vector<std::shared_ptr<Mask>> VisualObject::Masks() const {
  std::lock_guard<std::mutex> guard(maskLock_);
  return masks_;
}

void VisualObject::AddMask(std::shared_ptr<Mask> mask) {
  // A null mask is ignored, so masks_ never holds null.
  if (!mask) return;
  std::lock_guard<std::mutex> guard(maskLock_);
  masks_.push_back(std::move(mask));
}

Matrix4 VisualObject::LocalTransformationAtTime(int time) const {
  return ClipTransformationAtTime(*Properties(), time);
}

Matrix4 VisualObject::OriginTransformationAtTime(const Project& project, int) const {
  Matrix4 m;
  // A 1920 x 1080 picture gives translate(-960, -540, 0); the time argument is unused.
  m.Translate(-0.5f * static_cast<float>(PictureWidth(project)), -0.5f * static_cast<float>(PictureHeight(project)),
              0.0f);
  return m;
}

Matrix4 VisualObject::WorldTransformationAtTime(const Project& project, int time, bool includeOrigin,
                                                const zytl::ZyID& stopEffect) const {
  Matrix4 m = BehaviorTransformation(BehaviorEffects(), time, stopEffect);
  m *= LocalTransformationAtTime(time);
  if (includeOrigin) m *= OriginTransformationAtTime(project, time);
  return m;
}

}  // namespace kavo::project
