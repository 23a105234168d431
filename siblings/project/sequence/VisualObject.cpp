#include "siblings/project/sequence/VisualObject.h"

#include "siblings/project/layers/BehaviorStack.h"
#include "siblings/project/layers/TransformProperties.h"

namespace kavo::project {

VisualObject::VisualObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : AbstractSequenceObject(id, std::move(name), startFrame, endFrame) {
  CreateClipTransformProperties(*Properties());
}

Matrix4 VisualObject::LocalTransformationAtTime(int time) const {
  return ClipTransformationAtTime(*Properties(), time);
}

Matrix4 VisualObject::OriginTransformationAtTime(const Project& project, int) const {
  Matrix4 m;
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
