/*
 * Implements the base of every clip: its identity, its frame span, its two effect lists and its
 * property manager. Times come from the sequence the clip is attached to, held only weakly, so
 * every time read falls back to 0 once that sequence is gone. listLock_ guards the effect lists
 * alone; readers get copies of the lists made under the lock.
 */
#include "siblings/project/sequence/AbstractSequenceObject.h"

#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::project {

// A null ID gets a fresh one, and the frames go through SetFrames, so the end never lies before
// the start.
AbstractSequenceObject::AbstractSequenceObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : id_(id.IsNull() ? NewObjectID() : id),
      name_(std::move(name)),
      properties_(std::make_shared<PropertyManager>()) {
  SetFrames(startFrame, endFrame);
}

// The copy keeps the same ID, gets its own copy of the properties and takes no sequence, so until
// it is added somewhere its times read 0.
AbstractSequenceObject::AbstractSequenceObject(const AbstractSequenceObject& other)
    : std::enable_shared_from_this<AbstractSequenceObject>(),
      id_(other.id_),
      name_(other.name_),
      startFrame_(other.startFrame_),
      endFrame_(other.endFrame_),
      properties_(other.properties_->Copy()) {
  // Locks the source's lists while they are copied, so a concurrent AddEffect on the source cannot
  // interleave.
  std::lock_guard<std::mutex> guard(other.listLock_);
  effects_ = other.effects_;
  behaviorEffects_ = other.behaviorEffects_;
}

AbstractSequenceObject::~AbstractSequenceObject() = default;

void AbstractSequenceObject::SetFrames(int startFrame, int endFrame) {
  startFrame_ = startFrame;
  // SetFrames(10, 5) stores 10 and 10, so Length() is 0.
  endFrame_ = endFrame < startFrame ? startFrame : endFrame;
}

int AbstractSequenceObject::StartTime(const EditorSequence& sequence) const {
  return sequence.Settings().FrameToTime(startFrame_);
}

int AbstractSequenceObject::StartTime() const {
  const auto sequence = sequence_.lock();
  return sequence ? StartTime(*sequence) : 0;
}

int AbstractSequenceObject::GlobalFrameToRelativeTime(int frame) const {
  const auto sequence = sequence_.lock();
  // Subtracting StartTime maps the clip's first frame, StartFrame, to time 0.
  return sequence ? sequence->Settings().FrameToTime(frame) - StartTime(*sequence) : 0;
}

// The base clip has no end; subclasses with a source override this.
int AbstractSequenceObject::MaxLength(const AssetList&, double) const { return -1; }

EffectList AbstractSequenceObject::Effects() const {
  std::lock_guard<std::mutex> guard(listLock_);
  return effects_;
}

EffectList AbstractSequenceObject::BehaviorEffects() const {
  std::lock_guard<std::mutex> guard(listLock_);
  return behaviorEffects_;
}

void AbstractSequenceObject::AddEffect(std::shared_ptr<EffectInstance> effect) {
  // A null effect is ignored rather than stored.
  if (!effect) return;
  std::lock_guard<std::mutex> guard(listLock_);
  effects_.push_back(std::move(effect));
}

void AbstractSequenceObject::AddBehaviorEffect(std::shared_ptr<EffectInstance> effect) {
  if (!effect) return;
  std::lock_guard<std::mutex> guard(listLock_);
  behaviorEffects_.push_back(std::move(effect));
}

std::shared_ptr<AbstractAsset> AbstractSequenceObject::SourceAsset(const AssetList& assets) const {
  const AssetReference* reference = Reference();
  // Goes through the virtual Reference, so only clips that play an asset resolve anything.
  return reference ? reference->Resolve(assets) : nullptr;
}

int AbstractSequenceObject::PictureWidth(const Project& project) const {
  const auto asset = SourceAsset(project.Assets());
  // 0 when the clip has no source or the asset is not in the project.
  return asset ? asset->Width() : 0;
}

int AbstractSequenceObject::PictureHeight(const Project& project) const {
  const auto asset = SourceAsset(project.Assets());
  return asset ? asset->Height() : 0;
}

}  // namespace kavo::project
