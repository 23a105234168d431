#pragma once
// Base of the clips of the editor sequence. A clip spans the frames
// [StartFrame, EndFrame) of the sequence; its properties are read at its own
// time, milliseconds from its start.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/SequenceObjectKind.h"

namespace kavo::project {

class EditorSequence;
class Project;

class AbstractSequenceObject : public std::enable_shared_from_this<AbstractSequenceObject> {
 public:
  virtual ~AbstractSequenceObject();
  AbstractSequenceObject& operator=(const AbstractSequenceObject&) = delete;

  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }
  // One of SequenceObjectKind.
  virtual int ObjectKind() const = 0;
  // One of SequenceMediaType.
  virtual int MediaType() const = 0;

  int StartFrame() const { return startFrame_; }
  int EndFrame() const { return endFrame_; }
  int Length() const { return endFrame_ > startFrame_ ? endFrame_ - startFrame_ : 0; }
  // An end before the start is moved to the start.
  void SetFrames(int startFrame, int endFrame);
  // Start in milliseconds of `sequence`, truncated.
  int StartTime(const EditorSequence& sequence) const;
  // The same in the sequence the clip was added to; 0 without one.
  int StartTime() const;
  // The clip's own time (ms) at `frame` of its sequence: the frame's start
  // at the sequence's frame rate minus StartTime(); 0 for the frame's part
  // without a sequence.
  int GlobalFrameToRelativeTime(int frame) const;
  // Frames the clip can show at `frameRate` (its source's frames over its
  // speed); -1 when it has no end (text, stills, clips without a source).
  virtual int MaxLength(const AssetList& assets, double frameRate) const;

  // Picture and sound effects in render order, and behaviour effects.
  // Snapshots: safe while others edit the lists.
  EffectList Effects() const;
  EffectList BehaviorEffects() const;
  void AddEffect(std::shared_ptr<EffectInstance> effect);
  void AddBehaviorEffect(std::shared_ptr<EffectInstance> effect);

  // The source of a clip that plays an asset; null for other clips.
  virtual const AssetReference* Reference() const { return nullptr; }
  // The source asset in `assets`; empty when there is none.
  std::shared_ptr<AbstractAsset> SourceAsset(const AssetList& assets) const;
  // Size of the clip's picture: its asset's or its text's; 0 x 0 otherwise.
  virtual int PictureWidth(const Project& project) const;
  virtual int PictureHeight(const Project& project) const;

  // Never empty.
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }

  std::shared_ptr<EditorSequence> Sequence() const { return sequence_.lock(); }

 protected:
  AbstractSequenceObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame);
  AbstractSequenceObject(const AbstractSequenceObject& other);

 private:
  friend class EditorSequence;

  zytl::ZyID id_;
  std::wstring name_;
  int startFrame_ = 0;
  int endFrame_ = 0;
  std::weak_ptr<EditorSequence> sequence_;
  mutable std::mutex listLock_;
  EffectList effects_;
  EffectList behaviorEffects_;
  std::shared_ptr<PropertyManager> properties_;
};

}  // namespace kavo::project
